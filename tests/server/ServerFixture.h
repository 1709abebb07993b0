#pragma once
// A private environment, the HTTP library, a recording server on loopback as
// the service's hosts, and a fresh manager with one connection.
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Trace.h"
#include "server/Hosts.h"
#include "server/HttpCurl.h"
#include "server/HttpMngr.h"
#include "server/HttpStartup.h"
#include "tests/server/TestServer.h"
#include "tests/support/TestEnv.h"

namespace testsupport {

inline void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP"})
    ::unsetenv(name);
}

class ServerTest : public IsolatedEnvTest {
 protected:
  void SetUp() override {
    IsolatedEnvTest::SetUp();
    ClearProxyEnvironment();
    InitHttpLibrary();
    SetWebHost(server.Host());
    SetUploadHost(server.Host());
    SetDownloadHost(server.Host());
    manager = std::make_unique<CHttpMngr>();
    // The proxy question is settled (no proxy), so no detection request is made.
    manager->SetProxy("", "", true);
    connection = manager->CreateConnection();
  }
  void TearDown() override {
    connection.reset();
    manager.reset();
    ResetHosts();
    IsolatedEnvTest::TearDown();
  }

  CHttpCurl& Curl() { return static_cast<CHttpCurl&>(*connection); }
  static std::string Trace() { return ReadFile(TraceFilePath()); }

  RecordingServer server;
  std::unique_ptr<CHttpMngr> manager;
  ConnectionPtr connection;
};

}  // namespace testsupport
