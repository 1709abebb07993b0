/*
 * Implements the single application object that pages reach through Get() or Instance(). It
 * forwards navigation, header and footer calls to the main window when one exists, and keeps the
 * two wait windows and the trace window. It publishes a locked copy of the logged-in user for
 * worker threads and runs ticket requests in the background. Construction registers the object
 * globally and as the media code's user source; destruction undoes this after waiting for the
 * ticket requests.
 */
#include "ui/UiApp.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <cassert>

#include "app/SystemInfo.h"
#include "app/Trace.h"
#include "app/UserSession.h"
#include "app/XmlTags.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "server/Partners.h"
#include "ui/FooButton.h"
#include "ui/KorvelTraceWnd.h"
#include "ui/MessageDlg.h"
#include "ui/TopDlg.h"
#include "ui/UiText.h"
#include "ui/UserDlg.h"
#include "ui/ZorvoDialog.h"
#include "ui/ZorvoDlg.h"

namespace {

// The one live instance: set by the constructor, and cleared by the destructor only if it still
// points to that object.
UiApp* g_app = nullptr;

// Ticket requests outlive no window: they end with the program's UI.
BackgroundTasks& TicketTasks() {
  // A function-local static shared by every ticket request; the destructor waits for all of them.
  static BackgroundTasks tasks;
  return tasks;
}

}  // namespace

UiApp::UiApp(CLocalization& localization, CUserSession& session, const CmdLineInfo& commandLine)
    : localization_(localization), session_(session), commandLine_(commandLine) {
  assert(g_app == nullptr);
  g_app = this;
  // Worker threads call this source, which returns a copy of user_ taken under userMutex_;
  // PublishUser replaces user_ under the same lock.
  SetMediaUserSource([this] {
    std::lock_guard<std::mutex> guard(userMutex_);
    return user_;
  });
}

UiApp::~UiApp() {
  // The user source is removed first, so no thread calls into this object while it is torn down.
  // The trace output is unhooked before its window is deleted.
  SetMediaUserSource({});
  TicketTasks().WaitAll();
  if (trace_) {
    SetTraceWindow(nullptr);
    delete trace_.data();
  }
  DestroyWaitWindows();
  if (g_app == this) g_app = nullptr;
}

UiApp& UiApp::Get() {
  assert(g_app != nullptr);
  return *g_app;
}

UiApp* UiApp::Instance() { return g_app; }

void UiApp::SetMainWindow(CzorvoDlg* window) { mainWindow_ = window; }

CzorvoDlg* UiApp::MainWindow() const { return mainWindow_.data(); }

QWidget* UiApp::BoxOwner() const { return mainWindow_.data(); }

void UiApp::GoNext(PageArgument argument) {
  // Navigation and the header and footer calls below do nothing when there is no main window or it
  // has been destroyed, since the QPointer then reads null.
  if (mainWindow_) mainWindow_->Pages().GoNext(std::move(argument));
}

void UiApp::GoBack() {
  if (mainWindow_) mainWindow_->Pages().GoBack();
}

void UiApp::JumpTo(const std::string& pageName, PageArgument argument) {
  if (mainWindow_) mainWindow_->Pages().JumpTo(pageName, std::move(argument));
}

CZorvoDialog* UiApp::CurrentPage() const { return mainWindow_ ? mainWindow_->Pages().Current() : nullptr; }

std::string UiApp::CurrentPageName() const {
  return mainWindow_ ? mainWindow_->Pages().CurrentName() : std::string();
}

void UiApp::SetHeaderTitle(const std::string& text) {
  if (mainWindow_) mainWindow_->Header()->SetTitle(ToQ(text));
}

void UiApp::SetHeaderText(const std::string& text) {
  if (mainWindow_) mainWindow_->Header()->SetText(ToQ(text));
}

void UiApp::EnableNext(bool enable) {
  if (mainWindow_) mainWindow_->Footer()->NextButton()->setEnabled(enable);
}

void UiApp::SetStatusText(const std::string& text) {
  if (mainWindow_) mainWindow_->Footer()->SetStatusText(ToQ(text));
}

void UiApp::ShowWait(const std::string& caption, const std::string& text) {
  // Over the main window when it is shown; before that the wait has a task
  // bar entry of its own.
  CzorvoDlg* main = mainWindow_.data();
  CMessageDlg* window = nullptr;
  // Only one of the two wait windows is shown at a time: the one not chosen is hidden first.
  if (main != nullptr && main->isVisible()) {
    if (ownWait_) ownWait_->HideMessage();
    if (!wait_) wait_ = std::make_unique<CMessageDlg>(main, false);
    window = wait_.get();
  } else {
    if (wait_) wait_->HideMessage();
    if (!ownWait_) ownWait_ = std::make_unique<CMessageDlg>(nullptr, true);
    window = ownWait_.get();
  }
  window->setWindowIcon(QApplication::windowIcon());
  window->ShowMessage(ToQ(caption), ToQ(text), main);
}

void UiApp::HideWait() {
  if (wait_) wait_->HideMessage();
  if (ownWait_) ownWait_->HideMessage();
}

CMessageDlg* UiApp::WaitWindow() const {
  if (wait_ && wait_->isVisible()) return wait_.get();
  if (ownWait_ && ownWait_->isVisible()) return ownWait_.get();
  return nullptr;
}

void UiApp::DestroyWaitWindows() {
  HideWait();
  wait_.reset();
  ownWait_.reset();
}

void UiApp::ToggleTraceWindow() {
  if (trace_) {
    CKorvelTraceWnd* window = trace_.data();
    SetTraceWindow(nullptr);
    // The pointer is cleared and the output unhooked before deletion. deleteLater defers the
    // deletion because the window's own close callback calls this method.
    trace_.clear();
    window->Detach();
    window->hide();
    window->deleteLater();
    return;
  }
  auto* window =
      new CKorvelTraceWnd(10, ToQ("Trace - WinVer " + GetOsDescription()), [this] { ToggleTraceWindow(); });
  // Closing must go through this toggle, which owns deletion, rather than Qt deleting the window
  // on close.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowIcon(QApplication::windowIcon());
  trace_ = window;
  SetTraceWindow(&window->Target());
  window->show();
}

bool UiApp::TraceWindowOpen() const { return !trace_.isNull(); }

CKorvelTraceWnd* UiApp::TraceWindow() const { return trace_.data(); }

std::string UiApp::TraceWindowText() const { return trace_ ? trace_->AllText() : std::string(); }

void UiApp::CopyToClipboard(const std::string& text) {
  if (text.empty()) return;
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(ToQ(text));
}

void UiApp::OpenInBrowser(const std::string& url) {
  if (url.empty()) return;
  TraceText(kTraceNotice, "Opening " + url);
  if (!QDesktopServices::openUrl(QUrl(ToQ(url)))) TraceText(kTraceWarning, "Cannot open " + url);
}

void UiApp::OpenThroughTicketLogin(const std::string& target) {
  if (target.empty()) return;
  if (!session_.loggedIn) {
    OpenInBrowser(target);
    return;
  }
  std::string name = session_.name, digest = session_.passwordDigest;
  QObject* context = QCoreApplication::instance();
  TicketTasks().Run(context, [name, digest, target]() -> std::function<void()> {
    ConnectionPtr connection = HttpManager().CreateConnection();
    CommandResult result = connection->GetLoginTicket(name, digest);
    std::string ticket;
    if (result.Succeeded()) {
      // The ticket is the answer's "ticket" tag, or the whole answer when that tag is empty. On
      // failure, or with an empty ticket, the target opens unchanged.
      ticket = GetTag(result.value, "ticket");
      if (ticket.empty()) ticket = result.value;
    }
    std::string url = ticket.empty() ? target : LoginByTicketUrl(ticket, target);
    // Delivered later through the application object: by then this object
    // may be gone.
    return [url] {
      if (UiApp* app = UiApp::Instance()) app->OpenInBrowser(url);
    };
  });
}

void UiApp::PublishUser() {
  MediaUser user;
  user.loggedIn = session_.loggedIn;
  if (user.loggedIn) {
    user.name = session_.name;
    // A logged-out user keeps MediaUser's default values apart from loggedIn.
    user.vip = session_.userType == kVipUserType;
    user.useExifName = session_.useExifName;
    user.useExifDesc = session_.useExifDesc;
    user.defaultWatermark = session_.defaultWatermark;
    user.canPublishOnFB = session_.canPublishOnFB;
  }
  {
    std::lock_guard<std::mutex> guard(userMutex_);
    user_ = std::move(user);
  }
  // The header shows the account's partners while it is logged in.
  if (mainWindow_) {
    std::vector<QImage> logos;
    if (session_.loggedIn)
      for (const PartnerInfo& partner : Partners().Partners())
        if (!partner.logoPath.empty()) logos.emplace_back(ToQ(partner.logoPath));
    mainWindow_->Header()->SetPartnerLogos(std::move(logos));
  }
}

void UiApp::RetranslateFrame() {
  if (!mainWindow_) return;
  // Refreshes the caption and the footer's texts, then the footer's user line, which reapplies the
  // texts again through InitTexts.
  mainWindow_->setWindowTitle(CzorvoDlg::Caption());
  mainWindow_->Footer()->InitTexts();
  mainWindow_->Footer()->RefreshUser();
}
