// Authentication schemes, proxy lists, the older scrambled form, the stored
// proxy settings and where the system's proxy is read from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Settings.h"
#include "server/HttpMngr.h"
#include "server/ProxySettings.h"
#include "server/SystemProxy.h"
#include "tests/server/ServerFixture.h"

using namespace testsupport;

namespace {

TEST(ProxySettings, AuthSchemeFromProxyAuthenticate) {
  struct Case {
    const char* text;
    bool found;
    int mask;
  };
  const std::vector<Case> cases = {
      {"Basic realm=\"tinyproxy\"", true, 1},
      {"NTLM, Basic realm=\"corp\"", true, 1},  // Basic is looked for first
      {"Negotiate, NTLM", true, 8},
      {"Digest realm=\"x\", nonce=\"1\"", true, 2},
      {"DIGEST", true, 2},
      {"Negotiate", false, -5},
      {"", false, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int mask = -5;
    EXPECT_EQ(ParseAuthScheme(c.text, mask), c.found);
    EXPECT_EQ(mask, c.mask);
  }
}

TEST(ProxySettings, HttpProxyFromAList) {
  EXPECT_EQ(HttpProxyFromList("http=a:8080;https=b:8443"), "a:8080");
  EXPECT_EQ(HttpProxyFromList("https=b:8443;http=a:8080"), "a:8080");
  EXPECT_EQ(HttpProxyFromList("http=a:8080 ftp=c:21"), "a:8080");
  EXPECT_EQ(HttpProxyFromList("plain:3128"), "plain:3128");
}

TEST(ProxySettings, ScrambledForm) {
  const std::string key = "ZorvoNetPrxy";
  const std::string text = "proxyuser:Secret password 123";
  std::string hex = ScrambleHex(text, key);
  EXPECT_EQ(hex.size(), 2 * text.size());
  EXPECT_TRUE(IsScrambledHexForm(hex));
  // Bytes 0 and 12 stay as they are; the others do not show.
  EXPECT_EQ(hex.substr(0, 2), "70");   // 'p'
  EXPECT_EQ(hex.substr(24, 2), "63");  // 'c'
  EXPECT_EQ(hex.find("736563726574"), std::string::npos);
  EXPECT_EQ(UnscrambleHex(hex, key), text);
  // The operation is its own inverse on the bytes.
  std::string bytes = UnscrambleHex(ScrambleHex("ab", key), key);
  EXPECT_EQ(bytes, "ab");
  EXPECT_FALSE(IsScrambledHexForm("user:pass"));
  EXPECT_FALSE(IsScrambledHexForm("zsec1:00ff"));
  EXPECT_FALSE(IsScrambledHexForm("abc"));
}

class StoredProxyTest : public IsolatedEnvTest {
 protected:
  CHttpMngr manager;
};

TEST_F(StoredProxyTest, EmptyProxyMeansNothingStored) {
  std::string proxy = "keep", credentials = "keep:me";
  int mask = 42;
  EXPECT_FALSE(manager.LoadProxySettings(proxy, credentials, mask));
  EXPECT_EQ(proxy, "keep");
  EXPECT_EQ(credentials, "keep:me");
  EXPECT_EQ(mask, 42);
}

TEST_F(StoredProxyTest, CredentialsComeBackButAreNeverStoredReadable) {
  ASSERT_TRUE(manager.SaveProxySettings("gate:3128", "eva:Tajne-Heslo", 1));
  std::string proxy, credentials;
  int mask = -17;
  ASSERT_TRUE(manager.LoadProxySettings(proxy, credentials, mask));
  EXPECT_EQ(proxy, "gate:3128");
  EXPECT_EQ(credentials, "eva:Tajne-Heslo");
  EXPECT_EQ(mask, 1);
  std::string file = ReadFile(SettingsFilePath());
  EXPECT_EQ(file.find("Tajne-Heslo"), std::string::npos) << file;
  EXPECT_EQ(ReadSetting("setup", "proxyauth"), "1");
}

TEST_F(StoredProxyTest, OlderScrambledCredentialsAreReadAndProtected) {
  WriteSetting("setup", "proxy", "gate:3128");
  WriteSetting("setup", "proxyuser", ScrambleHex("eva:Old-Secret", ProxyScrambleKey()));
  std::string proxy, credentials;
  int mask = -17;
  ASSERT_TRUE(manager.LoadProxySettings(proxy, credentials, mask));
  EXPECT_EQ(credentials, "eva:Old-Secret");
  EXPECT_EQ(mask, -17);  // no "proxyauth": unchanged
  std::string stored = ReadSetting("setup", "proxyuser");
  EXPECT_FALSE(IsScrambledHexForm(stored));
  EXPECT_EQ(ReadProtectedSetting("setup", "proxyuser"), "eva:Old-Secret");
}

TEST_F(StoredProxyTest, ScrambleKeyCanComeFromTheSettings) {
  EXPECT_EQ(ProxyScrambleKey(), "ZorvoNetPrxy");
  WriteSetting("setup", "proxykey", "AbcdefGhijkl");
  EXPECT_EQ(ProxyScrambleKey(), "AbcdefGhijkl");
  WriteSetting("setup", "proxykey", "short");
  EXPECT_EQ(ProxyScrambleKey(), "ZorvoNetPrxy");
}

TEST(SystemProxySettings, ProxyAddresses) {
  struct Case {
    const char* url;
    bool ok;
    const char* proxy;
    const char* credentials;
  };
  const std::vector<Case> cases = {
      {"http://proxy.local:3128/", true, "proxy.local:3128", ""},
      {"proxy.local:3128", true, "proxy.local:3128", ""},
      {"http://eva:p%40ss%3Aw@gate:8080", true, "gate:8080", "eva:p@ss:w"},
      {"socks5h://gate:1080", true, "socks5h://gate:1080", ""},
      {"http://", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string proxy, credentials;
    EXPECT_EQ(ParseProxyUrl(c.url, proxy, credentials), c.ok);
    if (c.ok) {
      EXPECT_EQ(proxy, c.proxy);
      EXPECT_EQ(credentials, c.credentials);
    }
  }
}

TEST(SystemProxySettings, NoProxyList) {
  EXPECT_TRUE(HostBypassesProxy("localhost", "localhost,127.0.0.1"));
  EXPECT_TRUE(HostBypassesProxy("api.example.org", ".example.org"));
  EXPECT_TRUE(HostBypassesProxy("api.example.org", "example.org"));
  EXPECT_FALSE(HostBypassesProxy("badexample.org", "example.org"));
  EXPECT_TRUE(HostBypassesProxy("anything", "*"));
  EXPECT_TRUE(HostBypassesProxy("127.0.0.1", "10.0.0.1, 127.0.0.1:8080"));
  EXPECT_FALSE(HostBypassesProxy("example.org", ""));
}

class SystemProxyTest : public IsolatedEnvTest {
 protected:
  void SetUp() override {
    IsolatedEnvTest::SetUp();
    ClearProxyEnvironment();
  }
  void TearDown() override {
    ClearProxyEnvironment();
    IsolatedEnvTest::TearDown();
  }
};

TEST_F(SystemProxyTest, EnvironmentComesFirstAndHonoursNoProxy) {
  ::setenv("http_proxy", "http://eva:pw@gate:3128", 1);
  ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  WriteFile(home / "config/kioslaverc", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://kde:8080\n");
  SystemProxy found = FindSystemProxy("example.org:80");
  EXPECT_EQ(found.proxy, "gate:3128");
  EXPECT_EQ(found.credentials, "eva:pw");
  EXPECT_EQ(found.source, "http_proxy");

  ::setenv("no_proxy", "example.org", 1);
  EXPECT_EQ(FindSystemProxy("example.org:80").proxy, "");
}

TEST_F(SystemProxyTest, KdeSettings) {
  ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  WriteFile(home / "config/kioslaverc",
            "[Other]\nProxyType=0\n[Proxy Settings]\nProxyType=1\nhttpProxy=http://kde.local 8080\n"
            "NoProxyFor=internal.org\n");
  SystemProxy found = FindSystemProxy("example.org");
  EXPECT_EQ(found.proxy, "kde.local:8080");
  EXPECT_EQ(found.source, "KDE settings");
  EXPECT_EQ(FindSystemProxy("a.internal.org").proxy, "");

  WriteFile(home / "config/kioslaverc", "[Proxy Settings]\nProxyType=0\nhttpProxy=http://kde.local:8080\n");
  EXPECT_EQ(FindSystemProxy("example.org").proxy, "");
}

}  // namespace
