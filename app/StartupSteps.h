#pragma once
// The steps of start-up and shutdown that the layers above the core provide
// (language files, HTTP, windows, the update check). Each default does nothing
// and lets start-up go on, so the core sequence runs on its own.

#include "app/Settings.h"

class CzorvoApp;

class StartupSteps {
 public:
  enum class UpdateOutcome { Continue, EndForUpdate, Failed };

  virtual ~StartupSteps() = default;

  virtual void OpenTraceWindow(CzorvoApp&) {}
  // False ends the program (after the user was told).
  virtual bool LoadLocalization(CzorvoApp&) { return true; }
  virtual void InitHttp(CzorvoApp&) {}
  virtual void ApplyConnectionSettings(CzorvoApp&) {}
  // True when the URL protocol handler is registered (checked after writing).
  virtual bool RegisterUrlProtocol(CzorvoApp&) { return true; }
  virtual void ReportStatus(CzorvoApp&, bool /*uninstalled*/) {}
  // Tells the user that nothing will be remembered this time, and why.
  virtual void ShowSettingsProblem(CzorvoApp&, SettingsAccess) {}
  // False ends the program (after the user was told).
  virtual bool TestConnection(CzorvoApp&) { return true; }
  virtual void ApplyRuntimeLocale(CzorvoApp&) {}
  virtual void UpdateLanguageFromService(CzorvoApp&) {}
  // False ends the program: the service's start-up message was an error.
  virtual bool ShowStartupMessage(CzorvoApp&) { return true; }
  virtual UpdateOutcome CheckForUpdate(CzorvoApp&) { return UpdateOutcome::Continue; }
  virtual void ReportUpdateFailure(CzorvoApp&) {}
  virtual void RunMainWindow(CzorvoApp&) {}
  virtual void EmptyUserFolder(CzorvoApp&) {}
  // The hidden video-tool update's work, run on the application's worker thread.
  virtual unsigned HiddenVideoToolUpdate(CzorvoApp&) { return 0; }

  virtual void CloseTraceWindow(CzorvoApp&) {}
  virtual void SendStatistics(CzorvoApp&) {}
  virtual void DestroyHttp(CzorvoApp&) {}
  virtual void ReleaseHttp(CzorvoApp&) {}
  virtual void DestroyWindows(CzorvoApp&) {}
};
