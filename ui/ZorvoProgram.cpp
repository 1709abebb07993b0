/*
 * Implements the start-up and shutdown steps that CzorvoApp calls on this object, for the Qt
 * desktop program. The constructor builds the localization, one HTTP connection for the session,
 * the services on it, the user session and UiApp, each from the ones before, and the destructor
 * releases them in reverse. Requests made on the interface thread are wrapped in RunBusy.
 */
#include "ui/ZorvoProgram.h"

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "media/MediaParameters.h"
#include "platform/Paths.h"
#include "server/CategoryCatalogue.h"
#include "server/Hosts.h"
#include "server/HttpStartup.h"
#include "server/Partners.h"
#include "server/SessionServicesHttp.h"
#include "ui/AccountBeacon.h"
#include "ui/BusyCall.h"
#include "ui/KorvelMessageBox.h"
#include "ui/RuntimeLocale.h"
#include "ui/UrlProtocol.h"
#include "ui/ZorvoDlg.h"

namespace {

// Texts come over a connection of their own, whichever thread asks.
CommandResult FetchText(const std::string& address) {
  // Each call creates its own connection, separate from sessionConnection_.
  ConnectionPtr connection = HttpManager().CreateConnection();
  return connection->GetUrlToString(address);
}

}  // namespace

CZorvoProgram::CZorvoProgram()
    : app_(*this),
      localization_(GetProgramDir()),
      sessionConnection_(HttpManager().CreateConnection()),
      services_(std::make_unique<SessionServicesHttp>(*sessionConnection_, Categories(), Partners())),
      session_(std::make_unique<CUserSession>(*services_)),
      ui_(std::make_unique<UiApp>(localization_, *session_, app_.CommandLine())) {
  // Texts are fetched through FetchText, and the language is read from the session each time it is
  // asked for.
  localization_.SetFetcher(FetchText);
  localization_.SetLanguageSource([this] { return session_->language.load(); });
}

CZorvoProgram::~CZorvoProgram() {
  statusReport_.Finish();
  // The manager outlives this object: it must not keep the prompt.
  HttpManager().SetCredentialsPrompt(nullptr);
  // Released in reverse of construction, since each was built from the next: UiApp from the
  // session, the session from the services, the services from the connection.
  ui_.reset();
  session_.reset();
  services_.reset();
  sessionConnection_.reset();
  SetLocalizer({});
}

int CZorvoProgram::Run(const std::vector<std::string>& args) { return app_.Run(args); }

void CZorvoProgram::OpenTraceWindow(CzorvoApp&) {
  if (!ui_->TraceWindowOpen()) ui_->ToggleTraceWindow();
}

bool CZorvoProgram::LoadLocalization(CzorvoApp&) {
  localization_.Install();
  if (localization_.LoadAtStartup()) return true;
  // Nothing can be said in the user's language yet.
  ShowErrorBox(nullptr, "ZorvoNet | Error", "Load localization error");
  return false;
}

void CZorvoProgram::InitHttp(CzorvoApp&) { InitHttpLibrary(); }

void CZorvoProgram::ApplyConnectionSettings(CzorvoApp&) {
  ApplyConnectionSettingsFile(GetProgramDir());
  // The credentials prompt is registered only after the settings file is applied; the destructor
  // unsets it again.
  HttpManager().SetCredentialsPrompt(&proxyPrompt_);
}

bool CZorvoProgram::RegisterUrlProtocol(CzorvoApp&) {
  return ::RegisterUrlProtocol(platform::ExecutablePath());
}

void CZorvoProgram::ReportStatus(CzorvoApp& app, bool uninstalled) {
  const int delay = app.CommandLine().delayMillis;
  if (!uninstalled) {
    // On its own thread: start-up goes on at once, so no wait note is shown.
    statusReport_.Report(false, delay);
    return;
  }
  // The uninstall report runs on this thread under RunBusy, with a wait note shown around it.
  ui_->ShowWait(MakeBoxCaption(0), "Registrace...");
  RunBusy([&] { statusReport_.Report(true, delay); });
  ui_->HideWait();
}

void CZorvoProgram::ShowSettingsProblem(CzorvoApp&, SettingsAccess access) {
  std::string text;
  switch (access) {
    case SettingsAccess::Unreadable: text = LocalizeText("msgSettingsUnreadable"); break;
    case SettingsAccess::Locked: text = LocalizeText("msgSettingsLocked"); break;
    case SettingsAccess::ReadOnly: text = LocalizeText("msgSettingsReadOnly"); break;
    // A usable settings file shows no box; every other access shows its text with the settings
    // file path as argument.
    case SettingsAccess::Usable: return;
  }
  ShowWarningBox(nullptr, MakeBoxCaption(1), FormatWithArgs(text, {SettingsFilePath()}));
}

bool CZorvoProgram::TestConnection(CzorvoApp& app) {
  CHttpConnect& connection = CreateStartupConnection();
  ConnectionTestResult result;
  RunBusy([&] { result = RunConnectionTest(connection); });
  // The measured time is kept whether the test passed or failed.
  app.connectMillis = result.millis;
  if (result.passed) return true;
  ui_->HideWait();
  TraceText(kTraceError, "Connection test failed: " + result.errorText);
  ShowErrorBox(nullptr, MakeBoxCaption(2),
               ConnectionTestFailureText(result, app.CommandLine().trace, ui_->TraceWindowText()));
  return false;
}

void CZorvoProgram::ApplyRuntimeLocale(CzorvoApp&) { SetRuntimeLocale(session_->Language()); }

void CZorvoProgram::UpdateLanguageFromService(CzorvoApp&) {
  RunBusy([this] { localization_.UpdateFromService(LanguageFilesUrl()); });
  ui_->HideWait();
}

bool CZorvoProgram::ShowStartupMessage(CzorvoApp&) {
  StartupMessage message;
  CHttpConnect* connection = StartupConnection();
  // Without a start-up connection there is nothing to fetch, and start-up goes on.
  if (connection == nullptr) return true;
  RunBusy([&] { message = FetchStartupMessage(*connection); });
  if (!message.show) return true;
  // An error message stops start-up by returning false; any other message is shown as a warning
  // and start-up goes on.
  if (message.isError) {
    ShowErrorBox(nullptr, MakeBoxCaption(2), message.text);
    return false;
  }
  ShowWarningBox(nullptr, MakeBoxCaption(0), message.text);
  return true;
}

StartupSteps::UpdateOutcome CZorvoProgram::CheckForUpdate(CzorvoApp&) {
  // The update check is not part of this program yet: start-up goes on.
  return UpdateOutcome::Continue;
}

void CZorvoProgram::RunMainWindow(CzorvoApp& app) {
  CzorvoDlg window;
  // The window is made known to UiApp before the media parameters are loaded under RunBusy.
  ui_->SetMainWindow(&window);
  RunBusy([] { LoadMediaParameters(FetchText, UpdateFolderUrl()); });
  ui_->HideWait();
  // From here HTTP notices, such as the video-tool progress, reach the window's message target.
  HttpManager().SetMainWindow(&window.Target());
  app.StartHiddenVideoUpdate();
  window.RunModal();
  // From here the interface thread waits for worker threads (the window's
  // background requests end with it): it no longer shows the proxy question,
  // and requests still waiting for the service are given up.
  proxyPrompt_.Close();
  HttpManager().CancelRunningRequests();
  // After the requests are cancelled, the HTTP manager, the video update, the beacon and UiApp let
  // go of the window, whose destructor runs when this function returns.
  HttpManager().SetMainWindow(nullptr);
  app.StopHiddenVideoUpdate();
  StopAccountBeacon();
  ui_->SetMainWindow(nullptr);
}

void CZorvoProgram::EmptyUserFolder(CzorvoApp&) {
  // Without a user name there is no folder to empty; a folder that does not exist is left as is.
  if (session_->name.empty()) return;
  std::string folder = GetUserDir(session_->name);
  if (FileExists(folder)) EmptyFolder(folder);
}

void CZorvoProgram::CloseTraceWindow(CzorvoApp&) {
  if (ui_->TraceWindowOpen()) ui_->ToggleTraceWindow();
}

void CZorvoProgram::DestroyHttp(CzorvoApp&) {
  // The proxy prompt is closed and the status report finished before the start-up connection is
  // destroyed.
  proxyPrompt_.Close();
  statusReport_.Finish();
  DestroyStartupConnection();
}

void CZorvoProgram::ReleaseHttp(CzorvoApp&) { CleanupHttpLibrary(); }

void CZorvoProgram::DestroyWindows(CzorvoApp&) {
  StopAccountBeacon();
  ui_->DestroyWaitWindows();
}
