#pragma once
// The zorvo program: the application object's start-up and shutdown steps
// for the desktop, with everything the windows need (language table, HTTP
// connection for the session, user session, the interface's services).
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Localization.h"
#include "app/UserSession.h"
#include "server/HttpMngr.h"
#include "ui/ProxyDialog.h"
#include "ui/StatusReport.h"
#include "ui/UiApp.h"

class SessionServices;

class CZorvoProgram : public StartupSteps {
 public:
  CZorvoProgram();
  ~CZorvoProgram() override;

  // The whole life of the program; the exit code.
  int Run(const std::vector<std::string>& args);

  CzorvoApp& App() { return app_; }
  UiApp& Ui() { return *ui_; }
  CUserSession& Session() { return *session_; }
  CLocalization& Localization() { return localization_; }

  void OpenTraceWindow(CzorvoApp&) override;
  bool LoadLocalization(CzorvoApp&) override;
  void InitHttp(CzorvoApp&) override;
  void ApplyConnectionSettings(CzorvoApp&) override;
  bool RegisterUrlProtocol(CzorvoApp&) override;
  void ReportStatus(CzorvoApp&, bool uninstalled) override;
  void ShowSettingsProblem(CzorvoApp&, SettingsAccess access) override;
  bool TestConnection(CzorvoApp&) override;
  void ApplyRuntimeLocale(CzorvoApp&) override;
  void UpdateLanguageFromService(CzorvoApp&) override;
  bool ShowStartupMessage(CzorvoApp&) override;
  UpdateOutcome CheckForUpdate(CzorvoApp&) override;
  void RunMainWindow(CzorvoApp&) override;
  void EmptyUserFolder(CzorvoApp&) override;
  void CloseTraceWindow(CzorvoApp&) override;
  void DestroyHttp(CzorvoApp&) override;
  void ReleaseHttp(CzorvoApp&) override;
  void DestroyWindows(CzorvoApp&) override;

 private:
  CzorvoApp app_;
  CLocalization localization_;
  ConnectionPtr sessionConnection_;
  std::unique_ptr<SessionServices> services_;
  std::unique_ptr<CUserSession> session_;
  std::unique_ptr<UiApp> ui_;
  QtProxyPrompt proxyPrompt_;
  CStatusReport statusReport_;
};
