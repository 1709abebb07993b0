#pragma once
// The program-wide HTTP manager: the client's identity, the proxy settings
// that every connection shares (guarded by the manager's lock), the stored
// proxy settings, and the factory of connection objects.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "server/HttpConnect.h"
#include "server/ProxyPrompt.h"

class CHttpMngr;

// Hands a connection back to its manager when it goes out of scope.
struct ConnectionReleaser {
  CHttpMngr* manager = nullptr;
  void operator()(CHttpConnect* connection) const;
};
using ConnectionPtr = std::unique_ptr<CHttpConnect, ConnectionReleaser>;

// Libcurl's mask for any authentication method (every bit but IE-style Digest).
inline constexpr int kProxyAuthAny = -17;
inline constexpr int kProxyAuthBasic = 1;
inline constexpr int kProxyAuthDigest = 2;
inline constexpr int kProxyAuthNtlm = 8;

// The manager's proxy fields at one moment.
struct ProxySnapshot {
  std::string proxy;        // host, optionally ":" port; "" when none
  std::string credentials;  // user ":" password; "" when none
  int auth = kProxyAuthAny;
  bool known = false;       // the proxy question is settled for this run
  bool userKnown = false;
};

class CHttpMngr {
 public:
  CHttpMngr();
  CHttpMngr(const CHttpMngr&) = delete;
  CHttpMngr& operator=(const CHttpMngr&) = delete;

  // A new connection pointed at this manager, already acquired.
  ConnectionPtr CreateConnection();
  // Releases (when in use), detaches and destroys the connection.
  void ReleaseConnection(CHttpConnect* connection);

  // Start-up: "zorvo pruvodce" and the full version text (the defaults).
  void SetClient(const std::string& name, const std::string& version);
  std::string ClientName() const;
  std::string ClientVersion() const;
  // clientName + ", version " + clientVersion + ", build 267".
  std::string UserAgent() const;

  // proxy = host, + ":" + port when both are given (no host: no proxy); proxyKnown = known.
  void SetProxy(const std::string& host, const std::string& port, bool known);
  // When user is not empty, credentials = user + ":" + password; proxyUserKnown = known.
  void SetProxyUser(const std::string& user, const std::string& password, bool known);
  ProxySnapshot Proxy() const;
  // Result of a successful detection: the proxy (possibly empty) and, when
  // withCredentials, the credentials and mask; sets proxyKnown.
  void StoreDetectedProxy(const std::string& proxy, bool withCredentials, const std::string& credentials,
                          int mask);
  // Settings that answered a proxy's demand for authentication: kept for the
  // rest of the run (proxyKnown set) and stored for the next one.
  void AdoptWorkingProxy(const std::string& proxy, const std::string& credentials, int mask);

  // The stored proxy settings in the user's profile: section "setup", entries
  // "proxy", "proxyuser" (protected for the user) and "proxyauth" (decimal).
  bool SaveProxySettings(const std::string& proxy, const std::string& credentials, int mask);
  // False (outputs unchanged) when no proxy is stored. Credentials stored in
  // the older scrambled form are read and rewritten in the protected form.
  bool LoadProxySettings(std::string& proxy, std::string& credentials, int& mask);

  // The question for proxy credentials (none: the question is skipped).
  void SetCredentialsPrompt(ProxyCredentialsPrompt* prompt);
  // Asks through the prompt; one question at a time across all threads. A
  // thread that waited while another's question was answered gets that answer.
  bool AskProxyCredentials(std::string& user, std::string& password);

  // The main window, for notifications meant for the whole program.
  void SetMainWindow(MessageTarget* window);
  MessageTarget* MainWindow() const;

  // Gives up every request under way, so that no thread the program waits
  // for at its end hangs on a service that never answers (requests have no
  // time limit). Requests started afterwards run normally.
  void CancelRunningRequests() { ++cancelGeneration_; }
  unsigned CancelGeneration() const { return cancelGeneration_.load(); }

 private:
  mutable std::recursive_mutex lock_;
  std::string proxy_;
  std::string proxyCredentials_;
  std::string clientName_;
  std::string clientVersion_;
  int proxyAuth_ = kProxyAuthAny;
  bool proxyKnown_ = false;
  bool proxyUserKnown_ = false;
  ProxyCredentialsPrompt* prompt_ = nullptr;
  MessageTarget* mainWindow_ = nullptr;
  std::mutex promptMutex_;
  // Questions the prompt answered, and the last answer ("" after a cancel; under promptMutex_).
  std::atomic<unsigned> promptQuestions_ {0};
  std::string answeredUser_;
  std::string answeredPassword_;
  std::atomic<unsigned> cancelGeneration_ {0};
};

// The program's one manager.
CHttpMngr& HttpManager();
