#pragma once
// The program's drawn push button: a vertical gradient from white to a cool
// grey (a lighter grey while the pointer is over it), a thin frame, and a
// dotted focus rectangle inset by 4 pixels while it has the focus. It can
// show a pop-up menu at its bottom-left corner and report the choice.
#include <QPushButton>

class QMenu;

class FooButton : public QPushButton {
  Q_OBJECT
 public:
  explicit FooButton(QWidget* parent = nullptr);
  explicit FooButton(const QString& text, QWidget* parent = nullptr);

  void SetGradient(bool on);
  void SetFocusRect(bool on);
  // Shows menu below the button; the chosen action, or nullptr.
  QAction* TrackMenu(QMenu& menu);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool gradient_ = true;
  bool focusRect_ = true;
  bool hover_ = false;
};
