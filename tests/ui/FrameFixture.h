#pragma once
// The interface's objects without a service: a language, a session whose
// service calls fail, the application's interface services and, on demand,
// the main window. For tests of the frame and of page behaviour that needs
// no answers from a service.
#include <memory>

#include "app/CmdLineInfo.h"
#include "app/UserSession.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/UiApp.h"
#include "ui/ZorvoDlg.h"

namespace uitest {

// Every call fails as an unreachable service would.
class UnreachableServices : public SessionServices {
 public:
  CommandResult GetLogin(const std::string&, const std::string&) override { return Down(); }
  CommandResult SetSetting(const std::string&, const std::string&, const std::string&) override {
    return Down();
  }
  CommandResult SetUserDetails(const UserDetails&) override { return Down(); }
  CommandResult GetInfo(const std::string&, const std::string&, int) override { return Down(); }
  void BuildPartners(const std::string&) override {}
  void PreparePartnerImages() override {}
  void LoadCategories(const std::string&, const std::string&, int, int) override {}

 private:
  static CommandResult Down() { return CommandResult::Failure("The service cannot be reached."); }
};

class FrameTest : public testsupport::IsolatedEnvTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Language 1033 unless a test chooses another before calling Start.
  void UseLanguage(int languageId);
  CzorvoDlg& OpenWindow();
  void CloseWindow();

  CmdLineInfo commandLine;
  std::unique_ptr<TestLanguage> language;
  UnreachableServices services;
  std::unique_ptr<CUserSession> session;
  std::unique_ptr<UiApp> ui;
  std::unique_ptr<CzorvoDlg> window;
};

}  // namespace uitest
