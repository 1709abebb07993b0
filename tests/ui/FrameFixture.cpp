/*
 * Builds the fixture's objects in dependency order (language, a session over the failing services,
 * the interface services, and the window on demand) and takes them down in reverse before
 * resetting the hosts.
 */
#include "tests/ui/FrameFixture.h"

#include "app/Settings.h"
#include "server/Hosts.h"

namespace uitest {

void FrameTest::SetUp() {
  IsolatedEnvTest::SetUp();
  SetSettingsKey("zorvo");
  // Nothing answers here: requests fail at once.
  SetWebHost("127.0.0.1:9");
  SetUploadHost("127.0.0.1:9");
  UseLanguage(1033);
}

void FrameTest::UseLanguage(int languageId) {
  // The window and UiApp refer to the session and language, so they are dropped before those are
  // replaced.
  window.reset();
  ui.reset();
  session.reset();
  language.reset();
  language = std::make_unique<TestLanguage>(languageId);
  session = std::make_unique<CUserSession>(services);
  session->language = languageId;
  ui = std::make_unique<UiApp>(**language, *session, commandLine);
}

CzorvoDlg& FrameTest::OpenWindow() {
  window = std::make_unique<CzorvoDlg>();
  ui->SetMainWindow(window.get());
  window->Start();
  return *window;
}

void FrameTest::CloseWindow() {
  if (!window) return;
  window->close();
  ui->SetMainWindow(nullptr);
  window.reset();
}

void FrameTest::TearDown() {
  CloseWindow();
  ui.reset();
  session.reset();
  language.reset();
  ResetHosts();
  IsolatedEnvTest::TearDown();
}

}  // namespace uitest
