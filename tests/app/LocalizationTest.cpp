// The language table: file format, start-up load, the service's newer copy,
// language switching and counted words.
#include <gtest/gtest.h>

#include "app/Localization.h"
#include "app/LocalizeHook.h"
#include "tests/support/TestEnv.h"

namespace {

using testsupport::WriteFile;

// A minimal valid file: a comment line, a positive versionID, the body, and the end marker.
std::string LanguageFile(int version, const std::string& body) {
  return "// test file\nversionID=" + std::to_string(version) + "\n" + body + "\n<**EndLangFile**>\n";
}

class LocalizationTest : public testsupport::IsolatedEnvTest {
 protected:
  // LANG makes Czech the session language. LC_ALL and LC_MESSAGES are unset because either would
  // take precedence over LANG. The fetcher is replaced so downloads never reach the network: each
  // requested address is recorded and answered from the remote map, or fails with "404".
  void SetUp() override {
    IsolatedEnvTest::SetUp();
    ::setenv("LANG", "cs_CZ.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    loc.SetFetcher([this](const std::string& address) {
      remoteAsked.push_back(address);
      auto it = remote.find(address);
      return it == remote.end() ? CommandResult::Failure("404") : CommandResult::Success(it->second);
    });
  }
  CLocalization loc {home.path()};
  std::map<std::string, std::string> remote;
  std::vector<std::string> remoteAsked;
  const std::string folder = "http://h/client14/lang/";
};

// The parsed version is returned. A value stops at '/', and spaces around keys and values are
// kept. A later duplicate wins, and lines after the end marker are still read. Lines with no '='
// or with an empty key are skipped.
TEST(LanguageFormat, ParsingRules) {
  TextMap map;
  std::string text =
      "versionID=3\r\nmsgA=yes/no\r=abc\nabc\n key = v \n\nmsgA2=first\nmsgA2=second\n<**EndLangFile**>\nafter=1";
  EXPECT_EQ(CLocalization::ParseLanguageText(text, map), 3);
  EXPECT_EQ(map["msgA"], "yes");
  EXPECT_EQ(map[" key "], " v ");
  EXPECT_EQ(map["msgA2"], "second");
  EXPECT_EQ(map["after"], "1");
  EXPECT_EQ(map.count("abc"), 0u);
  EXPECT_EQ(map.count(""), 0u);

  const std::vector<std::string> invalid = {
      "versionID=3\nmsgA=x\n",                   // no end marker
      "<**EndLangFile**>versionID=3\nmsgA=x\n",  // marker at the very first character
      "msgA=x\n<**EndLangFile**>",               // no versionID
      "versionID=0\n<**EndLangFile**>",
      "versionID=abc\n<**EndLangFile**>",
  };
  // Each invalid text makes the parser return 0.
  for (const std::string& bad : invalid) EXPECT_EQ(CLocalization::ParseLanguageText(bad, map), 0) << bad;
}

// The Czech file wins over the English one because of LANG, and a missing key comes back as
// "?nothing?".
TEST_F(LocalizationTest, StartupLoadsTheSessionLanguageOrEnglish) {
  WriteFile(home / "zorvo-cs.lng", LanguageFile(2, "msgInfo=Informace"));
  WriteFile(home / "zorvo-en-us.lng", LanguageFile(5, "msgInfo=Information"));
  ASSERT_TRUE(loc.LoadAtStartup());
  EXPECT_EQ(loc.Localize("msgInfo"), "Informace");
  EXPECT_EQ(loc.LocalVersion(), 2);
  EXPECT_EQ(loc.Localize("nothing"), "?nothing?");

  // A language with no file of its own falls back to the English file.
  loc.SetLanguageSource([] { return 1036; });  // no file for this language
  EXPECT_EQ(loc.CurrentFileName(), "zorvo-en-us.lng");
  ASSERT_TRUE(loc.LoadAtStartup());
  EXPECT_EQ(loc.Localize("msgInfo"), "Information");

  // A file without the end marker is rejected, so English is loaded instead.
  WriteFile(home / "zorvo-sk.lng", "versionID=1\nmsgInfo=broken, no marker\n");
  loc.SetLanguageSource([] { return 1051; });
  ASSERT_TRUE(loc.LoadAtStartup());
  EXPECT_EQ(loc.Localize("msgInfo"), "Information");
}

TEST_F(LocalizationTest, StartupFailsWithoutAnyValidFile) {
  EXPECT_FALSE(loc.LoadAtStartup());
  EXPECT_FALSE(loc.Loaded());
}

// Equal versions (12 and 12) let the service's copy replace the local texts; a newer local file
// (13) keeps its own.
TEST_F(LocalizationTest, ServiceCopyWinsWhenAtLeastAsNew) {
  WriteFile(home / "zorvo-cs.lng", LanguageFile(12, "msgInfo=local"));
  ASSERT_TRUE(loc.LoadAtStartup());
  remote[folder + "zorvo-cs.lng"] = LanguageFile(12, "msgInfo=remote");
  loc.UpdateFromService(folder);
  EXPECT_EQ(loc.Localize("msgInfo"), "remote");

  WriteFile(home / "zorvo-cs.lng", LanguageFile(13, "msgInfo=local"));
  ASSERT_TRUE(loc.LoadAtStartup());
  loc.UpdateFromService(folder);
  EXPECT_EQ(loc.Localize("msgInfo"), "local");

  // Broken or missing on the service: the English copy is tried, then the local texts stay.
  remote[folder + "zorvo-cs.lng"] = "<html>404</html>";
  loc.UpdateFromService(folder);
  EXPECT_EQ(loc.Localize("msgInfo"), "local");
  EXPECT_EQ(remoteAsked.back(), folder + "zorvo-en-us.lng");
}

TEST_F(LocalizationTest, SwitchingLanguageTriesChosenThenLocaleThenEnglish) {
  WriteFile(home / "zorvo-en-us.lng", LanguageFile(1, "msgInfo=Information"));
  remote[folder + "zorvo-cs.lng"] = LanguageFile(1, "msgInfo=Informace");
  // With no German file anywhere, the Czech file for the locale is fetched from the service.
  EXPECT_TRUE(loc.SwitchLanguage(folder, 1031));  // no German anywhere: the locale's Czech
  EXPECT_EQ(loc.Localize("msgInfo"), "Informace");
  remote.clear();
  // Once the remote copies are cleared, the local English file is what remains.
  EXPECT_TRUE(loc.SwitchLanguage(folder, 1029));
  EXPECT_EQ(loc.Localize("msgInfo"), "Information");
  ::unlink((home / "zorvo-en-us.lng").c_str());
  // With the English file deleted as well, the switch fails.
  EXPECT_FALSE(loc.SwitchLanguage(folder, 1029));
  EXPECT_EQ(loc.Localize("msgInfo"), "Information") << "a failed switch keeps the active texts";
}

// Singular, accusative singular (the "1o" key, chosen by the flag), 2–4 and other counts each use
// their own key. Zero and negative counts are left out, and the two parts are joined with the
// "And" text.
TEST_F(LocalizationTest, CountTextAndHook) {
  WriteFile(home / "zorvo-cs.lng",
            LanguageFile(1, "PhotoCountTool1=fotka\nPhotoCountTool1o=fotku\nPhotoCountTool2=fotky\n"
                            "PhotoCountTool=fotek\nVideoCountTool1=video\nVideoCountTool2=videa\n"
                            "VideoCountTool=videí\nAnd=a\nmsgBuild=verze"));
  ASSERT_TRUE(loc.LoadAtStartup());
  struct Case {
    int photos, videos;
    bool one;
    std::string text;
  };
  for (const Case& c : std::vector<Case> {{0, 0, false, ""},
                                          {1, 0, false, "1 fotka"},
                                          {1, 0, true, "1 fotku"},
                                          {4, 0, false, "4 fotky"},
                                          {5, 2, false, "5 fotek a 2 videa"},
                                          {0, 7, false, "7 videí"},
                                          {-1, 1, false, "1 video"}})
    EXPECT_EQ(loc.CountText(c.photos, c.videos, c.one), c.text);
  // Install makes this table answer LocalizeText. Clearing the localizer again keeps the global
  // from pointing at loc after the test ends.
  loc.Install();
  EXPECT_EQ(LocalizeText("msgBuild"), "verze");
  SetLocalizer(nullptr);
  EXPECT_EQ(loc.LanguageName(1029), "čeština");
  EXPECT_EQ(loc.LanguageCode(1058), "uk");
  EXPECT_EQ(loc.LanguageCode(1036), "");
}

}  // namespace
