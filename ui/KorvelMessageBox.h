#pragma once
// The program's message boxes. CKorvelMessageBox is the three-button question
// box: a caption, a text, up to three buttons (an empty label hides one), an
// icon and a default button; Run() returns the index (0, 1 or 2) of the
// pressed button, or -1 when it was closed without one. With two or more
// buttons the box cannot be closed without choosing; with one, Esc closes it.
#include <QDialog>
#include <array>
#include <string>

class QLabel;
class QPushButton;

class CKorvelMessageBox : public QDialog {
  Q_OBJECT
 public:
  enum class Icon { None, Information, Question, Warning, Error };

  CKorvelMessageBox(QWidget* parent, const QString& caption, const QString& text,
                    const std::array<QString, 3>& labels, Icon icon, int defaultIndex);

  int Run();
  QPushButton* Button(int index) const { return buttons_[static_cast<size_t>(index)]; }
  QString Text() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::array<QPushButton*, 3> buttons_{};
  QLabel* text_ = nullptr;
  int visibleCount_ = 0;
  int result_ = -1;
};

// "web host | Information" (kind 0), "| Warning" (1), "| Error" (2); the host
// without its final "/".
std::string MakeBoxCaption(int kind);

// A failure text as a person can read it: a web page that came back instead
// of the service's answer (a proxy's or web server's error page) is reduced
// to its words; any other text stays as it is.
std::string ReadableErrorText(const std::string& text);

// The confirming button's label ("OK" also before any texts are loaded).
QString OkLabel();

// One-button boxes with the error, warning or information icon; modal for the
// whole program (owner may be null).
void ShowErrorBox(QWidget* owner, const std::string& caption, const std::string& text);
void ShowWarningBox(QWidget* owner, const std::string& caption, const std::string& text);
void ShowInfoBox(QWidget* owner, const std::string& caption, const std::string& text);
// A Yes/No question with the localized "msgYes"/"msgNo"; true for Yes.
bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text,
              CKorvelMessageBox::Icon icon = CKorvelMessageBox::Icon::Question);
