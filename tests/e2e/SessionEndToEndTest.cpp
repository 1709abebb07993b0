// Logging in against the reference service: the account's data, partners with
// their logos, categories, saved settings, one running copy per account, and
// language files from the service.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/Files.h"
#include "app/Localization.h"
#include "app/LocalizeHook.h"
#include "app/Settings.h"
#include "app/UserSession.h"
#include "platform/Digest.h"
#include "server/CategoryCatalogue.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "server/Partners.h"
#include "server/SessionServicesHttp.h"
#include "tests/service/ServiceHarness.h"

namespace {

using testsupport::WriteFile;

// Builds a language file, for example version 3 with "msgInfo=Local" gives
// "versionID=3\nmsgInfo=Local\n<**EndLangFile**>\n".
std::string LanguageFile(int version, const std::string& body) {
  return "versionID=" + std::to_string(version) + "\n" + body + "\n<**EndLangFile**>\n";
}

class SessionEndToEndTest : public servicetest::ServiceTest {
 protected:
  // langDir is the folder the service serves language files from. The "--lang" arguments are set
  // here, in the constructor, so they are in place before ServiceTest::SetUp runs.
  SessionEndToEndTest() {
    langDir = home / "served-lang/";
    std::filesystem::create_directories(langDir);
    extraArgs_ = {"--lang", langDir};
  }
  // The environment is isolated in home first. Both hosts then point at the local service's port,
  // and the connection, the services over it, and the session over those are built in that order.
  void SetUp() override {
    testsupport::IsolateEnvironment(home);
    ServiceTest::SetUp();
    std::string host = "localhost:" + std::to_string(service.Port());
    SetWebHost(host);
    SetUploadHost(host);
    connection = HttpManager().CreateConnection();
    services = std::make_unique<SessionServicesHttp>(*connection, Categories(), Partners());
    session = std::make_unique<CUserSession>(*services);
  }
  // Objects are torn down in reverse order, since services uses *connection and the session uses
  // *services. The hosts, the localizer and the cached folders are then reset so the next test
  // starts clean.
  void TearDown() override {
    session.reset();
    services.reset();
    connection.reset();
    ResetHosts();
    SetLocalizer(nullptr);
    testsupport::ForgetCachedFolders();
  }

  testsupport::TempDir home;
  std::string langDir;
  ConnectionPtr connection;
  std::unique_ptr<SessionServicesHttp> services;
  std::unique_ptr<CUserSession> session;
  // Login takes the MD5 hex digest of the password, not the password itself.
  const std::string alicePass = platform::Md5Hex("alice-pw");
};

TEST_F(SessionEndToEndTest, LoginBringsAccountPartnersAndCategories) {
  EXPECT_FALSE(session->Login("alice@zorvo.test", platform::Md5Hex("wrong")));
  EXPECT_FALSE(session->loggedIn);
  EXPECT_FALSE(session->lastError.empty());

  ASSERT_TRUE(session->Login("alice@zorvo.test", alicePass)) << session->lastError;
  EXPECT_EQ(session->name, "alice");
  EXPECT_GT(session->userID, 0);
  EXPECT_GT(session->quota, 0);
  EXPECT_EQ(ReadSetting("alice@zorvo.test", "login"), "alice");
  EXPECT_TRUE(std::filesystem::is_directory(session->UserDir() + "video"));

  // Every partner must have a logo file on disk with a size above zero.
  ASSERT_FALSE(Partners().Partners().empty());
  for (const PartnerInfo& partner : Partners().Partners()) {
    EXPECT_FALSE(partner.logoPath.empty()) << partner.name;
    EXPECT_GT(FileSize(partner.logoPath), 0);
  }
  ASSERT_FALSE(Categories().Categories().empty());
  EXPECT_TRUE(Categories().FindCategory(kFloodReportCategory) != nullptr);
  // The categories must include at least one read-only category, one with form items and one with
  // a parent.
  bool sawReadOnly = false, sawForm = false, sawChild = false;
  for (const auto& [id, category] : Categories().Categories()) {
    sawReadOnly = sawReadOnly || category->readOnly;
    sawForm = sawForm || category->formItems != nullptr;
    sawChild = sawChild || category->parentID != 0;
  }
  EXPECT_TRUE(sawReadOnly);
  EXPECT_TRUE(sawForm);
  EXPECT_TRUE(sawChild);
}

TEST_F(SessionEndToEndTest, SettingsSavedTwiceKeepOneVariablesElement) {
  ASSERT_TRUE(session->Login("alice@zorvo.test", alicePass));
  session->useExifName = true;
  session->SetAlbumOrder(2, false);
  ASSERT_TRUE(session->SaveSettings()) << session->lastError;
  ASSERT_TRUE(session->SaveSettings()) << session->lastError;
  // The stored setting is fetched by login name with the same digest, to check what the service
  // actually kept.
  CommandResult stored = connection->GetSetting("alice", alicePass);
  ASSERT_TRUE(stored.Succeeded()) << stored.errorText;
  EXPECT_EQ(stored.value.find("<variablesA>"), stored.value.rfind("<variablesA>")) << stored.value;

  // Logging out and logging in with a fresh session proves the values came back from the service,
  // not from memory.
  session->Logout();
  CUserSession again(*services);
  ASSERT_TRUE(again.Login("alice@zorvo.test", alicePass));
  EXPECT_TRUE(again.useExifName);
  EXPECT_EQ(again.albumSortColumn, 2);
  EXPECT_FALSE(again.albumSortAscending);
}

TEST_F(SessionEndToEndTest, SecondCopyIsRefusedUntilTheFirstLogsOut) {
  SetLocalizer([](const std::string& key) {
    return key == "msgNoMultipleLogin" ? std::string("Account %s is open in another window") : "?" + key + "?";
  });
  // The parent takes the account lock, and false means it got it.
  ASSERT_FALSE(session->LockAccount("alice@zorvo.test"));
  ASSERT_TRUE(session->Login("alice@zorvo.test", alicePass));

  // Child exit codes: 10 means refused with the expected message, 11 refused with some other text,
  // and 0 means it took the lock. While the first copy is logged in the answer is 10; after Logout
  // it is 0.
  auto secondCopy = [&]() {
    pid_t pid = ::fork();
    if (pid == 0) {
      SessionServicesHttp none(*connection, Categories(), Partners());
      CUserSession second(none);
      bool refused = second.LockAccount("alice@zorvo.test");
      ::_exit(refused ? (second.lastError == "Account alice is open in another window" ? 10 : 11) : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(secondCopy(), 10);
  session->Logout();
  EXPECT_EQ(secondCopy(), 0);
}

TEST_F(SessionEndToEndTest, NewerLanguageFileOnTheServiceReplacesLocalTexts) {
  // LANG set to cs_CZ selects "zorvo-cs.lng". LC_ALL and LC_MESSAGES are cleared below so they
  // cannot override it.
  std::string localDir = home / "program/";
  std::filesystem::create_directories(localDir);
  ::setenv("LANG", "cs_CZ.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  WriteFile(localDir + "zorvo-cs.lng", LanguageFile(3, "msgInfo=Local"));
  CLocalization loc(localDir);
  CHttpConnect& http = *connection;
  // Downloads go through this test's connection to the local service.
  loc.SetFetcher([&](const std::string& address) { return http.GetUrlToString(address); });
  ASSERT_TRUE(loc.LoadAtStartup());

  loc.UpdateFromService(LanguageFilesUrl());
  EXPECT_EQ(loc.Localize("msgInfo"), "Local") << "nothing served yet";

  // Both files are version 3, and after the update the service's text is used.
  WriteFile(langDir + "zorvo-cs.lng", LanguageFile(3, "msgInfo=From the service"));
  loc.UpdateFromService(LanguageFilesUrl());
  EXPECT_EQ(loc.Localize("msgInfo"), "From the service");

  // Once the local file is version 4, the service's version 3 no longer replaces it.
  WriteFile(localDir + "zorvo-cs.lng", LanguageFile(4, "msgInfo=Newer local"));
  ASSERT_TRUE(loc.LoadAtStartup());
  loc.UpdateFromService(LanguageFilesUrl());
  EXPECT_EQ(loc.Localize("msgInfo"), "Newer local");
}

TEST(InstalledLanguageFiles, EnglishAndCzechLoadAsValid) {
  for (const char* locale : {"en_US.UTF-8", "cs_CZ.UTF-8"}) {
    ::setenv("LANG", locale, 1);
    // Reads the files installed with the program's binaries. This test has no fixture, so LANG is
    // unset by hand at the end.
    CLocalization loc(std::string(ZORVO_BIN_DIR) + "/");
    ASSERT_TRUE(loc.LoadAtStartup()) << locale;
    EXPECT_EQ(loc.Localize("msgInfo").find('?'), std::string::npos) << locale;
  }
  ::unsetenv("LANG");
}

}  // namespace
