// Detection of the system's proxy: the settings found in the environment or
// the desktop are confirmed by a real request to the connection test.
#include <strings.h>

#include "app/TextFormat.h"
#include "app/Trace.h"
#include "server/HttpCurl.h"
#include "server/HttpMngr.h"
#include "server/ProxySettings.h"
#include "server/SystemProxy.h"

namespace {

struct Exchange {
  std::string proxyAuthenticate;  // the last Proxy-Authenticate header seen
  size_t bodyBytes = 0;
};

size_t HeaderCallback(char* data, size_t size, size_t count, void* userData) {
  auto* exchange = static_cast<Exchange*>(userData);
  size_t n = size * count;
  static const char kName[] = "Proxy-Authenticate:";
  if (n > sizeof kName - 1 && ::strncasecmp(data, kName, sizeof kName - 1) == 0) {
    std::string value(data + sizeof kName - 1, n - (sizeof kName - 1));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Several schemes may be offered in separate headers; keep them all.
    exchange->proxyAuthenticate += exchange->proxyAuthenticate.empty() ? value : ", " + value;
  }
  return n;
}

// The test answer is not needed, only its status.
size_t DiscardBody(char*, size_t size, size_t count, void* userData) {
  auto* exchange = static_cast<Exchange*>(userData);
  exchange->bodyBytes += size * count;
  return exchange->bodyBytes > (1u << 20) ? 0 : size * count;
}

void TraceDetectedScheme(Exchange& exchange, int& mask) {
  int detected = 0;
  if (!ParseAuthScheme(exchange.proxyAuthenticate, detected)) return;
  mask = detected;
  TraceText(kTraceNotice, FormatString("QueryProxySettings: required auth %.8X, as detected from (",
                                       static_cast<unsigned>(mask)) +
                              exchange.proxyAuthenticate + ")");
}

}  // namespace

bool CHttpCurl::QueryProxySettings(const std::string& serverName, const std::string& testUrl,
                                   const std::string& userAgent) {
  SystemProxy system = FindSystemProxy(serverName);
  TraceText(kTraceNotice, "QueryProxySettings: system proxy " + (system.proxy.empty() ? "none" : system.proxy) +
                              " (" + system.source + ")");
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return false;
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  Exchange exchange;
  curl_easy_setopt(handle, CURLOPT_URL, testUrl.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // The system's own test request gives up after a while; so does this one,
  // so that a silent network cannot hold a new connection for many minutes.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HeaderCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  // The system's answer decides: its proxy, or a direct connection (also when
  // the environment would otherwise apply).
  curl_easy_setopt(handle, CURLOPT_PROXY, system.proxy.c_str());
  if (!system.credentials.empty()) {
    size_t colon = system.credentials.find(':');
    std::string user = system.credentials.substr(0, colon);
    std::string password = colon == std::string::npos ? std::string() : system.credentials.substr(colon + 1);
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, password.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(kProxyAuthAny));

  bool success = false;
  bool demanded = false;
  int mask = proxyAuth_;
  for (int pass = 0; pass < 4; ++pass) {
    exchange = Exchange {};
    if (curl_easy_perform(handle) != CURLE_OK) continue;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    WriteTrace(kTraceNotice, 0, "QueryProxySettings: pass %d, status %ld\n", pass, status);
    if (status == 407) {
      mask = kProxyAuthAny;
      TraceDetectedScheme(exchange, mask);
      // No system dialog can supply other credentials here, so a retry would
      // get the same answer; the caller's later passes take over.
      demanded = true;
      break;
    }
    if (status == 200) {
      if (mask == kProxyAuthAny) TraceDetectedScheme(exchange, mask);
      success = true;
      break;
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);

  proxyAuth_ = mask;
  if (demanded) {
    // The proxy exists and wants credentials: keep it, so the following
    // passes can answer its demand.
    if (!system.proxy.empty()) proxy_ = HttpProxyFromList(system.proxy);
    return false;
  }
  if (!success) return false;

  proxy_.clear();
  proxyCredentials_.clear();
  serverCredentials_.clear();
  if (!system.proxy.empty()) {
    proxy_ = HttpProxyFromList(system.proxy);
    TraceText(kTraceNotice, "QueryProxySettings: found proxy " + proxy_);
    if (!system.credentials.empty()) {
      proxyCredentials_ = system.credentials;
      // The password is never written to the trace.
      TraceText(kTraceNotice, "QueryProxySettings: found proxy user " +
                                  proxyCredentials_.substr(0, proxyCredentials_.find(':')));
    }
  }
  if (manager_ != nullptr) manager_->StoreDetectedProxy(proxy_, !proxy_.empty(), proxyCredentials_, proxyAuth_);
  return true;
}
