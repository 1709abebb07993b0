// Requests through a real tinyproxy: a proxy from the settings file, one found
// in the environment, and the passes that answer its demand for credentials
// (stored settings, detection, offered methods, the prompt).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/Settings.h"
#include "server/ProxySettings.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/TinyProxy.h"

using namespace testsupport;

namespace {

class ScriptedPrompt : public ProxyCredentialsPrompt {
 public:
  ScriptedPrompt(std::string user, std::string password, bool confirm = true)
      : user_(std::move(user)), password_(std::move(password)), confirm_(confirm) {}
  bool AskProxyCredentials(const ProxyPromptTexts& texts, std::string& user, std::string& password) override {
    ++calls;
    captionKey = texts.captionKey;
    if (!confirm_) return false;
    user = user_;
    password = password_;
    return true;
  }
  int calls = 0;
  std::string captionKey;

 private:
  std::string user_, password_;
  bool confirm_;
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

class ProxyTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (!TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    // Only traffic through the proxy gets out, as behind a company firewall.
    server.SetHandler([](const ReceivedRequest& r) {
      if (r.Header("Via").find("tinyproxy") == std::string::npos)
        return Reply {403, "text/html", "direct connections are blocked"};
      return r.path.find("test_connection") != std::string::npos ? Reply::Ok("ZorvoNet") : Reply::Ok("settings");
    });
    // A new run: nothing is known about the proxy yet.
    connection.reset();
    manager = std::make_unique<CHttpMngr>();
  }
  void TearDown() override {
    ClearProxyEnvironment();
    ServerTest::TearDown();
  }

  CommandResult Request(CHttpMngr& m) {
    ConnectionPtr c = m.CreateConnection();
    return c->GetSetting("jana", "digest");
  }
  size_t ThroughProxy() {
    size_t n = 0;
    for (const ReceivedRequest& r : server.Requests()) n += r.Header("Via").find("tinyproxy") != std::string::npos;
    return n;
  }
};

TEST_F(ProxyTest, ProxyFromTheSettingsFileCarriesRequests) {
  TinyProxy proxy(home.path());
  ASSERT_TRUE(proxy.Running());
  manager->SetProxy("127.0.0.1", std::to_string(proxy.Port()), false);
  CommandResult r = Request(*manager);
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_EQ(r.value, "settings");
  EXPECT_EQ(server.Count(), 1u);
  EXPECT_EQ(ThroughProxy(), 1u);
}

TEST_F(ProxyTest, CredentialsFromTheSettingsFileAnswerBasicAuth) {
  TinyProxy proxy(home.path(), "eva", "s3cret-pw");
  ASSERT_TRUE(proxy.Running());
  manager->SetProxy("127.0.0.1", std::to_string(proxy.Port()), false);
  manager->SetProxyUser("eva", "s3cret-pw", false);
  CommandResult r = Request(*manager);
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  std::string trace = Trace();
  EXPECT_NE(trace.find("ApplyProxySettings: proxy " + proxy.Address() + ", eva, auth FFFFFFEF"), std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("s3cret-pw"), std::string::npos);
}

TEST_F(ProxyTest, DemandForCredentialsIsAnsweredByThePromptAndRemembered) {
  TinyProxy proxy(home.path(), "eva", "s3cret-pw");
  ASSERT_TRUE(proxy.Running());
  ::setenv("http_proxy", ("http://" + proxy.Address()).c_str(), 1);
  ScriptedPrompt prompt("eva", "s3cret-pw");
  manager->SetCredentialsPrompt(&prompt);

  CommandResult r = Request(*manager);
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_EQ(prompt.calls, 1);
  EXPECT_EQ(prompt.captionKey, "msgProxyAuthenticationCaption");
  EXPECT_EQ(server.Count(), 1u);  // nothing got past the proxy before the credentials
  std::string trace = Trace();
  // Nothing stored: pass 0 falls through to the detection in the same attempt.
  EXPECT_NE(trace.find("Go: pass 0, proxy " + proxy.Address() + ", user no user, auth 00000001"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Proxy authentication required... "), std::string::npos);
  EXPECT_EQ(trace.find("Go: pass 1,"), std::string::npos);
  EXPECT_NE(trace.find("Go: pass 2,"), std::string::npos);
  EXPECT_NE(trace.find("Go: pass 3,"), std::string::npos);
  EXPECT_NE(trace.find("QueryProxySettings: required auth 00000001, as detected from (Basic realm=\"Tinyproxy\")"),
            std::string::npos);
  EXPECT_EQ(trace.find("s3cret-pw"), std::string::npos);

  // Stored protected for the next run.
  EXPECT_EQ(ReadSetting("setup", "proxy"), proxy.Address());
  EXPECT_EQ(ReadSetting("setup", "proxyauth"), "1");
  EXPECT_EQ(ReadSetting("setup", "proxyuser").find("s3cret-pw"), std::string::npos);
  EXPECT_EQ(ReadFile(SettingsFilePath()).find("s3cret-pw"), std::string::npos);
  EXPECT_EQ(ReadProtectedSetting("setup", "proxyuser"), "eva:s3cret-pw");

  // The rest of this run uses them at once.
  EXPECT_TRUE(Request(*manager).Succeeded());
  EXPECT_EQ(prompt.calls, 1);
  EXPECT_EQ(Occurrences(Trace(), "Go: pass 0,"), 1u);

  // The next run finds them in its first pass, without asking.
  CHttpMngr nextRun;
  ScriptedPrompt notAsked("x", "y");
  nextRun.SetCredentialsPrompt(&notAsked);
  CommandResult again = Request(nextRun);
  ASSERT_TRUE(again.Succeeded()) << again.errorText;
  EXPECT_EQ(notAsked.calls, 0);
  EXPECT_EQ(ThroughProxy(), 3u);
}

// The prompt is only called by one thread at a time.
class CountingPrompt : public ProxyCredentialsPrompt {
 public:
  bool AskProxyCredentials(const ProxyPromptTexts&, std::string& user, std::string& password) override {
    EXPECT_EQ(++inside, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    user = "eva";
    password = "s3cret-pw";
    --inside;
    return true;
  }
  std::atomic<int> inside {0};
};

TEST_F(ProxyTest, SeveralThreadsMeetTheDemandAtOnce) {
  TinyProxy proxy(home.path(), "eva", "s3cret-pw");
  ASSERT_TRUE(proxy.Running());
  manager->SetProxy("127.0.0.1", std::to_string(proxy.Port()), false);
  CountingPrompt prompt;
  manager->SetCredentialsPrompt(&prompt);
  std::atomic<int> succeeded {0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] { succeeded += Request(*manager).Succeeded(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), 4);
  EXPECT_EQ(ReadProtectedSetting("setup", "proxyuser"), "eva:s3cret-pw");
}

// A prompt that holds its first question open until released.
class HeldPrompt : public ProxyCredentialsPrompt {
 public:
  explicit HeldPrompt(bool confirm = true) : confirm_(confirm) {}
  bool AskProxyCredentials(const ProxyPromptTexts&, std::string& user, std::string& password) override {
    ++calls;
    entered = true;
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!confirm_) return false;
    user = "eva";
    password = "s3cret-pw";
    return true;
  }
  std::atomic<int> calls {0};
  std::atomic<bool> entered {false};
  std::atomic<bool> released {false};

 private:
  bool confirm_;
};

TEST(ProxyPrompt, PromptTakenAwayIsNotCalledByThreadsStillWaiting) {
  CHttpMngr manager;
  HeldPrompt prompt;
  manager.SetCredentialsPrompt(&prompt);
  std::string user, password;
  std::thread first([&] { EXPECT_TRUE(manager.AskProxyCredentials(user, password)); });
  while (!prompt.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> secondAnswered {true};
  std::thread second([&] {
    std::string u, p;
    secondAnswered = manager.AskProxyCredentials(u, p);
  });
  // Give the second thread the time to queue up behind the open question.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  manager.SetCredentialsPrompt(nullptr);
  prompt.released = true;
  first.join();
  second.join();
  EXPECT_FALSE(secondAnswered.load());
  EXPECT_EQ(prompt.calls.load(), 1);
}

TEST(ProxyPrompt, ThreadsWaitingOnTheQuestionShareItsAnswer) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    CHttpMngr manager;
    HeldPrompt prompt(confirm);
    manager.SetCredentialsPrompt(&prompt);
    std::vector<std::thread> threads;
    std::atomic<int> answered {0};
    auto ask = [&] {
      std::string user, password;
      if (manager.AskProxyCredentials(user, password) && user == "eva" && password == "s3cret-pw") ++answered;
    };
    threads.emplace_back(ask);
    while (!prompt.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int t = 0; t < 3; ++t) threads.emplace_back(ask);
    // Give the other threads the time to queue up behind the open question.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    prompt.released = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(prompt.calls.load(), 1);
    EXPECT_EQ(answered.load(), confirm ? 4 : 0);

    // A later demand asks again.
    std::string user, password;
    EXPECT_EQ(manager.AskProxyCredentials(user, password), confirm);
    EXPECT_EQ(prompt.calls.load(), 2);
  }
}

TEST_F(ProxyTest, RefusedCredentialsAreNotStored) {
  TinyProxy proxy(home.path(), "eva", "s3cret-pw");
  ASSERT_TRUE(proxy.Running());
  manager->SetProxy("127.0.0.1", std::to_string(proxy.Port()), false);
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "wrong password" : "cancelled");
    ScriptedPrompt prompt("eva", "wrong", confirm);
    manager->SetCredentialsPrompt(&prompt);
    CommandResult r = Request(*manager);
    EXPECT_FALSE(r.Succeeded());
    // tinyproxy answers wrong credentials with 401, missing ones with 407.
    if (confirm) {
      EXPECT_EQ(r.errorText.rfind("GetSetting: ", 0), 0u) << r.errorText;
    } else {
      EXPECT_EQ(r.errorText, "GetSetting: the proxy server asks for a valid user name and password (HTTP 407)");
    }
    EXPECT_EQ(prompt.calls, 1);
    EXPECT_EQ(ReadSetting("setup", "proxy"), "");
    EXPECT_EQ(ReadSetting("setup", "proxyuser"), "");
  }
  manager->SetCredentialsPrompt(nullptr);
  EXPECT_EQ(ThroughProxy(), 0u);
}

// A request without a body (the start-up connection test) gets tinyproxy's
// clean 401 for a wrong password: those credentials must not be kept.
TEST_F(ProxyTest, CredentialsRefusedWithAnAnswerAreNotStored) {
  TinyProxy proxy(home.path(), "eva", "s3cret-pw");
  ASSERT_TRUE(proxy.Running());
  manager->SetProxy("127.0.0.1", std::to_string(proxy.Port()), false);
  ScriptedPrompt prompt("eva", "wrong");
  manager->SetCredentialsPrompt(&prompt);
  ConnectionPtr c = manager->CreateConnection();
  CommandResult r = c->GetUrlToString("http://" + server.Host() + "/page.php");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(prompt.calls, 1);
  EXPECT_EQ(ReadSetting("setup", "proxy"), "");
  EXPECT_EQ(ReadSetting("setup", "proxyuser"), "");
  EXPECT_TRUE(manager->Proxy().credentials.empty());
  manager->SetCredentialsPrompt(nullptr);
}

TEST_F(ProxyTest, OlderScrambledStoredCredentialsAreUsed) {
  TinyProxy proxy(home.path(), "eva", "s3cret-pw");
  ASSERT_TRUE(proxy.Running());
  WriteSetting("setup", "proxy", proxy.Address());
  WriteSetting("setup", "proxyuser", ScrambleHex("eva:s3cret-pw", ProxyScrambleKey()));
  WriteSetting("setup", "proxyauth", "1");
  manager->SetProxy("127.0.0.1", std::to_string(proxy.Port()), false);
  ScriptedPrompt notAsked("x", "y");
  manager->SetCredentialsPrompt(&notAsked);
  CommandResult r = Request(*manager);
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_EQ(notAsked.calls, 0);
  EXPECT_FALSE(IsScrambledHexForm(ReadSetting("setup", "proxyuser")));
  EXPECT_EQ(ReadProtectedSetting("setup", "proxyuser"), "eva:s3cret-pw");
}

TEST_F(ProxyTest, DetectionThatFindsTheDirectWayEndsTheDemand) {
  // The configured proxy wants credentials nobody has, but this network
  // reaches the service directly: the detection's answer is used at once.
  server.SetHandler([](const ReceivedRequest& r) {
    return r.path.find("test_connection") != std::string::npos ? Reply::Ok("ZorvoNet") : Reply::Ok("settings");
  });
  TinyProxy proxy(home.path(), "eva", "s3cret-pw");
  ASSERT_TRUE(proxy.Running());
  manager->SetProxy("127.0.0.1", std::to_string(proxy.Port()), false);
  ScriptedPrompt notAsked("x", "y");
  manager->SetCredentialsPrompt(&notAsked);
  CommandResult r = Request(*manager);
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_EQ(r.value, "settings");
  EXPECT_EQ(notAsked.calls, 0);
  EXPECT_EQ(ThroughProxy(), 0u);
  EXPECT_TRUE(manager->Proxy().proxy.empty());
}

TEST_F(ProxyTest, DetectionConfirmsTheEnvironmentsProxyOnce) {
  TinyProxy proxy(home.path());
  ASSERT_TRUE(proxy.Running());
  ::setenv("http_proxy", ("http://" + proxy.Address()).c_str(), 1);
  ASSERT_TRUE(Request(*manager).Succeeded());
  ProxySnapshot found = manager->Proxy();
  EXPECT_TRUE(found.known);
  EXPECT_EQ(found.proxy, proxy.Address());
  std::vector<ReceivedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/test_connection/client.php");
  EXPECT_EQ(requests[0].query, "clientName=zorvo%20pruvodce&clientVersion=1.59.52.267");
  EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
  EXPECT_EQ(ThroughProxy(), 2u);

  // Settled for the run: a new connection goes straight through the proxy.
  ::unsetenv("http_proxy");
  ASSERT_TRUE(Request(*manager).Succeeded());
  EXPECT_EQ(server.Count(), 3u);
  EXPECT_EQ(ThroughProxy(), 3u);
}

TEST_F(ProxyTest, FailedDetectionIsTriedAgainByTheNextConnection) {
  // Nothing configured and the direct way is blocked: the detection's test
  // request fails, so the question stays open.
  CommandResult r = Request(*manager);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_FALSE(manager->Proxy().known);
  size_t first = server.Count();
  Request(*manager);
  EXPECT_GT(server.Count(), first);
  EXPECT_NE(Trace().find("QueryProxySettings: pass 3, status 403"), std::string::npos);
}

}  // namespace
