// The installation report runs on its own thread; a program that ends gives
// up a report whose page never answers instead of leaving the thread behind.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "server/Hosts.h"
#include "tests/support/TestEnv.h"
#include "ui/StatusReport.h"

namespace {

// A loopback port that accepts connections (the kernel completes them) but
// never reads a request or answers one.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class StatusReportTest : public testsupport::IsolatedEnvTest {
 protected:
  void TearDown() override {
    ResetHosts();
    IsolatedEnvTest::TearDown();
  }
};

TEST_F(StatusReportTest, AReportWhosePageNeverAnswersEndsWhenTheProgramDoes) {
  SilentServer server;
  ASSERT_GT(server.Port(), 0);
  SetWebHost("127.0.0.1:" + std::to_string(server.Port()));
  CStatusReport report;
  report.Report(false, 0);
  ASSERT_TRUE(report.IsRunning());
  report.Finish();
  // Given up, not abandoned: the thread ended and left nothing behind.
  EXPECT_FALSE(report.IsRunning());
}

}  // namespace
