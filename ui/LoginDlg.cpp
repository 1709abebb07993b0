/*
 * The login page of the page-based main window. It holds an email address and a password. The
 * password is turned into an MD5 hex digest, and that digest can be remembered in a protected
 * setting, with a fixed placeholder standing in the field while it is used. Each time the page is
 * entered, OnEnter decides whether to log in by itself: from command-line credentials, a newly
 * created account or remembered fields. Such logins go through ScheduleLogin. Login locks the
 * account, logs in inside a busy call, switches the text language if needed, loads the album list
 * and then moves to the next page. An address history menu fills the email field.
 */
#include "ui/LoginDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Localization.h"
#include "app/Settings.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/UserSession.h"
#include "platform/Digest.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "ui/AccountBeacon.h"
#include "ui/BusyCall.h"
#include "ui/CreateAccountDlg.h"
#include "ui/FooButton.h"
#include "ui/KorvelMessageBox.h"
#include "ui/LinkLabel.h"
#include "ui/Navigation.h"
#include "ui/RuntimeLocale.h"
#include "ui/UiApp.h"
#include "ui/UiText.h"
#include "ui/UserDlg.h"
#include "ui/ZorvoDlg.h"

namespace {

const char kEmailTrim[] = "\t\n\r,.;<>:'\" ";
// What the password field holds while it stands for a remembered digest:
// only its length shows, as dots.
const QString kStoredPlaceholder(10, QChar('*'));
// Album-list requests made per round before the user is asked whether to retry.
constexpr int kAlbumListAttempts = 3;

// The history menu: right-clicking an address offers to remove it.
class EmailHistoryMenu : public QMenu {
 public:
  explicit EmailHistoryMenu(CLoginDlg* page) : QMenu(page), page_(page) {}

 protected:
  // Right-clicking a history entry offers its removal. The address is read from the action before
  // the history menu closes, and only then is it removed from the stored list.
  void contextMenuEvent(QContextMenuEvent* event) override {
    QAction* item = actionAt(event->pos());
    if (item == nullptr) return;
    QMenu offer(this);
    QAction* remove = offer.addAction(Tr("msgRemoveEmail"));
    if (offer.exec(event->globalPos()) == remove) {
      std::string email = FromQ(item->data().toString());
      close();
      page_->RemoveHistoryEmail(email);
    }
  }

 private:
  CLoginDlg* page_;
};

}  // namespace

std::string TrimEmail(const std::string& text) { return TrimRight(TrimLeft(text, kEmailTrim), kEmailTrim); }

CLoginDlg::CLoginDlg(QWidget* parent) : CZorvoDialog(kLoginPage, parent) {
  emailLabel_ = new QLabel(this);
  email_ = new QLineEdit(this);
  email_->setObjectName("email");
  history_ = new FooButton(this);
  history_->setObjectName("history");
  history_->setText(QString(QChar(0x25BE)));
  passwordLabel_ = new QLabel(this);
  password_ = new QLineEdit(this);
  password_->setObjectName("password");
  password_->setEchoMode(QLineEdit::Password);
  password_->installEventFilter(this);
  forgotPassword_ = new LinkLabel(this);
  forgotPassword_->setObjectName("forgotPassword");
  remember_ = new QCheckBox(this);
  remember_->setObjectName("remember");
  login_ = new FooButton(this);
  login_->setObjectName("login");
  or_ = new QLabel(this);
  or_->setObjectName("or");
  createAccount_ = new FooButton(this);
  createAccount_->setObjectName("createAccount");
  accountCreated_ = new QLabel(this);
  accountCreated_->setObjectName("accountCreated");
  // Shown only after a newly created account is handed over.
  accountCreated_->setStyleSheet("color: #d00000; font-weight: bold;");
  accountCreated_->hide();

  connect(history_, &QPushButton::clicked, this, &CLoginDlg::ShowHistoryMenu);
  connect(login_, &QPushButton::clicked, this, [this] { Login(); });
  connect(createAccount_, &QPushButton::clicked, this, &CLoginDlg::OpenCreateAccount);
  connect(forgotPassword_, &LinkLabel::clicked, this,
          [] { UiApp::Get().OpenInBrowser(PasswordRecoveryUrl()); });
  // Unticking erases the remembered digest at once; ticking stores nothing until the next login.
  connect(remember_, &QCheckBox::toggled, this, [](bool checked) {
    if (!checked) WriteProtectedSetting("setup", "pass", "");
  });
  // Edits that bypass the key filter, such as pasting, also end the stored state.
  connect(password_, &QLineEdit::textEdited, this, [this](const QString&) { passwordStored_ = false; });
}

void CLoginDlg::InitTexts() {
  emailLabel_->setText(Tr("email"));
  passwordLabel_->setText(Tr("pass"));
  forgotPassword_->setText(Tr("forgetPass"));
  remember_->setText(Tr("remember"));
  login_->setText(Tr("login"));
  or_->setText(Tr("staticOr"));
  createAccount_->setText(Tr("createAccount"));
  accountCreated_->setText(Tr("msgAccountCreated"));
}

void CLoginDlg::InitLayout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->addStretch(1);

  auto* card = new QGridLayout;
  card->setHorizontalSpacing(12);
  card->setVerticalSpacing(10);
  card->setColumnMinimumWidth(1, 260);
  card->addWidget(emailLabel_, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  auto* emailRow = new QHBoxLayout;
  emailRow->setSpacing(4);
  emailRow->addWidget(email_, 1);
  history_->setFixedWidth(32);
  history_->setMinimumWidth(32);
  emailRow->addWidget(history_);
  card->addLayout(emailRow, 0, 1);
  card->addWidget(passwordLabel_, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
  card->addWidget(password_, 1, 1);
  auto* options = new QHBoxLayout;
  options->addWidget(remember_);
  options->addStretch(1);
  options->addWidget(forgotPassword_);
  card->addLayout(options, 2, 1);
  card->addWidget(login_, 3, 1, Qt::AlignLeft);
  login_->setMinimumWidth(140);

  auto* orRow = new QHBoxLayout;
  auto line = [this] {
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
  };
  orRow->addWidget(line(), 1);
  orRow->addWidget(or_);
  orRow->addWidget(line(), 1);
  card->addLayout(orRow, 4, 1);
  card->addWidget(createAccount_, 5, 1, Qt::AlignLeft);
  card->addWidget(accountCreated_, 6, 1);

  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addLayout(card, 0);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(2);

  setTabOrder(email_, password_);
  setTabOrder(password_, remember_);
  setTabOrder(remember_, login_);
  setTabOrder(login_, createAccount_);
}

// The box is ticked exactly when a digest is remembered.
void CLoginDlg::InitData() {
  email_->setText(ToQ(ReadSetting("setup", "email")));
  std::string digest = ReadProtectedSetting("setup", "pass");
  SetPasswordStored(digest);
  remember_->setChecked(!digest.empty());
  UpdateHistoryButton();
}

// An empty digest leaves the field empty and not in the stored state.
void CLoginDlg::SetPasswordStored(const std::string& digest) {
  storedDigest_ = digest;
  passwordStored_ = !digest.empty();
  password_->setText(digest.empty() ? QString() : kStoredPlaceholder);
}

void CLoginDlg::SetPasswordTyped(const QString& text) {
  storedDigest_.clear();
  passwordStored_ = false;
  password_->setText(text);
}

void CLoginDlg::ForgetPassword() {
  SetPasswordTyped({});
  remember_->setChecked(false);
  accountCreated_->hide();
}

std::string CLoginDlg::EmailField() const { return TrimEmail(FromQ(email_->text())); }

// A remembered digest is returned unchanged and typed text is hashed. An empty field gives an
// empty string, not the hash of an empty text.
std::string CLoginDlg::PasswordDigest() const {
  if (passwordStored_) return storedDigest_;
  std::string typed = FromQ(password_->text());
  return typed.empty() ? std::string() : platform::Md5Hex(typed);
}

bool CLoginDlg::eventFilter(QObject* watched, QEvent* event) {
  // Typing into a field that stands for a remembered digest starts afresh:
  // the placeholder is never part of a password.
  if (watched == password_ && passwordStored_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool edits =
        !key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
    // Return, Enter, Tab and Escape pass through and keep the digest. Return and Enter carry text,
    // so without this check they would wipe the remembered password just before logging in.
    if (edits && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Tab &&
        key->key() != Qt::Key_Escape)
      SetPasswordTyped({});
  }
  return CZorvoDialog::eventFilter(watched, event);
}

// The checks run in a fixed order: command line, then a newly created account, then return via
// Back, then remembered fields. The first that applies ends the method.
void CLoginDlg::OnEnter(bool fromBack) {
  UiApp& app = UiApp::Get();
  InitTexts();
  app.SetHeaderTitle(LocalizeText("LoginDlgTitle"));
  app.SetHeaderText(LocalizeText("LoginDlgText"));
  if (CzorvoDlg* main = app.MainWindow()) {
    CUserDlg* footer = main->Footer();
    footer->SetNextText("next");
    footer->SetBackText("back");
    footer->NextButton()->show();
    // "Back" from here is the way to a new account; the page has its own button for it.
    footer->BackButton()->hide();
  }
  app.EnableNext(false);
  UpdateHistoryButton();

  const CmdLineInfo& commandLine = CommandLine();
  // When started with files, the "or" text and the created notice are hidden. Credentials given on
  // the command line log in directly, and the fields and settings are neither read nor written.
  if (commandLine.hasFiles) {
    or_->hide();
    accountCreated_->hide();
    if (!commandLine.userName.empty() && !commandLine.password.empty()) {
      ScheduleLogin(commandLine.userName, platform::Md5Hex(commandLine.password));
      return;
    }
  }

  UiApp::AccountHandOver& handOver = app.handOver;
  // The flag is cleared first so the hand-over is used only once. The password is erased from it
  // after being copied into the field, and ticking remember makes Login store its digest.
  if (handOver.created) {
    handOver.created = false;
    if (!handOver.email.empty()) {
      email_->setText(ToQ(handOver.email));
      SetPasswordTyped(ToQ(handOver.password));
      remember_->setChecked(true);
      accountCreated_->show();
      handOver.password.clear();
      // Empty arguments make Login take the fields, which were filled just above.
      ScheduleLogin({}, {});
      return;
    }
  }

  // Entering with fromBack clears both fields and unticks remember.
  if (fromBack) {
    email_->clear();
    SetPasswordTyped({});
    remember_->setChecked(false);
    email_->setFocus();
    return;
  }

  // The remembered digest may have been cleared since the page last showed
  // it (logout clears it): the field follows the stored value.
  if (passwordStored_ && ReadProtectedSetting("setup", "pass") != storedDigest_) {
    SetPasswordStored(ReadProtectedSetting("setup", "pass"));
    remember_->setChecked(passwordStored_);
  }
  const bool hasEmail = !EmailField().empty();
  const bool hasPassword = !password_->text().isEmpty();
  // With both fields filled the login starts on its own; otherwise the first empty field gets the
  // focus.
  if (hasEmail && hasPassword)
    ScheduleLogin({}, {});
  else if (hasEmail)
    password_->setFocus();
  else
    email_->setFocus();
}

void CLoginDlg::ScheduleLogin(const std::string& email, const std::string& passwordDigest) {
  // The page is shown and painted first; the login follows at once.
  QTimer::singleShot(0, this, [this, email, passwordDigest] {
    // This is checked again when the timer fires, since the page may have changed or a login may
    // have started in between.
    if (UiApp::Get().CurrentPage() != this || loggingIn_) return;
    Login(email, passwordDigest);
  });
}

void CLoginDlg::Login(const std::string& emailArg, const std::string& digestArg) {
  // Only the page the user sees logs in, and one login at a time.
  if (loggingIn_ || IsBusy() || UiApp::Get().CurrentPage() != this) return;
  loggingIn_ = true;
  // Reset clears loggingIn_ on every return path below.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{loggingIn_};

  UiApp& app = UiApp::Get();
  CUserSession& session = Session();
  std::string email = emailArg, digest = digestArg;
  // With no arguments the fields are used. The trimmed address is saved and added to the history,
  // and the digest is stored only while remember is ticked; otherwise the stored digest is erased.
  if (email.empty() && digest.empty()) {
    email = EmailField();
    email_->setText(ToQ(email));
    WriteSetting("setup", "email", email);
    if (!email.empty()) AddToHistory("setup", "EmailHistory", "email", email);
    UpdateHistoryButton();
    digest = PasswordDigest();
    WriteProtectedSetting("setup", "pass", remember_->isChecked() ? digest : std::string());
  }
  TraceText(kTraceNotice, "Login page: logging in");

  // A true result from LockAccount is treated as failure: the account is in use elsewhere, so the
  // error is shown and the other copy is called.
  if (session.LockAccount(email)) {
    ShowLoginError(session.lastError, true, email);
    return;
  }

  app.ShowWait(LocalizeText("msgLoginTitle"), LocalizeText("msgLoginText"));
  bool loggedIn = false;
  RunBusy([&] { loggedIn = session.Login(email, digest); });
  app.HideWait();
  if (!loggedIn) {
    bool hasUrl = false;
    // When the error text carries a "url" tag, no error box is shown here.
    GetTag(session.lastError, "url", &hasUrl);
    if (!hasUrl) ShowLoginError(session.lastError, false, email);
    return;
  }
  if (session.userID < 1 || session.name.empty()) {
    // Every later request names the account by these two: without them
    // the user would only meet puzzling failures further on.
    TraceText(kTraceError, "Login page: the login answer lacks the account's id or name");
    session.Logout();
    ShowLoginError(LocalizeText("msgLoginAnswerIncomplete"), false, email);
    return;
  }
  app.PublishUser();

  // The account's language, when the texts are in another one.
  const int language = session.Language();
  // The account's language is compared with the number in the loaded texts' "locationID". The page
  // and frame texts are renewed only if the switch succeeded, but the runtime locale follows the
  // account either way.
  if (language != ParseDecimal(LocalizeText("locationID"))) {
    app.ShowWait(LocalizeText("msgInfo"), LocalizeText("msgDownloadingLocalization"));
    bool switched = false;
    CLocalization& localization = app.Localization();
    RunBusy([&] { switched = localization.SwitchLanguage(LanguageFilesUrl(), language); });
    if (switched) {
      InitTexts();
      app.RetranslateFrame();
    }
    app.HideWait();
  }
  SetRuntimeLocale(language);

  // If the user declines to retry, the page stays as it is, now logged out, and Next stays
  // disabled.
  if (!LoadAlbumList()) return;
  StartAccountBeacon(email, window());
  app.EnableNext(true);
  app.GoNext();
}

bool CLoginDlg::LoadAlbumList() {
  UiApp& app = UiApp::Get();
  CUserSession& session = Session();
  for (;;) {
    app.ShowWait(LocalizeText("msgGetAlbumListStrFromServerTitle"),
                 LocalizeText("msgGetAlbumListStrFromServerText"));
    CommandResult result;
    const std::string name = session.name, digest = session.passwordDigest;
    const int userID = session.userID;
    RunBusy([&] {
      ConnectionPtr connection = HttpManager().CreateConnection();
      // Each round makes up to three requests on one connection and stops at the first success.
      for (int attempt = 0; attempt < kAlbumListAttempts; ++attempt) {
        result = connection->GetAlbums(name, digest, userID, 0);
        if (result.Succeeded()) break;
      }
    });
    app.HideWait();
    if (result.Succeeded()) {
      // The "<NoAlbums>" answer stands for an empty list.
      std::string list = result.value == "<NoAlbums>" ? std::string() : result.value;
      app.Albums().SetFromXml(list);
      return true;
    }
    TraceText(kTraceWarning, "Login page: the album list could not be loaded: " + result.errorText);
    // No logs out and leaves the page; Yes starts another round of attempts.
    if (!AskYesNo(window(), MakeBoxCaption(2), LocalizeText("msgLoadingErrorRetry"),
                  CKorvelMessageBox::Icon::Error)) {
      // Back to the login page, logged out: the account's lock goes too.
      session.Logout();
      app.PublishUser();
      return false;
    }
  }
}

// The focus returns to the password field. When the account is used elsewhere, the copy using it
// is called by its email, and a trace line notes when it does not answer.
void CLoginDlg::ShowLoginError(const std::string& text, bool usedElsewhere, const std::string& email) {
  ShowErrorBox(window(), LocalizeText("loginError"), ReadableErrorText(text));
  password_->setFocus();
  if (usedElsewhere && !CallAccountBeacon(email))
    TraceText(kTraceNotice, "Login page: the copy that uses the account did not answer");
}

void CLoginDlg::UpdateHistoryButton() {
  history_->setEnabled(!ReadList("setup", "EmailHistory", "email").empty());
}

void CLoginDlg::FillHistoryMenu(QMenu& menu) {
  menu.clear();
  for (const std::string& email : ReadList("setup", "EmailHistory", "email")) {
    QAction* action = menu.addAction(ToQ(email));
    action->setData(ToQ(email));
  }
}

// The chosen action's data holds the address. Choosing none leaves the fields as they are.
void CLoginDlg::ShowHistoryMenu() {
  EmailHistoryMenu menu(this);
  FillHistoryMenu(menu);
  if (menu.isEmpty()) return;
  if (QAction* chosen = history_->TrackMenu(menu)) ChooseHistoryEmail(FromQ(chosen->data().toString()));
}

// A chosen address never reuses the current password or the remembered digest.
void CLoginDlg::ChooseHistoryEmail(const std::string& email) {
  email_->setText(ToQ(email));
  remember_->setChecked(false);
  SetPasswordTyped({});
  password_->setFocus();
}

void CLoginDlg::RemoveHistoryEmail(const std::string& email) {
  RemoveFromHistory("setup", "EmailHistory", "email", email);
  UpdateHistoryButton();
}

void CLoginDlg::OpenCreateAccount() {
  // The create-account page gets the address and the typed password, but never the placeholder of
  // a remembered digest. Back then leads to that page.
  auto* page = dynamic_cast<CreateAccountDlg*>(UiApp::Get().MainWindow()->Pages().Page(kCreateAccountPage));
  if (page != nullptr)
    page->HandOver(EmailField(), passwordStored_ ? std::string() : FromQ(password_->text()));
  UiApp::Get().GoBack();
}

void CLoginDlg::keyPressEvent(QKeyEvent* event) {
  // Return or Enter opens account creation when that button has focus. On the link or the history
  // button the default handling applies, and anywhere else it logs in. The key is accepted in
  // every case.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (createAccount_->hasFocus())
      OpenCreateAccount();
    else if (forgotPassword_->hasFocus() || history_->hasFocus())
      CZorvoDialog::keyPressEvent(event);
    else
      Login();
    event->accept();
    return;
  }
  CZorvoDialog::keyPressEvent(event);
}
