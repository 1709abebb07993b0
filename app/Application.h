#pragma once
// The application object: runs start-up in its fixed order, then shutdown,
// and owns what every screen reaches through it. The application's worker
// thread carries the hidden video-tool update.
#include <atomic>
#include <string>
#include <vector>

#include "app/CmdLineInfo.h"
#include "app/KorvelThread.h"
#include "app/StartupSteps.h"

class CzorvoApp : public CKorvelThread {
 public:
  explicit CzorvoApp(StartupSteps& steps);
  ~CzorvoApp() override;

  // The whole life of the program; returns the exit code.
  int Run(const std::vector<std::string>& args);

  static CzorvoApp* Instance();

  const CmdLineInfo& CommandLine() const { return cmdLine_; }
  bool VideoToolPresent() const { return videoToolPresent_; }
  bool PlayerPresent() const { return playerPresent_; }
  bool RegistrationFailed() const { return registrationFailed_; }
  bool MainWindowRan() const { return mainWindowRan_; }

  long long connectMillis = 0;
  std::atomic<bool> stopVideoUpdate {false};

  void StartHiddenVideoUpdate();
  void StopHiddenVideoUpdate();

 private:
  // Steps 1 to 24 of start-up; the result is only whether it ran to the end.
  bool InitInstance(const std::vector<std::string>& args);
  int ExitInstance();

  StartupSteps& steps_;
  CmdLineInfo cmdLine_;
  bool videoToolPresent_ = false;
  bool playerPresent_ = false;
  bool registrationFailed_ = false;
  bool mainWindowRan_ = false;
};
