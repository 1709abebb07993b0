// The session's reading of login answers, its saved variables, and the
// one-copy-per-account lock. The service's answers are scripted here; the
// same flows run against the reference service in the end-to-end tests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/Settings.h"
#include "app/UserSession.h"
#include "tests/support/TestEnv.h"

namespace {

// Scripted answers for the session. GetLogin succeeds only for the digest "good" and returns
// loginAnswer. SetSetting records each text sent. SetUserDetails keeps the details and answers
// with a description. GetInfo returns news whose description has a bare "\n".
class ScriptedServices : public SessionServices {
 public:
  std::string loginAnswer;
  std::vector<std::string> settingsSent;
  std::string partners;
  // Counts LoadCategories calls; a login is expected to make exactly one.
  int categoryLoads = 0;

  CommandResult GetLogin(const std::string&, const std::string& digest) override {
    if (digest != "good") return CommandResult::Failure("Wrong password");
    return CommandResult::Success(loginAnswer);
  }
  CommandResult SetSetting(const std::string&, const std::string&, const std::string& setting) override {
    settingsSent.push_back(setting);
    return CommandResult::Success();
  }
  CommandResult SetUserDetails(const UserDetails& d) override {
    lastDetails = d;
    return CommandResult::Success("<description>Trimmed</description>");
  }
  CommandResult GetInfo(const std::string&, const std::string&, int) override {
    return CommandResult::Success("<caption>News</caption><description>a\nb</description><interval>30</interval>");
  }
  void BuildPartners(const std::string& xml) override { partners = xml; }
  void PreparePartnerImages() override {}
  void LoadCategories(const std::string&, const std::string&, int, int) override { ++categoryLoads; }
  // The last details passed to SetUserDetails, checked by DetailsCarryThePageOrderText.
  UserDetails lastDetails;
};

class UserSessionTest : public testsupport::IsolatedEnvTest {
 protected:
  ScriptedServices services;
  // Members are built in declaration order, so services already exists when the session is
  // constructed over it.
  CUserSession session {services};
  // The base answer has name, id, quota, a used size of 1536 bytes, lang, two history addresses, a
  // setting element with a theme, and partners. It has no variablesA and no userPageOrder, which
  // tests append when needed.
  const std::string base =
      "<name>jan</name><userID>42</userID><quota>10737418240</quota><usedSize>1536</usedSize>"
      "<lang>1029</lang><emailA><emailHistory>a@x.cz</emailHistory><emailHistory>b@x.cz</emailHistory></emailA>"
      "<setting><theme>dark</theme></setting><partners><partner>1</partner></partners>";
};

TEST_F(UserSessionTest, LoginWithoutVariablesKeepsDefaults) {
  services.loginAnswer = base;
  ASSERT_TRUE(session.Login("jan@x.cz", "good"));
  EXPECT_TRUE(session.loggedIn);
  EXPECT_EQ(session.name, "jan");
  EXPECT_EQ(session.userID, 42);
  EXPECT_EQ(session.quota, 10737418240LL);
  // The size is shown in units of 1024: 1536 / 1024 gives "1.50 kB".
  EXPECT_EQ(session.usedSizeText, "1.50 kB");
  EXPECT_EQ(session.emailHistory, (StringList {"a@x.cz", "b@x.cz"}));
  EXPECT_EQ(session.albumSortColumn, 0);
  EXPECT_TRUE(session.albumSortAscending);
  EXPECT_FALSE(session.useExifName);
  // With no userPageOrder element the column is kNoPageOrder. An empty element, in the next test,
  // gives 100 instead.
  EXPECT_EQ(session.pageOrderColumn, CUserSession::kNoPageOrder);
  EXPECT_EQ(services.partners, "<partner>1</partner>");
  EXPECT_EQ(services.categoryLoads, 1);
  // The news description's bare "\n" is stored as CR LF.
  EXPECT_EQ(session.newsDescription, "a\r\nb");
  EXPECT_EQ(ReadSetting("jan@x.cz", "login"), "jan");
  // Login creates all six per-kind folders under UserDir().
  for (const char* kind : {"images", "diff", "hdimages", "thumb", "download", "video"})
    EXPECT_TRUE(std::filesystem::is_directory(session.UserDir() + kind)) << kind;
}

TEST_F(UserSessionTest, VariablesAndPageOrderFromTheAnswer) {
  struct Case {
    std::string pageOrder;
    int column;
    bool ascending;
  };
  // Each case maps page-order text to a column and a direction. "albumNameDesc" gives 103
  // descending, "createDateAsc" gives 101 ascending, and the lowercase "albumname" and the empty
  // text both give 100 ascending.
  for (const Case& c : std::vector<Case> {{"albumNameDesc", 103, false},
                                          {"createDateAsc", 101, true},
                                          {"albumname", 100, true},
                                          {"", 100, true}}) {
    // The same session logs in again for every case. In the variables, sortAlb1=4 sets the column,
    // sortAlb2=0 makes it descending, and useExifName=1 turns that flag on. The unknown "theirOwn"
    // must not disturb them.
    services.loginAnswer = base + "<userPageOrder>" + c.pageOrder + "</userPageOrder>" +
                           "<variablesA><variable><nameVar>sortAlb1</nameVar><valueVar>4</valueVar></variable>"
                           "<variable><nameVar>sortAlb2</nameVar><valueVar>0</valueVar></variable>"
                           "<variable><nameVar>useExifName</nameVar><valueVar>1</valueVar></variable>"
                           "<variable><nameVar>theirOwn</nameVar><valueVar>x</valueVar></variable></variablesA>";
    ASSERT_TRUE(session.Login("jan@x.cz", "good"));
    EXPECT_EQ(session.pageOrderColumn, c.column) << c.pageOrder;
    EXPECT_EQ(session.pageOrderAscending, c.ascending) << c.pageOrder;
    EXPECT_EQ(session.albumSortColumn, 4);
    EXPECT_FALSE(session.albumSortAscending);
    // The check box for the chosen column 4 ends up cleared.
    EXPECT_FALSE(session.albumSortChecks[4]);
    EXPECT_TRUE(session.useExifName);
  }
}

TEST_F(UserSessionTest, SavingTwiceKeepsOneVariablesElement) {
  services.loginAnswer = base + "<variablesA><variable><nameVar>theirOwn</nameVar><valueVar>x</valueVar></variable></variablesA>";
  ASSERT_TRUE(session.Login("jan@x.cz", "good"));
  session.useExifDesc = true;
  ASSERT_TRUE(session.SaveSettings());
  ASSERT_TRUE(session.SaveSettings());
  const std::string& sent = services.settingsSent.back();
  // find equal to rfind means at most one opening tag, and the finds below prove there is one. A
  // second save must replace the element, not add another.
  EXPECT_EQ(sent.find("<variablesA>"), sent.rfind("<variablesA>"));
  // The theme from the login's setting element and the unknown variable are sent back unchanged,
  // the variable followed by a newline.
  EXPECT_NE(sent.find("<theme>dark</theme>"), std::string::npos);
  EXPECT_NE(sent.find("<variable><nameVar>theirOwn</nameVar><valueVar>x</valueVar></variable>\n"), std::string::npos);
  EXPECT_NE(sent.find("<nameVar>useExifDesc</nameVar><valueVar>1</valueVar>"), std::string::npos);
}

TEST_F(UserSessionTest, DetailsCarryThePageOrderText) {
  services.loginAnswer = base;
  ASSERT_TRUE(session.Login("jan@x.cz", "good"));
  // Column 104 descending is sent as "dateDesc". The language 1029 comes from the login answer,
  // and the service's answer replaces the description.
  session.SetPageOrder(104, false);
  ASSERT_TRUE(session.SaveDetails());
  EXPECT_EQ(services.lastDetails.pageOrder, "dateDesc");
  EXPECT_EQ(services.lastDetails.language, 1029);
  EXPECT_EQ(session.description, "Trimmed");
  // With kNoPageOrder the page order text is empty.
  session.SetPageOrder(CUserSession::kNoPageOrder, true);
  ASSERT_TRUE(session.SaveDetails());
  EXPECT_EQ(services.lastDetails.pageOrder, "");
}

TEST_F(UserSessionTest, FailedLoginLeavesTheSessionLoggedOut) {
  services.loginAnswer = base;
  // LockAccount returns false when it takes the lock and true when refused, as the fork tests
  // below show.
  ASSERT_FALSE(session.LockAccount("jan@x.cz"));
  EXPECT_FALSE(session.Login("jan@x.cz", "bad"));
  EXPECT_FALSE(session.loggedIn);
  // The service's error text is kept in lastError, and the email is cleared.
  EXPECT_EQ(session.lastError, "Wrong password");
  EXPECT_EQ(session.email, "");
  CUserSession other(services);
  EXPECT_FALSE(other.LockAccount("jan@x.cz")) << "a failed login keeps no lock";
}

// The user folder lies in a temporary folder; if it was swapped for a link,
// logout must not empty the folder the link points to.
TEST_F(UserSessionTest, LogoutNeverEmptiesAFolderBehindALink) {
  services.loginAnswer = base;
  ASSERT_TRUE(session.Login("jan@x.cz", "good"));
  std::string userDir = session.UserDir();
  std::string photos = home / "photos";
  std::filesystem::create_directories(photos);
  testsupport::WriteFile(photos + "/keep.jpg", "x");
  std::filesystem::remove_all(userDir);
  // userDir ends with '/', so the last character is cut to name the link that now stands where the
  // folder was.
  std::filesystem::create_directory_symlink(photos, userDir.substr(0, userDir.size() - 1));
  session.Logout();
  EXPECT_FALSE(session.loggedIn);
  EXPECT_TRUE(FileExists(photos + "/keep.jpg"));
}

TEST_F(UserSessionTest, OneRunningCopyPerAccount) {
  // The refusal message's %s is filled with the stored login name, so the child can find "jan" in
  // it.
  WriteSetting("jan@x.cz", "login", "jan");
  // Only msgNoMultipleLogin gets a real pattern. Every other key is wrapped in '?' so it cannot be
  // mistaken for it.
  SetLocalizer([](const std::string& key) { return key == "msgNoMultipleLogin" ? "%s is in use" : "?" + key + "?"; });
  ASSERT_FALSE(session.LockAccount("jan@x.cz"));
  // The second copy runs as a separate process. The child exits with _exit so it skips the
  // parent's exit-time handlers, and status 0 means it was refused, named the account, and could
  // still lock a different account.
  pid_t child = ::fork();
  if (child == 0) {
    ScriptedServices other;
    CUserSession second(other);
    bool refused = second.LockAccount("jan@x.cz");
    bool named = second.lastError.find("jan") != std::string::npos;
    bool otherAccountFree = !second.LockAccount("eva@x.cz");
    ::_exit(refused && named && otherAccountFree ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  SetLocalizer(nullptr);

  // After a login and a file in images, Logout clears the stored login, removes the images folder
  // and frees the account lock.
  services.loginAnswer = base;
  ASSERT_TRUE(session.Login("jan@x.cz", "good"));
  testsupport::WriteFile(session.UserDir() + "images/x.jpg", "x");
  session.Logout();
  EXPECT_FALSE(session.loggedIn);
  EXPECT_EQ(ReadSetting("jan@x.cz", "login"), "");
  EXPECT_FALSE(FileExists(session.UserDir() + "images"));
  CUserSession again(services);
  EXPECT_FALSE(again.LockAccount("jan@x.cz")) << "the lock is free after logout";
}

}  // namespace
