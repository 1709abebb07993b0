// The calls start-up makes: the connection test, its failure text, and the
// service's start-up message.
#include <gtest/gtest.h>

#include "app/LocalizeHook.h"
#include "tests/server/ServerFixture.h"

using namespace testsupport;

namespace {

// Clears the localizer in TearDown so a translation set by one test cannot change texts compared
// by later tests.
class StartupTest : public ServerTest {
 protected:
  void TearDown() override {
    SetLocalizer(nullptr);
    ServerTest::TearDown();
  }
};

TEST_F(StartupTest, ConnectionTestPassesOnlyOnTheServicesAnswer) {
  // Passes only on an OK answer with this value. The request goes to the upload host with the
  // client name and version as a percent-encoded query.
  server.SetHandler([](const ReceivedRequest&) { return Reply::Ok("ZorvoNet"); });
  ConnectionTestResult ok = RunConnectionTest(*connection);
  EXPECT_TRUE(ok.passed) << ok.errorText;
  ReceivedRequest req = server.Last();
  EXPECT_EQ(req.path, "/test_connection/client.php");
  EXPECT_EQ(req.query, "clientName=zorvo%20pruvodce&clientVersion=1.59.52.267");

  // An XML answer without the expected result fails and keeps the body, so the failure text can
  // show it.
  server.SetHandler([](const ReceivedRequest&) { return Reply::Xml("<html>captive portal</html>"); });
  ConnectionTestResult portal = RunConnectionTest(*connection);
  EXPECT_FALSE(portal.passed);
  EXPECT_FALSE(portal.errorText.empty());
  EXPECT_EQ(portal.body, "<html>captive portal</html>");

  // Nothing listens on a port from FreePort, so the transport fails and the error starts with
  // "GetUrlToString: ".
  SetUploadHost("127.0.0.1:" + std::to_string(FreePort()));
  ConnectionTestResult down = RunConnectionTest(*connection);
  EXPECT_FALSE(down.passed);
  EXPECT_EQ(down.errorText.rfind("GetUrlToString: ", 0), 0u) << down.errorText;
}

TEST_F(StartupTest, FailureTextNamesHostErrorAndProgram) {
  // The pattern's three %s take host, the translated "msgError" label and the error text. %%
  // becomes one percent sign, and the empty %d and %s leave the two spaces before the program line
  // appended after a blank line.
  SetLocalizer([](const std::string& key) -> std::string {
    if (key == "msgHttpError") return "Cannot reach %s (%s: %s). 100%% sure. %d %s";
    if (key == "msgError") return "Error";
    return "?" + key + "?";
  });
  SetUploadHost("up.example.org");
  ConnectionTestResult result;
  result.errorText = "timeout";
  result.body = "<body/>";
  // Conversions beyond the three arguments give nothing, like every translated text.
  EXPECT_EQ(ConnectionTestFailureText(result, false, "ignored"),
            "Cannot reach up.example.org (Error: timeout). 100% sure.  \n\nProgram zorvo pruvodce, ver. 1.59.52.267");
  // With the trace flag set, the body and the given trace text each follow a line of five stars
  // between blank lines; without it the trace argument is ignored.
  std::string withTrace = ConnectionTestFailureText(result, true, "trace lines");
  EXPECT_NE(withTrace.find("\n\n*****\n\n<body/>\n\n*****\n\n"), std::string::npos);
  EXPECT_NE(withTrace.find("\n\n*****\n\ntrace lines"), std::string::npos);
}

TEST_F(StartupTest, StartupMessage) {
  struct Case {
    const char* body;
    bool show;
    bool isError;
  };
  // A message is shown only when its value is non-empty. An error flag on an empty value shows
  // nothing and is not reported as an error.
  const std::vector<Case> cases = {
      {"<result>OK</result><value>Maintenance tonight</value>", true, false},
      {"<result>OK</result><value>Version no longer supported</value><error>true</error>", true, true},
      {"<result>OK</result><value></value><error>true</error>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    server.SetHandler([&](const ReceivedRequest&) { return Reply::Xml(c.body); });
    StartupMessage message = FetchStartupMessage(*connection);
    EXPECT_EQ(server.Last().path, "/client14/messages.php");
    EXPECT_EQ(message.show, c.show);
    EXPECT_EQ(message.isError, c.isError);
  }
}

TEST_F(StartupTest, StartupConnectionIsProgramWide) {
  // Repeated creation returns the same program-wide connection, marked in use and tied to
  // HttpManager(). After DestroyStartupConnection the accessor gives null.
  CHttpConnect& c = CreateStartupConnection();
  EXPECT_EQ(StartupConnection(), &c);
  EXPECT_EQ(&CreateStartupConnection(), &c);
  EXPECT_TRUE(c.InUse());
  EXPECT_EQ(c.Manager(), &HttpManager());
  DestroyStartupConnection();
  EXPECT_EQ(StartupConnection(), nullptr);
}

}  // namespace
