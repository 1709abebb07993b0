// The login page against a service whose answer to the login cannot be
// worked with. A small real HTTP server on 127.0.0.1 stands in for the
// service; the session talks to it over the program's own HTTP transport.
#include <httplib.h>

#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "app/LocalizeHook.h"
#include "server/CategoryCatalogue.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "server/Partners.h"
#include "server/SessionServicesHttp.h"
#include "tests/ui/FrameFixture.h"
#include "ui/FooButton.h"
#include "ui/KorvelMessageBox.h"
#include "ui/LoginDlg.h"
#include "ui/UserDlg.h"

namespace {

// Swaps the fixture's session for one that speaks HTTP to a local server, whose login answer wraps
// whatever loginValue_ holds when the request arrives.
class LoginAnswerTest : public uitest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The answer always reports OK, so only the value's content decides the outcome; loginValue_
    // is read on each request, so each case sets it before clicking.
    server_.Post("/client14/login.php", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content("<response><result>OK</result><value>" + loginValue_ + "</value></response>",
                           "text/xml");
    });
    // Everything else the session asks after a login fails plainly.
    server_.set_error_handler([](const httplib::Request&, httplib::Response& response) {
      // Status 200 with an ERROR body gives the client a well-formed refusal for any unmatched
      // path instead of an HTTP error status.
      response.status = 200;
      response.set_content("<response><result>ERROR</result><value>unknown</value><errcode>12</errcode></response>",
                           "text/xml");
    });
    // Binding first yields the port before listening starts; the loop below waits until the server
    // thread accepts requests, so the first login cannot come too early.
    const int port = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string host = "127.0.0.1:" + std::to_string(port);
    SetWebHost(host);
    SetUploadHost(host);

    connection_ = HttpManager().CreateConnection();
    httpServices_ = std::make_unique<SessionServicesHttp>(*connection_, Categories(), Partners());
    // The base SetUp built UiApp over a session that uses the unreachable services; UiApp is
    // dropped first because it refers to that session, then both are rebuilt over HTTP.
    ui.reset();
    session = std::make_unique<CUserSession>(*httpServices_);
    session->language = 1033;
    ui = std::make_unique<UiApp>(**language, *session, commandLine);
  }

  void TearDown() override {
    // The base teardown drops the window, UiApp and session before the HTTP services and
    // connection they use; the server stops last and its thread is joined.
    FrameTest::TearDown();
    httpServices_.reset();
    connection_.reset();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string loginValue_;

 private:
  httplib::Server server_;
  std::thread thread_;
  ConnectionPtr connection_;
  std::unique_ptr<SessionServicesHttp> httpServices_;
};

TEST_F(LoginAnswerTest, AnAnswerWithoutTheAccountsIdOrNameIsExplainedAndLeavesNobodyLoggedIn) {
  const std::pair<const char*, std::string> cases[] = {
      {"no id", "<name>jana</name><lang>1033</lang><fullName>Jana</fullName>"},
      {"no name", "<userID>12</userID><lang>1033</lang>"},
      {"nothing at all", ""},
  };
  CzorvoDlg& main = OpenWindow();
  auto* login = dynamic_cast<CLoginDlg*>(main.Pages().Page(kLoginPage));
  ASSERT_NE(login, nullptr);
  // All cases share one window and login page, so each case also shows that the previous one left
  // nobody logged in.
  for (const auto& [what, value] : cases) {
    SCOPED_TRACE(what);
    loginValue_ = value;
    login->EmailEdit()->setText("jana@example.org");
    login->SetPasswordTyped("secret");
    std::string caption, text;
    uitest::OnNextModal<CKorvelMessageBox>([&](CKorvelMessageBox* box) {
      caption = box->windowTitle().toStdString();
      text = box->Text().toStdString();
      // The last button ends any question (a retry question answered "No").
      for (int i = 2; i >= 0; --i) {
        if (box->Button(i)->isVisible()) {
          box->Button(i)->click();
          return;
        }
      }
    });
    // The handler set up above answers the box while this click runs, so caption and text are
    // filled by the time the checks run.
    login->LoginButton()->click();
    EXPECT_EQ(caption, LocalizeText("loginError"));
    EXPECT_EQ(text, LocalizeText("msgLoginAnswerIncomplete"));
    EXPECT_EQ(main.Pages().CurrentName(), kLoginPage);
    EXPECT_FALSE(session->loggedIn);
    EXPECT_FALSE(main.Footer()->LogoutButton()->isVisible());
    // The account is not held by this copy any more.
    EXPECT_FALSE(session->LockAccount("jana@example.org"));
  }
}

}  // namespace
