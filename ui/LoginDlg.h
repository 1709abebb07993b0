#pragma once
// The login page, the first page of the program: e-mail with its history,
// password (typed, or the remembered digest), "remember", the forgotten-
// password link and the way to a new account. It logs in by itself when it
// can, refuses an account that another running copy uses (and brings that
// copy forward), switches the texts to the account's language and loads the
// account's albums before moving on.
#include <string>

#include "ui/ZorvoDialog.h"

class FooButton;
class LinkLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;

class CLoginDlg : public CZorvoDialog {
  Q_OBJECT
 public:
  explicit CLoginDlg(QWidget* parent = nullptr);

  void InitTexts() override;
  void InitLayout() override;
  void InitData() override;
  void OnEnter(bool fromBack) override;

  // Empty arguments: both come from the fields (which are remembered first).
  void Login(const std::string& email = {}, const std::string& passwordDigest = {});

  // The e-mail field, trimmed of the characters that cling to pasted addresses.
  std::string EmailField() const;
  // The remembered digest, or the digest of the typed text ("" when empty).
  std::string PasswordDigest() const;
  bool PasswordStored() const { return passwordStored_; }
  void SetPasswordStored(const std::string& digest);
  void SetPasswordTyped(const QString& text);
  // After a logout: no password stays in the field and nothing is remembered.
  void ForgetPassword();

  // The history menu as the history button shows it.
  void FillHistoryMenu(QMenu& menu);
  void ChooseHistoryEmail(const std::string& email);
  void RemoveHistoryEmail(const std::string& email);

  QLineEdit* EmailEdit() const { return email_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QCheckBox* RememberBox() const { return remember_; }
  FooButton* LoginButton() const { return login_; }
  FooButton* CreateAccountButton() const { return createAccount_; }
  FooButton* HistoryButton() const { return history_; }
  QLabel* AccountCreatedLabel() const { return accountCreated_; }
  LinkLabel* ForgotPasswordLink() const { return forgotPassword_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScheduleLogin(const std::string& email, const std::string& passwordDigest);
  void ShowHistoryMenu();
  void OpenCreateAccount();
  void UpdateHistoryButton();
  bool LoadAlbumList();
  void ShowLoginError(const std::string& text, bool usedElsewhere, const std::string& email);

  QLabel* emailLabel_ = nullptr;
  QLineEdit* email_ = nullptr;
  FooButton* history_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QLineEdit* password_ = nullptr;
  LinkLabel* forgotPassword_ = nullptr;
  QCheckBox* remember_ = nullptr;
  FooButton* login_ = nullptr;
  QLabel* or_ = nullptr;
  FooButton* createAccount_ = nullptr;
  QLabel* accountCreated_ = nullptr;

  bool passwordStored_ = false;
  std::string storedDigest_;
  bool loggingIn_ = false;
};

// The characters trimmed from both ends of a typed or pasted e-mail address.
std::string TrimEmail(const std::string& text);
