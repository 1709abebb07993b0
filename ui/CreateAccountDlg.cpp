/*
 * Runs the new-account page: three fields checked once the user stops typing, a language choice
 * that reloads the texts, and the creation request. Each field has its own timer, and a generation
 * counter plus the last checked text decide whether an answer still applies. Nickname and e-mail
 * values that pass locally go to the service on background threads, while creation and the
 * language switch run through RunBusy and hold the main window's input. Create is enabled only
 * while every field's message is empty. A successful creation hands e-mail and password to the
 * application and jumps to the login page.
 */
#include "ui/CreateAccountDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/Localization.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/UserSession.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "ui/AccountChecks.h"
#include "ui/BusyCall.h"
#include "ui/FooButton.h"
#include "ui/LinkLabel.h"
#include "ui/Navigation.h"
#include "ui/RuntimeLocale.h"
#include "ui/UiApp.h"
#include "ui/UiText.h"
#include "ui/UserDlg.h"
#include "ui/ZorvoDlg.h"

namespace {

// The languages offered, by their own names, in the language table's order.
constexpr int kLanguages[] = {1029, 1033, 1031, 1040, 1045, 1051, 1058};

QLabel* MessageArea(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setStyleSheet("color: #c00000;");
  label->setWordWrap(true);
  // Plain text, so a message taken from the texts is never read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* HelpText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setStyleSheet("color: #6a7080;");
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Only creates and connects widgets; texts, layout and the language list are set by InitTexts,
// InitLayout and InitData.
CreateAccountDlg::CreateAccountDlg(QWidget* parent) : CZorvoDialog(kCreateAccountPage, parent) {
  SetUpField(nickname_, kNickname);
  SetUpField(email_, kEmail);
  SetUpField(password_, kPassword);
  nickname_.edit->setObjectName("nickname");
  email_.edit->setObjectName("email");
  password_.edit->setObjectName("password");
  nickname_.message->setObjectName("nicknameMessage");
  email_.message->setObjectName("emailMessage");
  password_.message->setObjectName("passwordMessage");
  password_.edit->setEchoMode(QLineEdit::Password);

  languageLabel_ = new QLabel(this);
  language_ = new QComboBox(this);
  language_->setObjectName("language");
  languageMessage_ = MessageArea(this, "languageMessage");
  rules_ = new LinkLabel(this);
  rules_->setObjectName("rules");
  rulesMessage_ = MessageArea(this, "rulesMessage");
  create_ = new FooButton(this);
  create_->setObjectName("create");
  cancel_ = new FooButton(this);
  cancel_->setObjectName("cancel");

  connect(create_, &QPushButton::clicked, this, &CreateAccountDlg::Create);
  connect(cancel_, &QPushButton::clicked, this, &CreateAccountDlg::Cancel);
  connect(rules_, &LinkLabel::clicked, this, [] { UiApp::Get().OpenInBrowser(TermsUrl()); });
  // activated fires only on a user choice, not on setCurrentIndex, so SelectLanguage never
  // triggers a switch.
  connect(language_, &QComboBox::activated, this,
          [this](int index) { ChooseLanguage(language_->itemData(index).toInt()); });
}

// Joins the check threads before the page goes away; answers already queued are dropped, because
// the page pointer they test is null by then.
CreateAccountDlg::~CreateAccountDlg() { checks_.WaitAll(); }

void CreateAccountDlg::SetUpField(Field& field, FieldKind kind) {
  field.kind = kind;
  field.label = new QLabel(this);
  field.edit = new QLineEdit(this);
  field.help = HelpText(this);
  field.message = MessageArea(this, "");
  field.timer.setInterval(kCheckDelayMs);
  // The lambdas hold a reference to the field, a member that lives as long as the page.
  connect(field.edit, &QLineEdit::textChanged, this, [this, &field] { OnEdited(field); });
  connect(&field.timer, &QTimer::timeout, this, [this, &field] { OnTick(field); });
}

void CreateAccountDlg::InitTexts() {
  nickname_.label->setText(Tr("btnNick"));
  nickname_.help->setText(Tr("btnNickHelp"));
  email_.label->setText(Tr("email"));
  email_.help->setText(Tr("btnEmailHelp"));
  password_.label->setText(Tr("pass"));
  password_.help->setText(Tr("btnPasswdHelp"));
  languageLabel_->setText(Tr("btnLang"));
  rules_->setText(Tr("btnAgreeLink"));
  create_->setText(Tr("btnCreateAccount"));
  cancel_->setText(Tr("btnCancelCreate"));
  SetToolTipKey(nickname_.edit, "btnNickTool");
  SetToolTipKey(email_.edit, "btnEmailTool");
  SetToolTipKey(password_.edit, "btnPasswdTool");
  SetToolTipKey(language_, "btnLangTool");
  SetToolTipKey(rules_, "btnAgreeTool");
  // Messages on show follow the language too.
  for (Field* field : {&nickname_, &email_, &password_}) {
    // The message label keeps its text key in a property, so a language switch can re-translate a
    // message already shown.
    QString key = field->message->property("key").toString();
    field->message->setText(key.isEmpty() ? QString() : Tr(FromQ(key)));
  }
}

void CreateAccountDlg::InitLayout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 12, 24, 12);
  outer->addStretch(1);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(2);
  grid->setColumnMinimumWidth(1, 240);
  grid->setColumnMinimumWidth(2, 200);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 4);
  int row = 0;
  for (Field* field : {&nickname_, &email_, &password_}) {
    grid->addWidget(field->label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(field->edit, row, 1);
    // Each message spans the edit row and the help row; every field takes three rows, the third
    // being an 8-pixel gap.
    grid->addWidget(field->message, row, 2, 2, 1, Qt::AlignTop);
    grid->addWidget(field->help, row + 1, 1);
    grid->setRowMinimumHeight(row + 2, 8);
    row += 3;
  }
  grid->addWidget(languageLabel_, row, 0, Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(language_, row, 1);
  grid->addWidget(languageMessage_, row, 2);
  row += 1;
  grid->setRowMinimumHeight(row++, 8);
  grid->addWidget(rules_, row, 1);
  grid->addWidget(rulesMessage_, row, 2);
  row += 1;
  grid->setRowMinimumHeight(row++, 12);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addWidget(create_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  grid->addLayout(buttons, row, 1, 1, 2);

  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addLayout(grid, 12);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(2);
}

void CreateAccountDlg::InitData() {
  CLocalization& localization = UiApp::Get().Localization();
  language_->clear();
  for (int id : kLanguages) language_->addItem(ToQ(localization.LanguageName(id)), id);
  SelectLanguage(CLocalization::ThreadLanguage());
}

void CreateAccountDlg::SelectLanguage(int languageId) {
  int index = language_->findData(languageId);
  // An identifier not in the list falls back to the default language; if that is missing too,
  // index -1 leaves nothing selected and languageShown_ becomes 0.
  if (index < 0) index = language_->findData(CLocalization::kDefaultLanguage);
  language_->setCurrentIndex(index);
  languageShown_ = language_->currentData().toInt();
}

void CreateAccountDlg::OnEnter(bool) {
  UiApp& app = UiApp::Get();
  InitTexts();
  app.SetHeaderTitle(LocalizeText("createAccountDlg"));
  app.SetHeaderText(LocalizeText("createAccountDlg"));
  if (CzorvoDlg* main = app.MainWindow()) {
    main->Footer()->NextButton()->hide();
    main->Footer()->BackButton()->hide();
  }
  // Remembered so Cancel can restore the language the user came with after trying others.
  languageAtEntry_ = Session().Language();
  SelectLanguage(languageAtEntry_);
  UpdateCreateButton();
  (nickname_.edit->text().isEmpty() ? nickname_.edit : email_.edit)->setFocus();
}

// Setting the texts emits textChanged, which starts each field's timer through OnEdited; the loop
// then clears old messages and stops the timers of empty fields.
void CreateAccountDlg::HandOver(const std::string& email, const std::string& password) {
  nickname_.edit->clear();
  email_.edit->setText(ToQ(email));
  password_.edit->setText(ToQ(password));
  for (Field* field : {&nickname_, &email_, &password_}) {
    ShowMessage(*field, {});
    // Cleared so OnTick checks the value even if it equals the one checked last time.
    field->lastChecked.clear();
    // Only what the user brought along is checked; empty fields wait for typing.
    if (field->edit->text().isEmpty()) field->timer.stop();
  }
}

// Every change restarts the timer and remembers the text, so OnTick checks only once the text has
// stayed the same for a full interval.
void CreateAccountDlg::OnEdited(Field& field) {
  field.remembered = field.edit->text();
  field.timer.start();
}

void CreateAccountDlg::OnTick(Field& field) {
  const QString now = field.edit->text();
  // Back to the value already checked: its message still holds, so nothing is sent.
  if (now == field.lastChecked) {
    field.timer.stop();
    return;
  }
  // The text differs from the remembered one: remember it and wait another interval.
  if (now != field.remembered) {
    field.remembered = now;
    return;
  }
  field.timer.stop();
  Check(field);
}

void CreateAccountDlg::Check(Field& field) {
  const QString text = field.edit->text();
  field.lastChecked = text;
  // Incremented before the request, so any later check of this field makes this answer stale.
  const int generation = ++field.generation;
  const std::string value = FromQ(text);
  std::string local;
  switch (field.kind) {
    case kNickname:
      local = NicknameLocalCheck(value);
      break;
    case kEmail:
      local = EmailLocalCheck(value);
      break;
    case kPassword:
      // Passwords are checked only locally; no request is sent.
      ShowMessage(field, PasswordCheck(value));
      return;
  }
  // A local fault is shown at once and the service is not asked.
  if (!local.empty()) {
    ShowMessage(field, local);
    return;
  }
  const FieldKind kind = field.kind;
  // The worker thread uses only the copied values; the page and the field are touched only in the
  // returned function, on the interface thread.
  Field* target = &field;
  checks_.Run(this, [this, kind, value, generation, target, text]() -> std::function<void()> {
    ConnectionPtr connection = HttpManager().CreateConnection();
    CommandResult answer =
        kind == kNickname ? connection->CheckUserName(value) : connection->CheckUserMail(value);
    // Per the check functions, a failed request leaves the value accepted, so the failure is only
    // traced.
    std::string key = kind == kNickname ? NicknameServiceCheck(answer) : EmailServiceCheck(answer);
    if (!answer.Succeeded()) TraceText(kTraceWarning, "Account page: check failed: " + answer.errorText);
    return [this, target, generation, text, key] {
      // A later change or check makes this answer stale.
      if (target->generation != generation || target->edit->text() != text) return;
      ShowMessage(*target, key);
    };
  });
}

// The key is stored on the label for InitTexts; an empty key clears the message and may enable
// Create.
void CreateAccountDlg::ShowMessage(Field& field, const std::string& key) {
  field.message->setProperty("key", ToQ(key));
  field.message->setText(key.empty() ? QString() : Tr(key));
  UpdateCreateButton();
}

void CreateAccountDlg::UpdateCreateButton() {
  // An empty message also means a field not yet checked, so the button can be enabled before every
  // check is done; CreateUser's answer then decides.
  create_->setEnabled(nickname_.message->text().isEmpty() && email_.message->text().isEmpty() &&
                      password_.message->text().isEmpty());
}

void CreateAccountDlg::Create() {
  // Guards the Enter key as well as the button, and blocks a second creation while one runs.
  if (!create_->isEnabled() || IsBusy()) return;
  // Stops waiting timers so no new check starts for the values being submitted.
  for (Field* field : {&nickname_, &email_, &password_}) field->timer.stop();
  const std::string nickname = FromQ(nickname_.edit->text());
  const std::string email = FromQ(email_.edit->text());
  const std::string password = FromQ(password_.edit->text());
  const int language = language_->currentData().toInt();

  CommandResult answer;
  // Blocks until the request returns; answer is written by reference and read after RunBusy has
  // joined the worker.
  RunBusy([&] {
    ConnectionPtr connection = HttpManager().CreateConnection();
    answer = connection->CreateUser(nickname, email, password, language);
  });
  CreateAccountOutcome outcome = InterpretCreateUser(answer);
  if (!outcome.created) {
    if (!answer.Succeeded()) TraceText(kTraceError, "Account page: CreateUser failed: " + answer.errorText);
    // The failure is shown at the field InterpretCreateUser names, the nickname by default.
    Field& field = outcome.field == CreateAccountOutcome::kEmail      ? email_
                   : outcome.field == CreateAccountOutcome::kPassword ? password_
                                                                      : nickname_;
    ShowMessage(field, outcome.messageKey);
    // Marked as checked so OnTick does not replace the service's message with a fresh check of the
    // same text.
    field.lastChecked = field.edit->text();
    field.edit->setFocus();
    return;
  }
  TraceText(kTraceNotice, "Account page: account created");
  UiApp& app = UiApp::Get();
  // The e-mail and password are left in handOver for the login page to sign the new account in.
  app.handOver.created = true;
  app.handOver.email = email;
  app.handOver.password = password;
  // The e-mail stays; clearing nickname and password emits textChanged and restarts their timers,
  // which the loop below stops again.
  nickname_.edit->clear();
  password_.edit->clear();
  for (Field* field : {&nickname_, &email_, &password_}) {
    field->timer.stop();
    ShowMessage(*field, {});
  }
  app.JumpTo(kLoginPage);
}

void CreateAccountDlg::Cancel() {
  if (IsBusy()) return;
  for (Field* field : {&nickname_, &email_, &password_}) field->timer.stop();
  // Restores the entry language only if the user switched, avoiding a needless text download.
  if (languageShown_ != languageAtEntry_) SwitchTexts(languageAtEntry_);
  UiApp::Get().JumpTo(kLoginPage);
}

void CreateAccountDlg::ChooseLanguage(int languageId) {
  if (languageId == languageShown_) return;
  SwitchTexts(languageId);
}

void CreateAccountDlg::SwitchTexts(int languageId) {
  UiApp& app = UiApp::Get();
  SetRuntimeLocale(languageId);
  app.ShowWait(LocalizeText("msgInfo"), LocalizeText("msgDownloadingLocalization"));
  bool switched = false;
  CLocalization& localization = app.Localization();
  RunBusy([&] { switched = localization.SwitchLanguage(LanguageFilesUrl(), languageId); });
  app.HideWait();
  // The chosen language stands for the user's locale from now on.
  Session().language = languageId;
  SelectLanguage(languageId);
  // A failed download still changes the session language; only a warning is traced.
  if (!switched) TraceText(kTraceWarning, "Account page: the texts of the language could not be loaded");
  InitTexts();
  app.SetHeaderTitle(LocalizeText("createAccountDlg"));
  app.SetHeaderText(LocalizeText("createAccountDlg"));
  app.RetranslateFrame();
}

void CreateAccountDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter on Cancel cancels, Enter on the terms link does nothing, and Enter anywhere else
    // creates; the key is consumed in every case, so the base dialog never sees it.
    if (cancel_->hasFocus())
      Cancel();
    else if (!rules_->hasFocus())
      Create();
    event->accept();
    return;
  }
  CZorvoDialog::keyPressEvent(event);
}
