// Start-up and shutdown as one ordered sequence, in process and as the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Files.h"
#include "app/Version.h"
#include "tests/support/TestEnv.h"

namespace {

using testsupport::ReadFile;

// Records the steps in the order start-up and shutdown reach them.
class RecordingSteps : public StartupSteps {
 public:
  // Each override appends its own name here, so the vector holds the exact order in which the
  // application reached the steps; Run hands back a copy of it.
  std::vector<std::string> calls;
  // Returned by TestConnection; EarlyEnds sets it false to end the run after the connection step.
  bool connectionOk = true;
  // Returned by RegisterUrlProtocol; when false, the run reports "uninstalled" right after
  // "register".
  bool registrationOk = true;
  // Handed back by CheckForUpdate: Continue lets the run go on to the main window, while
  // EndForUpdate and Failed are the early ends that EarlyEnds checks.
  UpdateOutcome update = UpdateOutcome::Continue;

  void OpenTraceWindow(CzorvoApp&) override { calls.push_back("traceWindow"); }
  bool LoadLocalization(CzorvoApp&) override { return Call("localization", true); }
  void InitHttp(CzorvoApp&) override { calls.push_back("initHttp"); }
  void ApplyConnectionSettings(CzorvoApp&) override { calls.push_back("connectionSettings"); }
  bool RegisterUrlProtocol(CzorvoApp&) override { return Call("register", registrationOk); }
  // The flag is recorded as two different names, so an expected list can tell an uninstall report
  // from an install report.
  void ReportStatus(CzorvoApp&, bool uninstalled) override {
    calls.push_back(uninstalled ? "report:uninstalled" : "report:installed");
  }
  bool TestConnection(CzorvoApp&) override { return Call("connection", connectionOk); }
  void ApplyRuntimeLocale(CzorvoApp&) override { calls.push_back("locale"); }
  void UpdateLanguageFromService(CzorvoApp&) override { calls.push_back("remoteLanguage"); }
  bool ShowStartupMessage(CzorvoApp&) override { return Call("message", true); }
  UpdateOutcome CheckForUpdate(CzorvoApp&) override {
    calls.push_back("update");
    return update;
  }
  void ReportUpdateFailure(CzorvoApp&) override { calls.push_back("updateFailed"); }
  void RunMainWindow(CzorvoApp&) override { calls.push_back("mainWindow"); }
  void EmptyUserFolder(CzorvoApp&) override { calls.push_back("emptyUserFolder"); }
  void CloseTraceWindow(CzorvoApp&) override { calls.push_back("closeTrace"); }
  void SendStatistics(CzorvoApp&) override { calls.push_back("statistics"); }
  void DestroyHttp(CzorvoApp&) override { calls.push_back("destroyHttp"); }
  void ReleaseHttp(CzorvoApp&) override { calls.push_back("releaseHttp"); }
  void DestroyWindows(CzorvoApp&) override { calls.push_back("destroyWindows"); }

 private:
  // Records the name before returning the preset result, so a step that reports failure still
  // counts as reached.
  bool Call(const char* name, bool result) {
    calls.push_back(name);
    return result;
  }
};

// The teardown tail that every expected sequence ends with, early ends included, so these tests
// require shutdown to run in full however start-up ended.
const std::vector<std::string> kShutdown = {"closeTrace", "statistics", "destroyHttp", "releaseHttp",
                                            "destroyWindows"};

// Takes a by value and appends b to that copy; for example, Join({"x"}, kShutdown) gives six names
// with "x" first.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class StartupTest : public testsupport::IsolatedEnvTest {
 protected:
  // The app registers over the recorder, must be the single instance while it lives, and must
  // return 0 even when start-up ends early; calls is copied out before app is destroyed.
  std::vector<std::string> Run(RecordingSteps& steps, std::vector<std::string> args) {
    CzorvoApp app(steps);
    EXPECT_EQ(CzorvoApp::Instance(), &app);
    EXPECT_EQ(app.Run(args), 0);
    return steps.calls;
  }
};

// With "-trace" and every step succeeding, each step runs once in this order; "traceWindow"
// appears only here, yet "closeTrace" stays in the shutdown tail of every case.
TEST_F(StartupTest, FullRunInOrder) {
  RecordingSteps steps;
  EXPECT_EQ(Run(steps, {"-trace"}),
            Join({"traceWindow", "localization", "initHttp", "connectionSettings", "register",
                  "report:installed", "connection", "locale", "remoteLanguage", "message", "update",
                  "mainWindow", "emptyUserFolder"},
                 kShutdown));
}

// "-unins" reports and stops before registration, and adding "-noreg" drops the report as well;
// "-noreg" otherwise skips "register" and its report; a failed connection stops right after
// "connection"; EndForUpdate stops after "update"; Failed adds "updateFailed" and
// "emptyUserFolder" but skips the main window.
TEST_F(StartupTest, EarlyEnds) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool connectionOk, registrationOk;
    StartupSteps::UpdateOutcome update;
    std::vector<std::string> expected;
  };
  using U = StartupSteps::UpdateOutcome;
  const std::vector<Case> cases = {
      {"unins", {"-unins"}, true, true, U::Continue,
       {"localization", "initHttp", "connectionSettings", "report:uninstalled"}},
      {"unins noreg", {"-unins", "-noreg"}, true, true, U::Continue,
       {"localization", "initHttp", "connectionSettings"}},
      {"failed registration", {}, false, false, U::Continue,
       {"localization", "initHttp", "connectionSettings", "register", "report:uninstalled", "connection"}},
      {"update must run", {"-noreg"}, true, true, U::EndForUpdate,
       {"localization", "initHttp", "connectionSettings", "connection", "locale", "remoteLanguage",
        "message", "update"}},
      {"update failed", {"-noreg"}, true, true, U::Failed,
       {"localization", "initHttp", "connectionSettings", "connection", "locale", "remoteLanguage",
        "message", "update", "updateFailed", "emptyUserFolder"}},
  };
  // A fresh recorder per case keeps calls from an earlier row from leaking in; the streamed name
  // identifies the failing row.
  for (const Case& c : cases) {
    RecordingSteps steps;
    steps.connectionOk = c.connectionOk;
    steps.registrationOk = c.registrationOk;
    steps.update = c.update;
    EXPECT_EQ(Run(steps, c.args), Join(c.expected, kShutdown)) << c.name;
  }
}

// Only these four flag combinations are pinned: the first flag picks the dotted form over the
// single number, and with the first flag set the third flag adds a "ver. " prefix.
TEST_F(StartupTest, VersionText) {
  EXPECT_EQ(GetVersionText(true, false, false), "1.59.52.267");
  EXPECT_EQ(GetVersionText(false, false, false), "59");
  EXPECT_EQ(GetVersionText(true, false, true), "ver. 1.59.52.267");
  EXPECT_EQ(GetVersionText(false, true, true), "?msgBuild? 59");
}

// ZORVO_BIN_DIR comes from the build; the program tests skip when no file exists at this path.
std::string ProgramPath() { return std::string(ZORVO_BIN_DIR) + "/zorvo"; }

// The program is a windowed one; the tests run without a display.
std::string ProgramCommand(const std::string& args) {
  // A variable assignment placed before a shell command applies to that command only, and Qt's
  // "offscreen" platform needs no display.
  return "QT_QPA_PLATFORM=offscreen " + ProgramPath() + " " + args;
}

// "-noreg -unins" is the shortest early end shown in EarlyEnds, so the real program exits without
// any user input.
TEST_F(StartupTest, ProgramEndsByItselfWithBanners) {
  if (!FileExists(ProgramPath())) GTEST_SKIP() << "built without the program";
  std::string trace = home / "tmp/ZorvoNet/trace.log";
  testsupport::WriteFile(home / "tmp/ZorvoNet/placeholder", "");
  // 6 << 20 is 6,291,456 bytes, above the limit, so start-up must discard this content rather than
  // append to it.
  testsupport::WriteFile(trace, std::string(6 << 20, 'o'));  // above 5 MB: dropped at start-up
  std::string command = ProgramCommand("-noreg -unins");
  ASSERT_EQ(testsupport::RunCommand(command), 0);
  std::string text = ReadFile(trace);
  // Staying under 4096 bytes shows the 6 MiB of padding is gone and only this run's lines remain.
  EXPECT_LT(text.size(), 4096u);
  // The banners are matched by their exact text, star counts included.
  size_t init = text.find("**************************************** APP INIT **********************");
  size_t winver = text.find("**** WinVer ");
  size_t shutdown = text.find("**************************************** SHUTDOWN **********************");
  ASSERT_NE(init, std::string::npos) << text;
  ASSERT_NE(winver, std::string::npos);
  ASSERT_NE(shutdown, std::string::npos);
  // APP INIT must come before the WinVer line, and that line before SHUTDOWN.
  EXPECT_LT(init, winver);
  EXPECT_LT(winver, shutdown);
}

// Even with no trace file possible and an unknown option followed by a stray word, the program
// must still exit with 0.
TEST_F(StartupTest, ProgramRunsWithoutAUsableWorkFolder) {
  if (!FileExists(ProgramPath())) GTEST_SKIP() << "built without the program";
  // The work folder's place is taken by a file: no trace, but a clean run.
  testsupport::WriteFile(home / "tmp/ZorvoNet", "not a folder");
  std::string command = ProgramCommand("-noreg -unins -bogus garbage");
  EXPECT_EQ(testsupport::RunCommand(command), 0);
}

// The temp folder may be shared: a "ZorvoNet" there that is a link, or that
// another user owns, never becomes this user's work folder.
TEST_F(StartupTest, WorkFolderIsAlwaysTheUsersOwn) {
  namespace fs = std::filesystem;
  // The default place for the work folder inside the isolated temp folder.
  const fs::path planted = home / "tmp/ZorvoNet";
  const fs::path elsewhere = home / "elsewhere";
  fs::create_directories(elsewhere);
  // Each case plants something at the default place that must be refused.
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a link", [&] { fs::create_directory_symlink(elsewhere, planted); }},
      {"another user's folder", [&] {
         fs::create_directory(planted);
         // Changing a file's owner to another uid needs privilege under POSIX; a failing ASSERT
         // here returns only from the lambda, and the loop goes on to the checks below.
         ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
       }},
  };
  for (const auto& c : cases) {
    // std::filesystem::remove_all removes a symlink itself without following it, so the target
    // folder survives between cases.
    fs::remove_all(planted);
    c.plant();
    // GetWorkDir keeps its answer, so the cache is cleared to make it look at the planted entry
    // again.
    ResetWorkDirCache();
    std::string dir = GetWorkDir();
    // Appending an empty path adds a trailing separator, which matches the '/'-ended form
    // GetWorkDir returns.
    EXPECT_NE(fs::path(dir), planted / "") << c.what;
    struct stat st {};
    // The trailing '/' is cut so lstat examines the entry itself; lstat does not follow links, so
    // a link would fail the S_ISDIR check that follows.
    ASSERT_EQ(::lstat(dir.substr(0, dir.size() - 1).c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_uid, ::getuid()) << c.what;
    // No permission bits for group or others: only the owner may enter the folder.
    EXPECT_EQ(st.st_mode & 077, 0u) << c.what;
    // rfind with position 0 acts as a starts-with test: the chosen folder must still lie under
    // home/tmp/.
    EXPECT_EQ(dir.rfind(home / "tmp/", 0), 0u) << c.what;
  }
  // A folder of our own is used as it is.
  fs::remove_all(planted);
  // With nothing at the default place, GetWorkDir returns the default path itself.
  ResetWorkDirCache();
  EXPECT_EQ(GetWorkDir(), (planted / "").string());
}

}  // namespace
