// The whole program against the reference service: start-up to the login
// page, logins (wrong, remembered, refused for a second running copy), the
// new-account page with its live checks, navigation and logout, and what
// the user sees when the service is down or answers with an error page.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <iostream>

#include "app/LocalizeHook.h"
#include "app/Settings.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "platform/Digest.h"
#include "platform/FileLock.h"
#include "server/Hosts.h"
#include "tests/service/ServiceHarness.h"
#include "tests/ui/ProgramDriver.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/AccountBeacon.h"
#include "ui/CreateAccountDlg.h"
#include "ui/FooButton.h"
#include "ui/KorvelMessageBox.h"
#include "ui/LinkLabel.h"
#include "ui/LoginDlg.h"
#include "ui/TopDlg.h"
#include "ui/UrlProtocol.h"
#include "ui/UserDlg.h"
#include "ui/ZorvoDlg.h"

extern char** environ;

namespace {

using uitest::ProgramDriver;

const char kDemoEmail[] = "demo@zorvo.test";
const char kDemoPassword[] = "demo";

class ProgramTest : public testsupport::IsolatedEnvTest {
 protected:
  static void SetUpTestSuite() {
    serviceDir_ = new testsupport::TempDir;
    service_ = new servicetest::ServiceProcess;
    std::string output;
    if (!service_->Start(serviceDir_->path() + "data", {"--seed-demo"}, &output))
      ADD_FAILURE() << "zorvo-service did not start: " << output;
  }
  static void TearDownTestSuite() {
    service_->Kill(SIGTERM);
    delete service_;
    delete serviceDir_;
  }

  void SetUp() override {
    IsolatedEnvTest::SetUp();
    ASSERT_GT(service_->Port(), 0);
    host_ = "localhost:" + std::to_string(service_->Port());
    SetWebHost(host_);
    SetUploadHost(host_);
    SetDownloadHost(host_);
    SetSettingsKey("zorvo");
  }
  void TearDown() override {
    if (HasFailure()) {
      // The program's own account of what happened, for the failure report.
      std::string trace = testsupport::ReadFile(TraceFilePath());
      std::cerr << "---- trace.log (end) ----\n"
                << trace.substr(trace.size() > 8000 ? trace.size() - 8000 : 0);
    }
    ResetHosts();
    IsolatedEnvTest::TearDown();
  }

  // The remembered login of a user who checked "remember" last time.
  void RememberLogin(const std::string& email, const std::string& password) {
    WriteSetting("setup", "email", email);
    AddToHistory("setup", "EmailHistory", "email", email);
    WriteProtectedSetting("setup", "pass", platform::Md5Hex(password));
  }

  static CzorvoDlg* Main(ProgramDriver& d) { return d.Program()->Ui().MainWindow(); }
  static std::string Page(ProgramDriver& d) {
    return d.OnUi([&] { return Main(d) ? Main(d)->Pages().CurrentName() : std::string(); });
  }
  static CLoginDlg* Login(ProgramDriver& d) {
    return dynamic_cast<CLoginDlg*>(Main(d)->Pages().Page(kLoginPage));
  }
  static bool OnPage(ProgramDriver& d, const std::string& page, int timeoutMs = 30000) {
    return d.Eventually([&] { return Main(d) && Main(d)->Pages().CurrentName() == page && !IsBusyNow(); },
                        timeoutMs);
  }
  static bool IsBusyNow();
  // Types the demo account's e-mail and password and presses the login button.
  static void LogInAsDemo(ProgramDriver& d) {
    d.OnUi([&] {
      Login(d)->EmailEdit()->setText(kDemoEmail);
      Login(d)->SetPasswordTyped(kDemoPassword);
    });
    d.PostUi([&d] { Login(d)->LoginButton()->click(); });
  }
  static void Screenshot(ProgramDriver& d, const std::string& name) {
    d.OnUi([&] { uitest::SaveScreenshot(Main(d), name); });
  }
  // The text of the next message box, which is then closed with its first button.
  static std::pair<std::string, std::string> AnswerBox(ProgramDriver& d, int button = 0) {
    std::pair<std::string, std::string> seen;
    bool came = d.HandleModal("CKorvelMessageBox", [&](QWidget* w) {
      auto* box = qobject_cast<CKorvelMessageBox*>(w);
      seen = {box->windowTitle().toStdString(), box->Text().toStdString()};
      box->Button(button)->click();
    });
    EXPECT_TRUE(came) << "no message box";
    return seen;
  }

  static servicetest::ServiceProcess* service_;
  static testsupport::TempDir* serviceDir_;
  std::string host_;
};

servicetest::ServiceProcess* ProgramTest::service_ = nullptr;
testsupport::TempDir* ProgramTest::serviceDir_ = nullptr;

}  // namespace

#include "ui/BusyCall.h"

namespace {

bool ProgramTest::IsBusyNow() { return IsBusy(); }

TEST_F(ProgramTest, StartsAtTheLoginPageAndRegistersTheAddressScheme) {
  ProgramDriver driver;
  driver.Run({}, [&](ProgramDriver& d) {
    ASSERT_TRUE(OnPage(d, kLoginPage));
    d.OnUi([&] {
      CzorvoDlg* main = Main(d);
      EXPECT_TRUE(main->isVisible());
      EXPECT_EQ(main->Header()->Title().toStdString(), LocalizeText("LoginDlgTitle"));
      EXPECT_TRUE(Login(d)->EmailEdit()->text().isEmpty());
      EXPECT_FALSE(main->Footer()->NextButton()->isEnabled());
    });
    Screenshot(d, "service-login-page");
  });
  // The desktop knows the program as the handler of "zorvo:" addresses.
  EXPECT_TRUE(std::filesystem::exists(UrlProtocolDesktopPath()));
  EXPECT_NE(testsupport::ReadFile(MimeAppsListPath()).find("x-scheme-handler/zorvo=zorvo-url.desktop"),
            std::string::npos);
  // The service heard about the installation.
  EXPECT_NE(service_->Records("installs").find("installed"), std::string::npos);
}

TEST_F(ProgramTest, UninstallReportsToTheServiceAndEndsWithoutAWindow) {
  ProgramDriver driver;
  bool sawWindow = false;
  driver.Run({"-unins", "-delay:100"}, [&](ProgramDriver& d) {
    while (d.Running()) {
      sawWindow = sawWindow || d.OnUi([&] { return Main(d) != nullptr; });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  EXPECT_FALSE(sawWindow);
  EXPECT_NE(service_->Records("installs").find("uninstalled"), std::string::npos);
  // Nothing is registered by a program that is being removed.
  EXPECT_FALSE(std::filesystem::exists(UrlProtocolDesktopPath()));
}

TEST_F(ProgramTest, WrongPasswordIsExplainedAndNothingIsRemembered) {
  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    ASSERT_TRUE(OnPage(d, kLoginPage));
    d.OnUi([&] {
      Login(d)->EmailEdit()->setText(QString(" <") + kDemoEmail + ">");
      Login(d)->SetPasswordTyped("not the password");
      Login(d)->RememberBox()->setChecked(true);
    });
    d.PostUi([&] { Login(d)->LoginButton()->click(); });
    auto [caption, text] = AnswerBox(d);
    EXPECT_EQ(caption, LocalizeText("loginError"));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('<'), std::string::npos) << text;
    ASSERT_TRUE(OnPage(d, kLoginPage));
    d.OnUi([&] {
      EXPECT_FALSE(d.Program()->Session().loggedIn);
      EXPECT_EQ(Login(d)->EmailEdit()->text().toStdString(), kDemoEmail);  // trimmed
    });
  });
  EXPECT_EQ(ReadSetting("setup", "email"), kDemoEmail);
  // "Remember" was checked, so the digest that was tried is kept (as the
  // user asked), protected, never in clear.
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), platform::Md5Hex("not the password"));
  EXPECT_EQ(testsupport::ReadFile(SettingsFilePath()).find(platform::Md5Hex("not the password")),
            std::string::npos);
}

TEST_F(ProgramTest, RememberedLoginGoesToTheAlbumsThenNavigationAndLogout) {
  RememberLogin(kDemoEmail, kDemoPassword);
  uitest::BrowserStandIn browser;
  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    // Nobody touches anything: the remembered login runs by itself.
    ASSERT_TRUE(OnPage(d, kAlbumsPage));
    d.OnUi([&] {
      CUserSession& session = d.Program()->Session();
      EXPECT_TRUE(session.loggedIn);
      EXPECT_EQ(session.name, "demo");
      EXPECT_GE(d.Program()->Ui().Albums().Count(), 1u);
      CUserDlg* footer = Main(d)->Footer();
      EXPECT_TRUE(footer->LogoutButton()->isVisible());
      EXPECT_TRUE(footer->UserNameLink()->isVisible());
      EXPECT_FALSE(footer->UserNameLink()->text().isEmpty());
      EXPECT_EQ(Main(d)->Header()->Title().toStdString(), LocalizeText("AlbumsDlgTitle"));
      EXPECT_GE(Main(d)->Header()->PartnerLogoCount(), 1u);
    });
    Screenshot(d, "service-albums-page");

    // The user's page opens through a sign-in ticket, so the browser is signed in.
    d.OnUi([&] { emit Main(d)->Footer()->UserPageLink()->clicked(); });
    ASSERT_TRUE(d.Eventually([&] { return !browser.opened.empty(); }));
    const std::string opened = d.OnUi([&] { return browser.opened.front(); });
    EXPECT_EQ(opened.rfind(WebBaseUrl() + "prihlasit?act=LoginByTicket&ticket=", 0), 0u) << opened;
    EXPECT_NE(opened.find("&oldURL=http%3A%2F%2Fdemo.localhost"), std::string::npos) << opened;

    // Next and back along the road.
    d.OnUi([&] { Main(d)->Footer()->NextButton()->click(); });
    EXPECT_EQ(Page(d), kEditPhotosPage);
    Screenshot(d, "service-edit-photos-page");
    d.OnUi([&] { Main(d)->Footer()->BackButton()->click(); });
    EXPECT_EQ(Page(d), kAlbumsPage);
    // The user's name leads to the account details, whose "back" returns.
    d.OnUi([&] { emit Main(d)->Footer()->UserNameLink()->clicked(); });
    EXPECT_EQ(Page(d), kEditUserDetailPage);
    d.OnUi([&] { Main(d)->Footer()->BackButton()->click(); });
    EXPECT_EQ(Page(d), kAlbumsPage);

    // Logout: back at the login page, which does not log in again.
    d.PostUi([&] { Main(d)->Footer()->LogoutButton()->click(); });
    ASSERT_TRUE(OnPage(d, kLoginPage));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Page(d), kLoginPage);
    d.OnUi([&] {
      EXPECT_FALSE(d.Program()->Session().loggedIn);
      EXPECT_EQ(Login(d)->EmailEdit()->text().toStdString(), kDemoEmail);
      EXPECT_TRUE(Login(d)->PasswordEdit()->text().isEmpty());
      EXPECT_FALSE(Main(d)->Footer()->LogoutButton()->isVisible());
    });
    Screenshot(d, "service-after-logout");
  });
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), "");
}

// The real program in a process of its own, logged in by its remembered
// login, pointed at the test's service through a program folder of its own.
class OtherCopy {
 public:
  bool Start(const std::string& folder, const std::string& host) {
    std::filesystem::create_directories(folder);
    std::string program = folder + "zorvo";
    std::error_code ec;
    std::filesystem::create_hard_link(std::string(ZORVO_BIN_DIR) + "/zorvo", program, ec);
    if (ec) std::filesystem::copy_file(std::string(ZORVO_BIN_DIR) + "/zorvo", program, ec);
    for (const char* lng : {"zorvo-en-us.lng", "zorvo-cs.lng", "zorvo-sk.lng"})
      std::filesystem::copy_file(std::string(ZORVO_BIN_DIR) + "/" + lng, folder + lng, ec);
    testsupport::WriteFile(folder + "zorvo_proxy_setting.ini", "Domain=" + host + "\n");
    char* argv[] = {program.data(), const_cast<char*>("-noreg"), nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) == 0;
  }
  ~OtherCopy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(ProgramTest, ASecondRunningCopyIsRefusedTheAccount) {
  RememberLogin(kDemoEmail, kDemoPassword);
  auto other = std::make_unique<OtherCopy>();
  ASSERT_TRUE(other->Start(home / "other/", host_));
  // It is logged in once its window listens for the others.
  const std::string beacon = AccountBeaconPath(kDemoEmail);
  ASSERT_TRUE(uitest::WaitFor([&] { return std::filesystem::exists(beacon); }, 60000))
      << "the other copy did not log in";
  // Its remembered login is used up by now; this copy logs in by hand.
  WriteProtectedSetting("setup", "pass", "");

  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    ASSERT_TRUE(OnPage(d, kLoginPage));
    LogInAsDemo(d);
    auto [caption, text] = AnswerBox(d);
    EXPECT_EQ(caption, LocalizeText("loginError"));
    EXPECT_EQ(text, FormatWithArgs(LocalizeText("msgNoMultipleLogin"), {"demo"}));
    ASSERT_TRUE(OnPage(d, kLoginPage));
    EXPECT_FALSE(d.OnUi([&] { return d.Program()->Session().loggedIn; }));

    // Once the other copy is gone the account is free.
    other.reset();
    d.PostUi([&] { Login(d)->LoginButton()->click(); });
    EXPECT_TRUE(OnPage(d, kAlbumsPage));
  });
  // The other copy answered the call to come forward.
  EXPECT_EQ(testsupport::ReadFile(TraceFilePath()).find("did not answer"), std::string::npos);
}

TEST_F(ProgramTest, NewAccountWithLiveChecksIsCreatedAndLoggedIn) {
  const std::string nickname = "tester" + std::to_string(::getpid() % 100000);
  const std::string email = nickname + "@example.org";
  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    ASSERT_TRUE(OnPage(d, kLoginPage));
    d.OnUi([&] { Login(d)->EmailEdit()->setText(kDemoEmail); });
    d.OnUi([&] { Login(d)->CreateAccountButton()->click(); });
    ASSERT_EQ(Page(d), kCreateAccountPage);
    auto page = [&] { return dynamic_cast<CreateAccountDlg*>(Main(d)->Pages().Page(kCreateAccountPage)); };
    auto message = [&](QLabel* (CreateAccountDlg::*area)() const) {
      return d.OnUi([&] { return (page()->*area)()->text().toStdString(); });
    };
    // The e-mail came along from the login page; the service knows it.
    EXPECT_EQ(d.OnUi([&] { return page()->EmailEdit()->text().toStdString(); }), kDemoEmail);
    d.OnUi([&] {
      page()->NicknameEdit()->setText("demo");
      page()->EmailEdit()->setText(QString(kDemoEmail) + " ");
      page()->EmailEdit()->setText(kDemoEmail);
      page()->PasswordEdit()->setText("tab\there");
    });
    EXPECT_TRUE(d.Eventually(
        [&] { return page()->NicknameMessage()->text().toStdString() == LocalizeText("btnNickUsed"); }));
    EXPECT_TRUE(d.Eventually(
        [&] { return page()->EmailMessage()->text().toStdString() == LocalizeText("btnEmailUsed"); }));
    EXPECT_TRUE(d.Eventually(
        [&] { return page()->PasswordMessage()->text().toStdString() == LocalizeText("btnPasswdFormat"); }));
    EXPECT_FALSE(d.OnUi([&] { return page()->CreateButton()->isEnabled(); }));
    Screenshot(d, "service-new-account-checks");

    d.OnUi([&] {
      page()->NicknameEdit()->setText(QString::fromStdString(nickname));
      page()->EmailEdit()->setText(QString::fromStdString(email));
      page()->PasswordEdit()->setText("heslo řeřicha");
    });
    ASSERT_TRUE(d.Eventually([&] {
      return page()->NicknameMessage()->text().isEmpty() && page()->EmailMessage()->text().isEmpty() &&
             page()->PasswordMessage()->text().isEmpty() && page()->PendingChecks() == 0 &&
             page()->CreateButton()->isEnabled();
    })) << message(&CreateAccountDlg::NicknameMessage)
        << " / " << message(&CreateAccountDlg::EmailMessage);
    d.PostUi([&] { page()->CreateButton()->click(); });
    // The login page logs the new account in; it has no albums yet.
    ASSERT_TRUE(OnPage(d, kEditPhotosPage, 60000));
    d.OnUi([&] {
      EXPECT_EQ(d.Program()->Session().name, nickname);
      EXPECT_TRUE(Login(d)->AccountCreatedLabel()->isVisibleTo(Login(d)));
    });
  });
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), platform::Md5Hex("heslo řeřicha"));
}

TEST_F(ProgramTest, AlbumListIsTriedAgainOnRequestAndRefusingLogsOut) {
  // Six failures: the login page's three tries, the user's "Yes", three more.
  servicetest::HttpResult set = servicetest::Post(
      service_->Base() + "admin/knobs", {{"failCommand", "GetAlbums"}, {"failCount", "6"}}, {}, false,
      {std::string("X-Admin-Token: ") + servicetest::ServiceProcess::kAdminToken});
  ASSERT_EQ(set.status, 200) << set.body;
  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    ASSERT_TRUE(OnPage(d, kLoginPage));
    LogInAsDemo(d);
    auto [caption, text] = AnswerBox(d, 0);  // Yes
    EXPECT_EQ(text, LocalizeText("msgLoadingErrorRetry"));
    std::tie(caption, text) = AnswerBox(d, 1);  // No
    EXPECT_EQ(text, LocalizeText("msgLoadingErrorRetry"));
    ASSERT_TRUE(OnPage(d, kLoginPage));
    EXPECT_FALSE(d.OnUi([&] { return d.Program()->Session().loggedIn; }));
    // The account is free again: the next login goes through.
    d.PostUi([&] { Login(d)->LoginButton()->click(); });
    EXPECT_TRUE(OnPage(d, kAlbumsPage));
  });
}

TEST_F(ProgramTest, LanguageChosenForANewAccountFollowsItsLoginAndLogoutReturnsToTheUsersOwn) {
  ::setenv("LC_ALL", "en_US.UTF-8", 1);
  CLocalization czech(uitest::ProgramDir());
  TextMap cs;
  ASSERT_GT(czech.ReadLocalFile("zorvo-cs.lng", cs), 0);
  const std::string nickname = "jazyk" + std::to_string(::getpid() % 100000);
  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    ASSERT_TRUE(OnPage(d, kLoginPage));
    d.OnUi([&] { Login(d)->CreateAccountButton()->click(); });
    auto page = [&] { return dynamic_cast<CreateAccountDlg*>(Main(d)->Pages().Page(kCreateAccountPage)); };
    d.PostUi([&] { page()->ChooseLanguage(1029); });
    ASSERT_TRUE(
        d.Eventually([&] { return Main(d)->Header()->Title().toStdString() == cs["createAccountDlg"]; }));
    EXPECT_EQ(d.OnUi([&] { return page()->CreateButton()->text().toStdString(); }), cs["btnCreateAccount"]);
    EXPECT_EQ(d.OnUi([&] { return page()->LanguageCombo()->currentData().toInt(); }), 1029);
    Screenshot(d, "service-new-account-czech");
    d.OnUi([&] {
      page()->NicknameEdit()->setText(QString::fromStdString(nickname));
      page()->EmailEdit()->setText(QString::fromStdString(nickname + "@example.org"));
      page()->PasswordEdit()->setText("heslo");
    });
    ASSERT_TRUE(
        d.Eventually([&] { return page()->PendingChecks() == 0 && page()->CreateButton()->isEnabled(); }));
    d.PostUi([&] { page()->CreateButton()->click(); });
    ASSERT_TRUE(OnPage(d, kEditPhotosPage, 60000));
    EXPECT_EQ(d.OnUi([&] { return d.Program()->Session().language.load(); }), 1029);
    EXPECT_EQ(d.OnUi([&] { return Main(d)->Header()->Title().toStdString(); }), cs["EditPhotosDlgTitle"]);
    EXPECT_EQ(d.OnUi([&] { return Main(d)->Footer()->LogoutButton()->text().toStdString(); }),
              cs["msgLogout"]);
    Screenshot(d, "service-edit-photos-czech");
    EXPECT_TRUE(d.OnUi([&] { return Main(d)->Footer()->LogoutButton()->isEnabled(); }));
    EXPECT_EQ(d.ActiveModal(), "");

    d.PostUi([&] { Main(d)->Footer()->LogoutButton()->click(); });
    ASSERT_TRUE(OnPage(d, kLoginPage));
    // The typed password of the new account does not log it in again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Page(d), kLoginPage);
    EXPECT_TRUE(d.OnUi([&] { return Login(d)->PasswordEdit()->text().isEmpty(); }));
    EXPECT_EQ(d.OnUi([&] { return Main(d)->Header()->Title().toStdString(); }), "Log in");
  });
  ::unsetenv("LC_ALL");
}

TEST_F(ProgramTest, ServiceDownAtStartUpIsExplainedAndTheProgramEnds) {
  const std::string down = "127.0.0.1:" + std::to_string(testsupport::FreePort());
  SetWebHost(down);
  SetUploadHost(down);
  RememberLogin(kDemoEmail, kDemoPassword);
  ProgramDriver driver;
  bool sawWindow = true;
  bool traceOpen = false;
  // With "trace" the trace window is open from the start and its text goes into the box.
  driver.Run({"-noreg", "-trace"}, [&](ProgramDriver& d) {
    ASSERT_TRUE(d.Eventually([&] { return d.Program()->Ui().TraceWindowOpen(); }));
    traceOpen = true;
    auto [caption, text] = AnswerBox(d);
    EXPECT_EQ(caption, MakeBoxCaption(2));
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
    EXPECT_NE(text.find("1.59.52.267"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\n*****\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("test_connection/client.php"), std::string::npos) << text;
    sawWindow = d.OnUi([&] { return Main(d) != nullptr; });
  });
  EXPECT_TRUE(traceOpen);
  EXPECT_FALSE(sawWindow);
  // What the user had remembered survives.
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), platform::Md5Hex(kDemoPassword));
  EXPECT_EQ(ReadSetting("setup", "email"), kDemoEmail);
}

// Another program keeps the settings locked: the user is told that nothing
// will be remembered this time, the remembered login still works, and the
// file is left exactly as it was.
TEST_F(ProgramTest, LockedSettingsAreExplainedAndTheRememberedOnesSurvive) {
  RememberLogin(kDemoEmail, kDemoPassword);
  const std::string before = testsupport::ReadFile(SettingsFilePath());
  platform::FileLock other(SettingsFilePath() + ".lock", platform::FileLock::Mode::Try);
  ASSERT_TRUE(other.IsLocked());
  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    auto [caption, text] = AnswerBox(d);
    EXPECT_EQ(caption, MakeBoxCaption(1));
    EXPECT_EQ(text, FormatWithArgs(LocalizeText("msgSettingsLocked"), {SettingsFilePath()}));
    EXPECT_TRUE(OnPage(d, kAlbumsPage));
    d.OnUi([&] { EXPECT_TRUE(d.Program()->Session().loggedIn); });
  });
  EXPECT_EQ(testsupport::ReadFile(SettingsFilePath()), before);
  other.Unlock();
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), platform::Md5Hex(kDemoPassword));
}

TEST_F(ProgramTest, AnErrorPageInsteadOfTheLoginAnswerIsExplained) {
  // The next login request gets the web server's error page (on every one
  // of the transport's three attempts).
  servicetest::HttpResult set =
      servicetest::Post(service_->Base() + "admin/knobs",
                        {{"statusCode", "500"}, {"statusCommand", "GetLogin"}, {"statusCount", "3"}}, {},
                        false, {std::string("X-Admin-Token: ") + servicetest::ServiceProcess::kAdminToken});
  ASSERT_EQ(set.status, 200) << set.body;
  ProgramDriver driver;
  driver.Run({"-noreg"}, [&](ProgramDriver& d) {
    ASSERT_TRUE(OnPage(d, kLoginPage));
    LogInAsDemo(d);
    auto [caption, text] = AnswerBox(d);
    EXPECT_EQ(caption, LocalizeText("loginError"));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("<html"), std::string::npos) << text;
    EXPECT_TRUE(OnPage(d, kLoginPage));
    // The next try, with the service well again, goes through.
    d.PostUi([&] { Login(d)->LoginButton()->click(); });
    EXPECT_TRUE(OnPage(d, kAlbumsPage));
  });
  service_->SetKnob("reset", "1");
}

}  // namespace
