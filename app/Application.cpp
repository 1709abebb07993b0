/*
 * Drives the program's life. Run performs start-up in a fixed order through the injected
 * StartupSteps, stopping at the first step that reports false, then always performs shutdown. The
 * object is also its own worker thread, which runs the hidden video-tool update.
 * StartHiddenVideoUpdate and StopHiddenVideoUpdate control that update, partly through the
 * stopVideoUpdate flag. A static pointer to the last constructed instance backs Instance().
 */
#include "app/Application.h"

#include <unistd.h>

#include "app/Files.h"
#include "app/Settings.h"
#include "app/SystemInfo.h"
#include "app/Trace.h"

namespace {

// Set by each constructor and cleared only by that same object's destructor, so Instance() returns
// null before construction and after destruction.
CzorvoApp* g_instance = nullptr;

const char kInitBanner[] = "**************************************** APP INIT **********************";
const char kShutdownBanner[] = "**************************************** SHUTDOWN **********************";

}  // namespace

CzorvoApp::CzorvoApp(StartupSteps& steps)
    : CKorvelThread([this](void*) {
        SetRunning();
        TraceText(kTraceNotice, "ZorvoApp thread: zacatek skryte aktualizace videa");
        // The step receives the application object, so it can poll stopVideoUpdate; its result
        // becomes the thread's return value.
        unsigned result = steps_.HiddenVideoToolUpdate(*this);
        WriteTrace(kTraceNotice, 0, "ZorvoApp thread: konec skryte aktualizace videa, return %u\n", result);
        ClearRunning();
        return result;
      }, "ZorvoApp", -1),
      steps_(steps) {
  g_instance = this;
}

CzorvoApp::~CzorvoApp() {
  if (g_instance == this) g_instance = nullptr;
}

CzorvoApp* CzorvoApp::Instance() { return g_instance; }

// The exit code is always ExitInstance's, whether start-up ran to the end or stopped early.
int CzorvoApp::Run(const std::vector<std::string>& args) {
  InitInstance(args);
  return ExitInstance();
}

bool CzorvoApp::InitInstance(const std::vector<std::string>& args) {
  // The video tools are looked up before the command line is read, so video
  // files named there are taken when the tool is installed.
  videoToolPresent_ = !FindProgram("ffmpeg").empty();
  playerPresent_ = !FindProgram("ffplay").empty();
  cmdLine_ = ParseCommandLine(args, videoToolPresent_);

  TrimTraceFileAtStartup();
  TraceText(kTraceNotice, kInitBanner);
  TraceText(kTraceNotice, "**** WinVer " + GetOsDescription());
  if (cmdLine_.trace) steps_.OpenTraceWindow(*this);

  std::string programDir = GetProgramDir();
  // Relative paths later resolve against the program folder; a failed change is only traced and
  // start-up continues.
  if (::chdir(programDir.c_str()) != 0)
    TraceText(kTraceWarning, "Cannot change to the program folder " + programDir + ": " + SystemErrorText(0));

  SetSettingsKey("zorvo");
  if (!steps_.LoadLocalization(*this)) return false;
  steps_.InitHttp(*this);
  steps_.ApplyConnectionSettings(*this);

  // Registration runs unless -noreg or -unins is given; the status report is sent unless -noreg,
  // and is flagged when uninstalling or when registration failed.
  if (!cmdLine_.noRegister && !cmdLine_.uninstall) registrationFailed_ = !steps_.RegisterUrlProtocol(*this);
  if (!cmdLine_.noRegister) steps_.ReportStatus(*this, cmdLine_.uninstall || registrationFailed_);
  if (cmdLine_.uninstall) return false;

  SettingsAccess settings = CheckSettingsAccess();
  if (settings != SettingsAccess::Usable) {
    TraceText(kTraceError, "Settings file " + SettingsFilePath() + " cannot be used; changes will not be saved");
    steps_.ShowSettingsProblem(*this, settings);
  }

  if (!steps_.TestConnection(*this)) return false;
  steps_.ApplyRuntimeLocale(*this);
  steps_.UpdateLanguageFromService(*this);
  if (!steps_.ShowStartupMessage(*this)) return false;

  switch (steps_.CheckForUpdate(*this)) {
    case StartupSteps::UpdateOutcome::EndForUpdate: return false;
    case StartupSteps::UpdateOutcome::Failed: steps_.ReportUpdateFailure(*this); break;
    case StartupSteps::UpdateOutcome::Continue:
      mainWindowRan_ = true;
      steps_.RunMainWindow(*this);
      break;
  }
  // Reached after the main window returns or an update failure is reported, so the hidden update
  // is stopped before the user folder is emptied.
  StopHiddenVideoUpdate();
  steps_.EmptyUserFolder(*this);
  return true;
}

int CzorvoApp::ExitInstance() {
  steps_.CloseTraceWindow(*this);
  steps_.SendStatistics(*this);
  steps_.DestroyHttp(*this);
  steps_.ReleaseHttp(*this);
  steps_.DestroyWindows(*this);
  TraceText(kTraceNotice, kShutdownBanner);
  return 0;
}

void CzorvoApp::StartHiddenVideoUpdate() {
  // The worker starts only when the video tool or the player is missing.
  if (videoToolPresent_ && playerPresent_) return;
  // A previous stop leaves the flag set, so it is cleared before each new start.
  stopVideoUpdate = false;
  Start(nullptr);
}

void CzorvoApp::StopHiddenVideoUpdate() {
  stopVideoUpdate = true;
  if (IsRunning()) Stop(10);
}
