#pragma once
// The new-account page: nickname, e-mail and password, each checked while
// the user types (300 ms after the last change; the service is asked whether
// a nickname or e-mail is free, without holding the user up), the language,
// the terms of use, and the creation, after which the login page logs the
// new account in.
#include <QTimer>
#include <string>

#include "ui/BackgroundTasks.h"
#include "ui/ZorvoDialog.h"

class FooButton;
class LinkLabel;
class QComboBox;
class QLabel;
class QLineEdit;

class CreateAccountDlg : public CZorvoDialog {
  Q_OBJECT
 public:
  static constexpr int kCheckDelayMs = 300;

  explicit CreateAccountDlg(QWidget* parent = nullptr);
  ~CreateAccountDlg() override;

  void InitTexts() override;
  void InitLayout() override;
  void InitData() override;
  void OnEnter(bool fromBack) override;

  // What the login page had in its fields when the user chose a new account.
  void HandOver(const std::string& email, const std::string& password);
  void Create();
  void Cancel();
  void ChooseLanguage(int languageId);

  QLineEdit* NicknameEdit() const { return nickname_.edit; }
  QLineEdit* EmailEdit() const { return email_.edit; }
  QLineEdit* PasswordEdit() const { return password_.edit; }
  QLabel* NicknameMessage() const { return nickname_.message; }
  QLabel* EmailMessage() const { return email_.message; }
  QLabel* PasswordMessage() const { return password_.message; }
  QComboBox* LanguageCombo() const { return language_; }
  FooButton* CreateButton() const { return create_; }
  FooButton* CancelButton() const { return cancel_; }
  // Checks that have been sent to the service and not answered yet.
  int PendingChecks() const { return checks_.Pending(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum FieldKind { kNickname, kEmail, kPassword };
  struct Field {
    FieldKind kind = kNickname;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* help = nullptr;
    QLabel* message = nullptr;
    QTimer timer;
    QString remembered;
    QString lastChecked;
    int generation = 0;
  };

  void SetUpField(Field& field, FieldKind kind);
  void OnEdited(Field& field);
  void OnTick(Field& field);
  void Check(Field& field);
  void ShowMessage(Field& field, const std::string& key);
  void UpdateCreateButton();
  void SwitchTexts(int languageId);
  void SelectLanguage(int languageId);

  Field nickname_;
  Field email_;
  Field password_;
  QLabel* languageLabel_ = nullptr;
  QComboBox* language_ = nullptr;
  QLabel* languageMessage_ = nullptr;
  LinkLabel* rules_ = nullptr;
  QLabel* rulesMessage_ = nullptr;
  FooButton* create_ = nullptr;
  FooButton* cancel_ = nullptr;
  int languageAtEntry_ = 0;
  int languageShown_ = 0;
  BackgroundTasks checks_;
};
