#pragma once
// The service's three hosts and every address built on them. Hosts are kept
// with a trailing "/"; all addresses are plain "http://". The defaults point at
// the bundled service on loopback; the connection settings file changes the
// web and upload hosts at start-up (ApplyConnectionSettingsFile).
#include <string>
#include <string_view>

// Built-in host of all three roles: the bundled service's default address.
inline constexpr std::string_view kDefaultServiceHost = "localhost:47080";
// Sub-domain label of the service's album catalogue (category pages).
inline constexpr std::string_view kCategorySubdomain = "alba";
// Folder of the client API on the upload host.
inline constexpr std::string_view kApiVersionFolder = "client14/";

// Each setter stores name + "/". Safe to call from any thread.
void SetWebHost(std::string_view name);
void SetUploadHost(std::string_view name);
void SetDownloadHost(std::string_view name);
std::string WebHost();       // e.g. "localhost:47080/"
std::string UploadHost();
std::string DownloadHost();
// Back to the built-in hosts (tests).
void ResetHosts();

std::string WebBaseUrl();       // "http://" + web host
std::string UploadBaseUrl();    // "http://" + upload host
std::string DownloadBaseUrl();  // "http://" + download host
// The upload host without its final "/" (proxy detection, error texts).
std::string ProxyDetectionHostName();

std::string ClientFolderUrl();                       // upload base + "client14/"
std::string ApiUrl(std::string_view endpoint);       // client folder + endpoint file name
std::string ConnectionTestUrl();                     // upload base + "test_connection/client.php"
// The connection test with the client's identity: "?clientName=..&clientVersion=.." (escaped).
std::string ConnectionTestUrlWithClient(std::string_view clientName, std::string_view clientVersion);
std::string MessagesUrl();                           // client folder + "messages.php"
std::string LanguageFilesUrl();                      // client folder + "lang/"
std::string PartnerLogoUrl(int partner);             // web base + "partners/logos/N.jpg"
// The user's temporary folder + "N.jpg".
std::string PartnerLogoLocalPath(std::string_view userName, int partner);
std::string UpdateFolderUrl();                       // web base + "stahnout/update/" ("update_test/" in a test build)
std::string UpdateListUrl();                         // update folder + "files.dat"
std::string VideoParamsUrl();                        // update folder + "photovideoparams.xml"
std::string FailedUpdatePageUrl();                   // web base + "stahnout/?aktualizace=error"
std::string SignInPageUrl();                         // web base + "prihlasit"
// Sign-in page + "?act=LoginByTicket&ticket=" + escaped ticket + "&oldURL=" + escaped target.
std::string LoginByTicketUrl(std::string_view ticket, std::string_view targetUrl);
std::string PasswordRecoveryUrl();                   // web base + "heslo/"
std::string AccountSettingsUrl();                    // web base + "nastaveni/"
std::string SocialAuthorizeUrl();                    // web base + "nastaveni/?act=FacebookAuthorize"
std::string TermsUrl();                              // web base + "pravidla/"
// "http://" + user + "." + web host, first "www." removed.
std::string UserPageUrl(std::string_view userName);
// The user's page + album folder + "/".
std::string AlbumPageUrl(std::string_view userName, std::string_view albumFolder);
// "http://alba." + web host + "?category=N", first "www." removed.
std::string CategoryPageUrl(int category);

// True in a test build (ZORVO_TEST_BUILD): update folder and client version differ.
bool IsTestBuild();
