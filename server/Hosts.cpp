#include "server/Hosts.h"

#include <curl/curl.h>

#include <mutex>

#include "app/Files.h"

namespace {

// One mutex guards all three hosts; each Read or Write locks it separately, so two reads in a row
// can see different settings.
std::mutex g_hostsMutex;
std::string g_webHost = std::string(kDefaultServiceHost) + "/";
std::string g_uploadHost = std::string(kDefaultServiceHost) + "/";
std::string g_downloadHost = std::string(kDefaultServiceHost) + "/";

// Returning by value makes the copy while the lock is held; a reference would outlive the guard.
std::string Read(const std::string& host) {
  std::lock_guard<std::mutex> guard(g_hostsMutex);
  return host;
}

void Write(std::string& host, std::string_view name) {
  std::lock_guard<std::mutex> guard(g_hostsMutex);
  host = std::string(name) + "/";
}

std::string EscapeText(std::string_view text) {
  // libcurl ignores the handle for escaping.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  // When escaping fails, the parameter becomes empty rather than staying unescaped.
  if (escaped == nullptr) return {};
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

std::string RemoveFirstWww(std::string url) {
  size_t pos = url.find("www.");
  if (pos != std::string::npos) url.erase(pos, 4);
  return url;
}

}  // namespace

void SetWebHost(std::string_view name) { Write(g_webHost, name); }
void SetUploadHost(std::string_view name) { Write(g_uploadHost, name); }
void SetDownloadHost(std::string_view name) { Write(g_downloadHost, name); }
std::string WebHost() { return Read(g_webHost); }
std::string UploadHost() { return Read(g_uploadHost); }
std::string DownloadHost() { return Read(g_downloadHost); }

// The setters add the "/" themselves, so passing the bare default restores exactly the initial
// values.
void ResetHosts() {
  SetWebHost(kDefaultServiceHost);
  SetUploadHost(kDefaultServiceHost);
  SetDownloadHost(kDefaultServiceHost);
}

bool IsTestBuild() {
#ifdef ZORVO_TEST_BUILD
  return true;
#else
  return false;
#endif
}

std::string WebBaseUrl() { return "http://" + WebHost(); }
std::string UploadBaseUrl() { return "http://" + UploadHost(); }
std::string DownloadBaseUrl() { return "http://" + DownloadHost(); }

std::string ProxyDetectionHostName() {
  // Every host ends with "/", so dropping the last character gives "localhost:47080" for the
  // default.
  std::string host = UploadHost();
  if (!host.empty()) host.pop_back();
  return host;
}

std::string ClientFolderUrl() { return UploadBaseUrl() + std::string(kApiVersionFolder); }
std::string ApiUrl(std::string_view endpoint) { return ClientFolderUrl() + std::string(endpoint); }
std::string ConnectionTestUrl() { return UploadBaseUrl() + "test_connection/client.php"; }

std::string ConnectionTestUrlWithClient(std::string_view clientName, std::string_view clientVersion) {
  return ConnectionTestUrl() + "?clientName=" + EscapeText(clientName) + "&clientVersion=" +
         EscapeText(clientVersion);
}

std::string MessagesUrl() { return ClientFolderUrl() + "messages.php"; }
std::string LanguageFilesUrl() { return ClientFolderUrl() + "lang/"; }

std::string PartnerLogoUrl(int partner) {
  return WebBaseUrl() + "partners/logos/" + std::to_string(partner) + ".jpg";
}

std::string PartnerLogoLocalPath(std::string_view userName, int partner) {
  return GetUserDir(userName) + std::to_string(partner) + ".jpg";
}

std::string UpdateFolderUrl() {
  // The build flag picks the folder, so a test build reads its update list from "update_test/".
  return WebBaseUrl() + "stahnout" + "/" + (IsTestBuild() ? "update_test/" : "update/");
}
std::string UpdateListUrl() { return UpdateFolderUrl() + "files.dat"; }
std::string VideoParamsUrl() { return UpdateFolderUrl() + "photovideoparams.xml"; }
std::string FailedUpdatePageUrl() { return WebBaseUrl() + "stahnout" + "/" + "?aktualizace=error"; }
std::string SignInPageUrl() { return WebBaseUrl() + "prihlasit"; }

std::string LoginByTicketUrl(std::string_view ticket, std::string_view targetUrl) {
  return SignInPageUrl() + "?act=LoginByTicket&ticket=" + EscapeText(ticket) + "&oldURL=" + EscapeText(targetUrl);
}

std::string PasswordRecoveryUrl() { return WebBaseUrl() + "heslo/"; }
std::string AccountSettingsUrl() { return WebBaseUrl() + "nastaveni/"; }
std::string SocialAuthorizeUrl() { return WebBaseUrl() + "nastaveni/?act=FacebookAuthorize"; }
std::string TermsUrl() { return WebBaseUrl() + "pravidla/"; }

std::string UserPageUrl(std::string_view userName) {
  return RemoveFirstWww("http://" + std::string(userName) + "." + WebHost());
}

std::string AlbumPageUrl(std::string_view userName, std::string_view albumFolder) {
  return UserPageUrl(userName) + std::string(albumFolder) + "/";
}

std::string CategoryPageUrl(int category) {
  return RemoveFirstWww("http://" + std::string(kCategorySubdomain) + "." + WebHost() + "?category=" +
                        std::to_string(category));
}
