// Hosts, the addresses built on them, and the connection settings file.
#include <gtest/gtest.h>

#include "app/Files.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "server/HttpStartup.h"
#include "tests/support/TestEnv.h"

using namespace testsupport;

namespace {

class HostsTest : public IsolatedEnvTest {
 protected:
  void SetUp() override {
    IsolatedEnvTest::SetUp();
    ResetHosts();
  }
  void TearDown() override {
    ResetHosts();
    HttpManager().SetProxy("", "", false);
    IsolatedEnvTest::TearDown();
  }
};

TEST_F(HostsTest, DefaultsPointAtTheBundledService) {
  EXPECT_EQ(WebHost(), "localhost:47080/");
  EXPECT_EQ(UploadHost(), "localhost:47080/");
  EXPECT_EQ(DownloadHost(), "localhost:47080/");
  EXPECT_EQ(ProxyDetectionHostName(), "localhost:47080");
}

TEST_F(HostsTest, AddressesBuiltOnTheHosts) {
  SetWebHost("www.example.org");
  SetUploadHost("up.example.org");
  SetDownloadHost("dl.example.org");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {WebBaseUrl(), "http://www.example.org/"},
      {UploadBaseUrl(), "http://up.example.org/"},
      {DownloadBaseUrl(), "http://dl.example.org/"},
      {ClientFolderUrl(), "http://up.example.org/client14/"},
      {ApiUrl("upload.php"), "http://up.example.org/client14/upload.php"},
      {ConnectionTestUrl(), "http://up.example.org/test_connection/client.php"},
      {ConnectionTestUrlWithClient("zorvo pruvodce", "1.59.52.267"),
       "http://up.example.org/test_connection/client.php?clientName=zorvo%20pruvodce&clientVersion=1.59.52.267"},
      {MessagesUrl(), "http://up.example.org/client14/messages.php"},
      {LanguageFilesUrl(), "http://up.example.org/client14/lang/"},
      {PartnerLogoUrl(15), "http://www.example.org/partners/logos/15.jpg"},
      {UpdateFolderUrl(), "http://www.example.org/stahnout/update/"},
      {UpdateListUrl(), "http://www.example.org/stahnout/update/files.dat"},
      {VideoParamsUrl(), "http://www.example.org/stahnout/update/photovideoparams.xml"},
      {FailedUpdatePageUrl(), "http://www.example.org/stahnout/?aktualizace=error"},
      {SignInPageUrl(), "http://www.example.org/prihlasit"},
      {LoginByTicketUrl("t k", "http://x/?a=1"),
       "http://www.example.org/prihlasit?act=LoginByTicket&ticket=t%20k&oldURL=http%3A%2F%2Fx%2F%3Fa%3D1"},
      {PasswordRecoveryUrl(), "http://www.example.org/heslo/"},
      {AccountSettingsUrl(), "http://www.example.org/nastaveni/"},
      {SocialAuthorizeUrl(), "http://www.example.org/nastaveni/?act=FacebookAuthorize"},
      {TermsUrl(), "http://www.example.org/pravidla/"},
      // The first "www." goes, so the user name stands right before the rest of the host.
      {UserPageUrl("jana"), "http://jana.example.org/"},
      {AlbumPageUrl("jana", "trip"), "http://jana.example.org/trip/"},
      {CategoryPageUrl(12), "http://alba.example.org/?category=12"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);

  SetWebHost("localhost:47080");
  EXPECT_EQ(UserPageUrl("jana"), "http://jana.localhost:47080/");
  EXPECT_EQ(PartnerLogoLocalPath("jana", 15), GetUserDir("jana") + "15.jpg");
}

struct IniCase {
  const char* name;
  const char* text;
  const char* webHost;
  const char* uploadHost;
  const char* proxy;
};

TEST_F(HostsTest, SettingsFileChangesHostsAndProxy) {
  const std::vector<IniCase> cases = {
      {"proxy with port", "ProxyHost=proxy\r\nProxyPort=3128\r\n", "localhost:47080/", "localhost:47080/",
       "proxy:3128"},
      {"host behind two slashes", "ProxyHost=//proxy\nProxyPort=3128\n", "localhost:47080/", "localhost:47080/", ""},
      {"only the upload domain", "UploadDomain=up.example.org\n", "localhost:47080/", "up.example.org/", ""},
      {"domain wins for uploads", "UploadDomain=up.example.org\rDomain=example.org\r", "example.org/",
       "example.org/", ""},
      {"comments, unknown and odd lines", "// Domain=x\n=novalue\ndomain=lower\nDomain=a.org // note\nNoise\n",
       "a.org /", "a.org /", ""},
  };
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetHosts();
    HttpManager().SetProxy("", "", false);
    std::string dir = home.path() + "program/";
    CreateFolder(dir);
    WriteFile(dir + "zorvo_proxy_setting.ini", c.text);
    ApplyConnectionSettingsFile(dir);
    EXPECT_EQ(WebHost(), c.webHost);
    EXPECT_EQ(UploadHost(), c.uploadHost);
    EXPECT_EQ(HttpManager().Proxy().proxy, c.proxy);
  }
}

TEST_F(HostsTest, SettingsFileGivesProxyUserAndClient) {
  std::string dir = home.path();
  WriteFile(dir + "zorvo_proxy_setting.ini",
            "ProxyHost=gate\nProxyPort=8080\nProxyUserName=eva\nProxyPassword=pa=ss/word\n");
  ProxyIniSettings read = ApplyConnectionSettingsFile(dir);
  EXPECT_EQ(read.proxyPassword, "pa=ss");  // everything from "/" on is a comment
  ProxySnapshot proxy = HttpManager().Proxy();
  EXPECT_EQ(proxy.proxy, "gate:8080");
  EXPECT_EQ(proxy.credentials, "eva:pa=ss");
  EXPECT_FALSE(proxy.known);
  EXPECT_EQ(HttpManager().UserAgent(), "zorvo pruvodce, version 1.59.52.267, build 267");
}

TEST_F(HostsTest, MissingSettingsFileChangesNothing) {
  bool hasHost = true;
  ProxyIniSettings read = ReadProxyIni(home / "none.ini", &hasHost);
  EXPECT_FALSE(hasHost);
  EXPECT_TRUE(read.domain.empty() && read.proxyHost.empty());
  ApplyConnectionSettingsFile(home / "nowhere/");
  EXPECT_EQ(WebHost(), "localhost:47080/");
}

}  // namespace
