#pragma once
// The wait window: a small modeless window with a caption, one line of text
// and a running busy bar, shown while the program works on something the
// user has to wait for. One object is reused: Show() again only changes its
// texts, Hide() keeps it for the next use.
#include <QDialog>

class QLabel;
class QProgressBar;

class CMessageDlg : public QDialog {
  Q_OBJECT
 public:
  // ownTaskbarEntry: a window of its own in the task bar (no owner window).
  CMessageDlg(QWidget* owner, bool ownTaskbarEntry);

  // Shows the window centred over centreOn (or the screen), raised, painted
  // at once, with the wait cursor over the program.
  void ShowMessage(const QString& caption, const QString& text, QWidget* centreOn);
  void HideMessage();
  QString Text() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* text_ = nullptr;
  QProgressBar* busy_ = nullptr;
  bool cursorSet_ = false;
};
