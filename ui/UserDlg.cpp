/*
 * Builds the footer bar. The left side holds the logged-in user's name, the VIP mark, the logout
 * button and links; the right side holds back and next; a last line shares news and status text.
 * RefreshUser derives all visibility from the session that UiApp holds. A timer drives
 * RefreshNews, which fetches news in the background, writes it to the session and calls
 * RefreshUser again. Button texts are kept as localization keys so InitTexts can reapply them, and
 * Logout runs the full sign-out sequence ending on the login page.
 */
#include "ui/UserDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Localization.h"
#include "app/Settings.h"
#include "app/TextConvert.h"
#include "app/Trace.h"
#include "app/UserSession.h"
#include "media/MediaUser.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "ui/AccountBeacon.h"
#include "ui/BusyCall.h"
#include "ui/FooButton.h"
#include "ui/KorvelMessageBox.h"
#include "ui/LinkLabel.h"
#include "ui/LoginDlg.h"
#include "ui/Navigation.h"
#include "ui/UiApp.h"
#include "ui/UiText.h"
#include "ui/ZorvoDialog.h"
#include "ui/ZorvoDlg.h"

namespace {

// The user's web address as the footer shows it: without "http://" and "www.".
QString ShortAddress(const std::string& url) {
  std::string text = url;
  for (const char* prefix : {"http://", "www."})
    if (text.compare(0, std::string(prefix).size(), prefix) == 0) text.erase(0, std::string(prefix).size());
  if (!text.empty() && text.back() == '/') text.pop_back();
  return ToQ(text);
}

}  // namespace

CUserDlg::CUserDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CUserDlg");
  setMinimumHeight(78);

  next_ = new FooButton(this);
  next_->setObjectName("next");
  back_ = new FooButton(this);
  back_->setObjectName("back");
  logout_ = new FooButton(this);
  logout_->setObjectName("logout");
  userName_ = new LinkLabel(this);
  userName_->setObjectName("userName");
  QFont bold = userName_->font();
  bold.setBold(true);
  userName_->setFont(bold);
  vip_ = new QLabel(this);
  vip_->setObjectName("vip");
  vip_->setStyleSheet(
      "QLabel { color: white; background: #d08a00; border-radius: 3px; padding: 1px 6px; "
      "font-weight: bold; }");
  userPage_ = new LinkLabel(this);
  userPage_->setObjectName("userPage");
  settings_ = new LinkLabel(this);
  settings_->setObjectName("settings");
  service_ = new LinkLabel(this);
  service_->setObjectName("service");
  news_ = new LinkLabel(this);
  news_->setObjectName("news");
  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setStyleSheet("color: #505868;");
  status_->setMinimumWidth(10);
  // The Ignored horizontal policy lets a long status text be cut rather than widen the footer.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(12);

  auto* user = new QVBoxLayout;
  user->setSpacing(4);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  nameRow->addWidget(userName_);
  nameRow->addWidget(vip_);
  nameRow->addWidget(logout_);
  nameRow->addStretch(1);
  user->addLayout(nameRow);
  auto* links = new QHBoxLayout;
  links->setSpacing(10);
  links->addWidget(userPage_);
  links->addWidget(settings_);
  links->addWidget(service_);
  links->addStretch(1);
  user->addLayout(links);
  // The news item and the status share the last line; the status gives way.
  auto* last = new QHBoxLayout;
  last->setSpacing(10);
  last->addWidget(news_);
  last->addWidget(status_, 1);
  user->addLayout(last);
  layout->addLayout(user, 1);

  auto* nav = new QHBoxLayout;
  nav->setSpacing(8);
  nav->addWidget(back_);
  nav->addWidget(next_);
  layout->addLayout(nav);
  layout->setAlignment(nav, Qt::AlignVCenter | Qt::AlignRight);

  // Next and back go straight to UiApp's navigation. The settings link jumps without the busy
  // check that the user name link makes through OpenUserDetails.
  connect(next_, &QPushButton::clicked, this, [] { UiApp::Get().GoNext(); });
  connect(back_, &QPushButton::clicked, this, [] { UiApp::Get().GoBack(); });
  connect(logout_, &QPushButton::clicked, this, &CUserDlg::Logout);
  connect(userName_, &LinkLabel::clicked, this, &CUserDlg::OpenUserDetails);
  connect(settings_, &LinkLabel::clicked, this, [] { UiApp::Get().JumpTo(kEditUserDetailPage); });
  connect(userPage_, &LinkLabel::clicked, this, &CUserDlg::OpenUserPage);
  connect(service_, &LinkLabel::clicked, this, &CUserDlg::OpenService);
  connect(news_, &LinkLabel::clicked, this, &CUserDlg::OpenNews);
  connect(&newsTimer_, &QTimer::timeout, this, &CUserDlg::RefreshNews);

  InitTexts();
  RefreshUser();
}

CUserDlg::~CUserDlg() {
  // The timer is stopped so no new request starts, and the wait keeps a finished request from
  // calling back into a destroyed object.
  newsTimer_.stop();
  tasks_.WaitAll();
}

void CUserDlg::InitTexts() {
  next_->setText(Tr(nextKey_));
  // An empty tooltip key clears the tooltip rather than being looked up.
  next_->setToolTip(nextToolKey_.empty() ? QString() : Tr(nextToolKey_));
  back_->setText(Tr(backKey_));
  back_->setToolTip(backToolKey_.empty() ? QString() : Tr(backToolKey_));
  logout_->setText(Tr("msgLogout"));
  logout_->setToolTip(Tr("msgLogoutTool"));
  vip_->setText(Tr("userVIP"));
  settings_->setText(Tr("userSetting"));
  settings_->setToolTip(Tr("userSettingTool"));
  service_->setText(Tr("ZorvoNet"));
  service_->setToolTip(Tr("zorvonetTool"));
}

void CUserDlg::SetNextText(const std::string& key, const std::string& toolTipKey) {
  // The keys are kept so InitTexts can translate the page's button texts again after a language
  // switch.
  nextKey_ = key;
  nextToolKey_ = toolTipKey;
  next_->setText(Tr(key));
  next_->setToolTip(toolTipKey.empty() ? QString() : Tr(toolTipKey));
}

void CUserDlg::SetBackText(const std::string& key, const std::string& toolTipKey) {
  backKey_ = key;
  backToolKey_ = toolTipKey;
  back_->setText(Tr(key));
  back_->setToolTip(toolTipKey.empty() ? QString() : Tr(toolTipKey));
}

void CUserDlg::SetStatusText(const QString& text) { status_->setText(text); }

void CUserDlg::ShowUpdateProgress(int percent) {
  // At or below 0 the status is cleared, and at 100 or above it reads finished. A value of 42
  // gives the updating text followed by " (42 %)".
  if (percent <= 0)
    SetStatusText({});
  else if (percent >= 100)
    SetStatusText(Tr("msgUpdateFinished"));
  else
    SetStatusText(Tr("msgUpdating") + QString(" (%1 %)").arg(percent));
}

void CUserDlg::RefreshUser() {
  UiApp* app = UiApp::Instance();
  const CUserSession* session = app ? &app->Session() : nullptr;
  // Logged in here means a user ID of at least 1. Without an application object the footer shows
  // the logged-out state.
  const bool loggedIn = session != nullptr && session->userID >= 1;
  InitTexts();
  for (QWidget* control : std::initializer_list<QWidget*>{userName_, logout_, userPage_, settings_})
    control->setVisible(loggedIn);
  // Controls disabled during Logout are enabled again here.
  SetUserControlsEnabled(true);
  if (!loggedIn) {
    vip_->hide();
    news_->hide();
    newsTimer_.stop();
    // Resetting the remembered interval makes the next login with a positive interval start the
    // timer anew.
    newsInterval_ = 0;
    return;
  }
  userName_->setText(session->fullName.empty() ? Tr("userFillFullName") : ToQ(session->fullName));
  vip_->setVisible(session->userType == kVipUserType);
  userPage_->setText(ShortAddress(UserPageUrl(session->name)));
  // The news link appears only when both its address and its caption are set.
  const bool hasNews = !session->newsUrl.empty() && !session->newsCaption.empty();
  news_->setVisible(hasNews);
  if (hasNews) {
    news_->setText(ToQ(session->newsCaption));
    news_->setToolTip(ToQ(session->newsDescription));
  }
  // The timer restarts only when the interval changes, so the refresh that RefreshNews triggers on
  // each tick does not reset the countdown. The interval is in seconds: 300 gives 300000 ms.
  if (session->newsInterval != newsInterval_) {
    newsInterval_ = session->newsInterval;
    newsTimer_.stop();
    if (newsInterval_ > 0) newsTimer_.start(newsInterval_ * 1000);
  }
}

void CUserDlg::SetUserControlsEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{userName_, logout_, userPage_, settings_, news_})
    control->setEnabled(enabled);
}

void CUserDlg::RefreshNews() {
  UiApp& app = UiApp::Get();
  CUserSession& session = app.Session();
  if (!session.loggedIn || IsBusy()) return;
  // The request runs aside; the session is only touched here, on the
  // interface thread, and only while the same account is still logged in
  // and no waited-for request works on the session (the answer is dropped
  // then; the next tick asks again).
  std::string name = session.name, digest = session.passwordDigest;
  // The values are copied for the background request; the session itself is not read there.
  int userID = session.userID, language = session.Language();
  tasks_.Run(this, [this, name, digest, userID, language]() -> std::function<void()> {
    ConnectionPtr connection = HttpManager().CreateConnection();
    CommandResult result = connection->GetInfo(name, digest, language);
    return [this, result, userID] {
      CUserSession& current = UiApp::Get().Session();
      if (IsBusy() || !current.loggedIn || current.userID != userID) return;
      // The news fields are cleared before parsing. A failed request therefore hides the link, and
      // with the interval now 0, RefreshUser stops the timer.
      current.newsUrl.clear(), current.newsCaption.clear(), current.newsDescription.clear();
      current.newsInterval = 0;
      if (result.Succeeded()) {
        const std::string& t = result.value;
        current.newsUrl = GetTag(t, "url");
        current.newsCaption = GetTag(t, "caption");
        if (std::string text = GetTag(t, "description"); !text.empty())
          current.newsDescription = LfToCrLf(text);
        current.newsInterval = GetTagInt(t, "interval");
      }
      RefreshUser();
    };
  });
}

void CUserDlg::OpenUserDetails() {
  UiApp& app = UiApp::Get();
  // The albums page may be loading; it is not left in the middle of that.
  if (app.CurrentPageName() == kAlbumsPage && IsBusy()) return;
  app.JumpTo(kEditUserDetailPage);
}

void CUserDlg::OpenUserPage() {
  UiApp::Get().OpenThroughTicketLogin(UserPageUrl(UiApp::Get().Session().name));
}

void CUserDlg::OpenService() { UiApp::Get().OpenThroughTicketLogin(WebBaseUrl()); }

void CUserDlg::OpenNews() {
  UiApp& app = UiApp::Get();
  // An empty news address opens nothing, since OpenThroughTicketLogin returns on an empty target.
  app.OpenThroughTicketLogin(app.Session().newsUrl);
}

void CUserDlg::Logout() {
  UiApp& app = UiApp::Get();
  CUserSession& session = app.Session();
  // Unsaved changes in the working album need the user's consent; declining cancels the whole
  // logout.
  if (app.WorkingAlbum().modified &&
      !AskYesNo(window(), LocalizeText("msgWarning"), LocalizeText("msgNotSavedOnExit"),
                CKorvelMessageBox::Icon::Warning))
    return;
  TraceText(kTraceNotice, "Logout of " + session.name);
  app.LoadedItems().ReleaseLoadedItems();
  // Settings are saved while the session still holds the account, before session.Logout.
  RunBusy([&session] { session.SaveSettings(); });

  SetUserControlsEnabled(false);
  SetStatusText(Tr("msgLogoutInProgress"));
  // repaint paints now rather than on a later event-loop pass, so the disabled controls and the
  // message show during the steps below.
  repaint();

  newsTimer_.stop();
  newsInterval_ = 0;
  // The news timer and the account beacon stop before the session logs out. PublishUser then
  // clears the user for the media code and empties the header's partner logos.
  StopAccountBeacon();
  session.Logout();
  app.PublishUser();
  WriteProtectedSetting("setup", "pass", "");
  CLocalization& localization = app.Localization();
  const int language = session.Language();
  // The language is switched to the session's language as it stands after logout, using the
  // language files' address.
  RunBusy([&localization, language] { localization.SwitchLanguage(LanguageFilesUrl(), language); });
  SetStatusText({});
  // RefreshUser re-enables the controls and shows the logged-out footer.
  RefreshUser();
  // The login page must not log the account in again by itself.
  if (CzorvoDlg* main = app.MainWindow())
    if (auto* login = dynamic_cast<CLoginDlg*>(main->Pages().Page(kLoginPage))) login->ForgetPassword();
  app.JumpTo(kLoginPage);
}
