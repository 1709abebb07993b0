#include "server/HttpMngr.h"

#include "app/Settings.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/Version.h"
#include "server/Hosts.h"
#include "server/HttpCurl.h"
#include "server/ProxySettings.h"

namespace {

constexpr const char* kSection = "setup";

std::string DefaultClientVersion() {
  std::string version = GetVersionText(true, false, false);
  if (IsTestBuild()) version += " (test)";
  return version;
}

// What ReleaseConnection does; it needs nothing of the manager, so a
// connection still held at exit is safe to destroy after the manager.
void ReleaseAndDestroy(CHttpConnect* connection) {
  if (connection == nullptr) return;
  if (connection->InUse()) {
    connection->Release();
    connection->SetManager(nullptr);
  }
  delete connection;
}

}  // namespace

void ConnectionReleaser::operator()(CHttpConnect* connection) const { ReleaseAndDestroy(connection); }

CHttpMngr::CHttpMngr() : clientName_("zorvo pruvodce"), clientVersion_(DefaultClientVersion()) {}

ConnectionPtr CHttpMngr::CreateConnection() {
  auto* connection = new CHttpCurl();
  connection->SetManager(this);
  connection->Acquire();
  return ConnectionPtr(connection, ConnectionReleaser {this});
}

void CHttpMngr::ReleaseConnection(CHttpConnect* connection) { ReleaseAndDestroy(connection); }

void CHttpMngr::SetClient(const std::string& name, const std::string& version) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  clientName_ = name;
  clientVersion_ = version;
}

std::string CHttpMngr::ClientName() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return clientName_;
}

std::string CHttpMngr::ClientVersion() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return clientVersion_;
}

std::string CHttpMngr::UserAgent() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return clientName_ + ", version " + clientVersion_ + ", build " + std::to_string(kVersionParts[3]);
}

void CHttpMngr::SetProxy(const std::string& host, const std::string& port, bool known) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A port without a host names no proxy.
  proxy_ = port.empty() || host.empty() ? host : host + ":" + port;
  proxyKnown_ = known;
}

void CHttpMngr::SetProxyUser(const std::string& user, const std::string& password, bool known) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!user.empty()) proxyCredentials_ = user + ":" + password;
  proxyUserKnown_ = known;
}

ProxySnapshot CHttpMngr::Proxy() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return {proxy_, proxyCredentials_, proxyAuth_, proxyKnown_, proxyUserKnown_};
}

void CHttpMngr::StoreDetectedProxy(const std::string& proxy, bool withCredentials, const std::string& credentials,
                                   int mask) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (withCredentials) {
    proxyCredentials_ = credentials;
    proxyAuth_ = mask;
    proxyUserKnown_ = true;
  }
  proxy_ = proxy;
  proxyKnown_ = true;
}

void CHttpMngr::AdoptWorkingProxy(const std::string& proxy, const std::string& credentials, int mask) {
  // One lock over both, so that two threads adopting at once leave the same
  // settings in memory and on disk.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  proxy_ = proxy;
  proxyCredentials_ = credentials;
  proxyAuth_ = mask;
  proxyKnown_ = true;
  proxyUserKnown_ = !credentials.empty();
  SaveProxySettings(proxy, credentials, mask);
}

bool CHttpMngr::SaveProxySettings(const std::string& proxy, const std::string& credentials, int mask) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  WriteSetting(kSection, "proxy", proxy);
  WriteProtectedSetting(kSection, "proxyuser", credentials);
  WriteSetting(kSection, "proxyauth", std::to_string(mask));
  return true;
}

bool CHttpMngr::LoadProxySettings(std::string& proxy, std::string& credentials, int& mask) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::string storedProxy = ReadSetting(kSection, "proxy");
  if (storedProxy.empty()) return false;
  proxy = storedProxy;
  std::string stored = ReadSetting(kSection, "proxyuser");
  if (!stored.empty()) {
    if (IsScrambledHexForm(stored)) {
      credentials = UnscrambleHex(stored, ProxyScrambleKey());
      // The scrambled form hides nothing; keep the value protected from now on.
      if (WriteProtectedSetting(kSection, "proxyuser", credentials))
        TraceText(kTraceNotice, "LoadProxySettings: stored proxy user moved to the protected form");
    } else {
      credentials = ReadProtectedSetting(kSection, "proxyuser");
    }
  }
  std::string auth = ReadSetting(kSection, "proxyauth");
  if (!auth.empty()) mask = ParseDecimal(auth);
  return true;
}

void CHttpMngr::SetCredentialsPrompt(ProxyCredentialsPrompt* prompt) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  prompt_ = prompt;
}

bool CHttpMngr::AskProxyCredentials(std::string& user, std::string& password) {
  // Several senders may meet the proxy's demand at once; the user is asked
  // once at a time, and a thread that waited while the user answered another
  // thread's question takes that answer (or cancel) instead of asking again.
  unsigned questionsBefore = promptQuestions_.load();
  std::lock_guard<std::mutex> one(promptMutex_);
  // Read only now: a prompt taken away while this thread waited (the program
  // closing) must not be called.
  ProxyCredentialsPrompt* prompt;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    prompt = prompt_;
  }
  if (prompt == nullptr) return false;
  if (promptQuestions_.load() == questionsBefore) {
    std::string u, p;
    bool confirmed = prompt->AskProxyCredentials(ProxyPromptTexts {}, u, p) && !u.empty() && !p.empty();
    answeredUser_ = confirmed ? u : std::string();
    answeredPassword_ = confirmed ? p : std::string();
    ++promptQuestions_;
  } else {
    TraceText(kTraceNotice, "AskProxyCredentials: the answer just given on another thread is used");
  }
  if (answeredUser_.empty()) return false;
  user = answeredUser_;
  password = answeredPassword_;
  return true;
}

void CHttpMngr::SetMainWindow(MessageTarget* window) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  mainWindow_ = window;
}

MessageTarget* CHttpMngr::MainWindow() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return mainWindow_;
}

CHttpMngr& HttpManager() {
  static CHttpMngr manager;
  return manager;
}
