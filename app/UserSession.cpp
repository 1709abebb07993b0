/*
 * Holds one user's login state and exchanges it with the service through SessionServices. Login
 * calls GetLogin, resets the fields with ResetForLogin and fills them from the reply's tags, then
 * stores the credentials, creates the user folders and loads news and categories. The Save methods
 * send fields back, and Logout empties the user folder and blanks the stored login. LockAccount
 * takes a named lock per e-mail so that a second copy of the program is refused the same account.
 */
#include "app/UserSession.h"

#include <unistd.h>

#include <cstdlib>

#include "app/Files.h"
#include "app/Localization.h"
#include "app/LocalizeHook.h"
#include "app/Settings.h"
#include "app/SizeTime.h"
#include "app/TextConvert.h"
#include "app/TextFormat.h"
#include "app/Trace.h"

namespace {

const char kLockPrefix[] = "Global\\zorvo_net_zorvo_pruvodce_";

// The variables the program itself reads and writes, in the order they are saved.
const char* const kKnownVariables[] = {"sortAlb1",    "sortAlb2",    "categoryNewsData",
                                       "useExifName", "useExifDesc", "gpsMapsProvider"};

}  // namespace

// Built once on first use; maps page-order column ids 101..105 to the names the service uses with
// an "Asc" or "Desc" suffix.
const std::map<int, std::string>& CUserSession::SortNames() {
  static const std::map<int, std::string> names = {
      {101, "createDate"}, {102, "viewCount"}, {103, "albumName"}, {104, "date"}, {105, "lastComment"}};
  return names;
}

CUserSession::CUserSession(SessionServices& services) : services_(services) {
  language = CLocalization::ThreadLanguage();
}

CUserSession::~CUserSession() = default;

bool CUserSession::LockAccount(const std::string& mail) {
  // Releasing first lets this copy lock again an account it already holds; a result of true means
  // the login must be refused, with lastError set.
  loginLock_.Release();
  if (loginLock_.Acquire(kLockPrefix + mail)) return false;
  if (!loginLock_.InUse()) {
    // No lock file can be made (no runtime folder): do not block the login for it.
    TraceText(kTraceWarning, "Account lock not available; two copies could use one account");
    return false;
  }
  // The message names the account by the login name saved for this e-mail, or by the e-mail
  // itself.
  std::string shown = ReadSetting(mail, "login");
  if (shown.empty()) shown = mail;
  lastError = FormatWithArgs(LocalizeText("msgNoMultipleLogin"), {shown});
  return true;
}

void CUserSession::ResetForLogin() {
  name.clear(), setting.clear(), lastError.clear(), code.clear();
  userID = 0;
  emailHistory.clear();
  language = CLocalization::ThreadLanguage();
  fullName.clear(), description.clear(), www.clear();
  for (int id : {1, 2, 5, 6}) albumSortChecks[id] = false;
  for (int id : {0, 3, 4}) albumSortChecks[id] = true;
  SetAlbumOrder(0, true);
  for (int id : {101, 102, 104, 105}) pageOrderChecks[id] = false;
  pageOrderChecks[103] = true;
  SetPageOrder(kNoPageOrder, true);
  thirdSortChecks[0] = thirdSortChecks[1] = true;
  thirdSortChecks[2] = thirdSortChecks[3] = false;
  SetThirdOrder(3, false);
  uploading = false;
  variables.clear();
}

bool CUserSession::Login(const std::string& mail, const std::string& digest) {
  CommandResult result = services_.GetLogin(mail, digest);
  // The reset comes after the request, so the previous user's fields stay until the reply arrives
  // and are cleared whether or not it succeeded.
  ResetForLogin();
  if (!result.Succeeded()) {
    lastError = result.errorText;
    passwordDigest.clear(), email.clear();
    userID = 0;
    loggedIn = false;
    // A failed login also drops the account lock, letting another copy take the account.
    loginLock_.Release();
    return false;
  }
  const std::string& v = result.value;
  name = GetTag(v, "name");
  setting = GetTag(v, "setting");
  code = GetTag(v, "code");
  timeout = GetTagInt(v, "timeout");
  userID = GetTagInt(v, "userID");
  // Quota and usage are byte counts that outgrow an int; strtoll clamps
  // values out of range where atoll's result would be undefined.
  quota = std::strtoll(GetTag(v, "quota").c_str(), nullptr, 10);
  usedSize = std::strtoll(GetTag(v, "usedSize").c_str(), nullptr, 10);
  usedSizeText = FormatSize(static_cast<double>(usedSize), 2);
  emailHistory = GetTagList(GetTag(v, "emailA"), "emailHistory");
  userType = GetTagInt(v, "userType");
  language = GetTagInt(v, "lang");
  watermarkWidth = GetTagInt(v, "watermarkWidth");
  watermarkHeight = GetTagInt(v, "watermarkHeight");
  fullName = GetTag(v, "fullName");
  description = NormalizeToLf(GetTag(v, "description"), false, false, false);
  www = GetTag(v, "www");
  ReadVariables(GetTag(v, "variablesA"));
  // ReadVariables may have replaced the album column and direction; this applies them to
  // albumSortChecks.
  SetAlbumOrder(albumSortColumn, albumSortAscending);
  services_.BuildPartners(GetTag(v, "partners"));

  std::string pageOrder = GetTag(v, "userPageOrder");
  SetPageOrder(kNoPageOrder, true);
  // Example: "viewCountDesc" matches id 102 and sets it descending; a text that matches no name
  // leaves kNoPageOrder.
  for (const auto& [id, sortName] : SortNames()) {
    if (pageOrder == sortName + "Asc") SetPageOrder(id, true);
    else if (pageOrder == sortName + "Desc") SetPageOrder(id, false);
  }
  canPublishOnFB = GetTagBool(v, "canPublishOnFB", false);
  defaultWatermark = GetTagBool(v, "defaultWatermark", false);

  // Credentials and loggedIn are set before the calls below because LoadNews returns early while
  // loggedIn is false and sends passwordDigest with its request.
  passwordDigest = digest;
  email = mail;
  loggedIn = true;
  WriteSetting(email, "login", name);
  CreateUserFolders();
  services_.PreparePartnerImages();
  LoadNews();
  services_.LoadCategories(name, passwordDigest, userID, Language());
  return true;
}

void CUserSession::ReadVariables(const std::string& variablesXml) {
  variables.clear();
  // Every variable is kept, including ones this program does not read, so SaveSettings sends them
  // back; a repeated nameVar keeps its last value.
  for (const std::string& item : GetTagList(variablesXml, "variable")) {
    std::string varName = GetTag(item, "nameVar");
    variables[varName] = {varName, GetTag(item, "valueVar"), false};
  }
  auto value = [&](const char* key) -> const std::string* {
    auto it = variables.find(key);
    return it == variables.end() ? nullptr : &it->second.value;
  };
  // A variable missing from the reply leaves its field as it was.
  if (auto* s = value("sortAlb1")) albumSortColumn = ParseDecimal(*s);
  if (auto* s = value("sortAlb2")) albumSortAscending = ParseDecimal(*s) != 0;
  if (auto* s = value("categoryNewsData")) categoryNewsData = *s;
  if (auto* s = value("useExifName")) useExifName = ParseDecimal(*s) != 0;
  if (auto* s = value("useExifDesc")) useExifDesc = ParseDecimal(*s) != 0;
  if (auto* s = value("gpsMapsProvider")) gpsMapsProvider = ParseDecimal(*s);
}

void CUserSession::CreateUserFolders() {
  std::string dir = UserDir();
  // The work folder must exist before the user folder; if either cannot be made, no subfolders are
  // attempted.
  if (!CreateFolder(GetWorkDir()) || !CreateFolder(dir)) return;
  if (::chdir(dir.c_str()) != 0) TraceText(kTraceWarning, "Cannot enter the user folder " + dir);
  for (const char* kind : {"images", "diff", "hdimages", "thumb", "download", "video"}) CreateFolder(dir + kind);
}

std::string CUserSession::UserDir() const { return name.empty() ? std::string() : GetUserDir(name); }

bool CUserSession::SaveSettings() {
  const std::string values[] = {std::to_string(albumSortColumn), albumSortAscending ? "1" : "0",
                                categoryNewsData, useExifName ? "1" : "0", useExifDesc ? "1" : "0",
                                std::to_string(gpsMapsProvider)};
  // The six known variables are overwritten with the current field values and marked true; the
  // others go back as they were read.
  for (size_t i = 0; i < std::size(kKnownVariables); ++i)
    variables[kKnownVariables[i]] = {kKnownVariables[i], values[i], true};
  std::string lines;
  for (const auto& [key, variable] : variables)
    lines += "<variable><nameVar>" + variable.name + "</nameVar><valueVar>" + variable.value +
             "</valueVar></variable>\n";
  // Any earlier variablesA block is removed from setting, so the new one replaces it instead of
  // appearing twice.
  setting = RemoveTag(setting, "variablesA") + "<variablesA>" + lines + "</variablesA>";
  CommandResult result = services_.SetSetting(name, passwordDigest, setting);
  lastError = result.Succeeded() ? std::string() : result.errorText;
  return result.Succeeded();
}

bool CUserSession::SaveDetails() {
  SessionServices::UserDetails details;
  details.name = name;
  details.passwordDigest = passwordDigest;
  details.userID = userID;
  details.fullName = fullName;
  details.description = description;
  details.www = www;
  details.language = language;
  details.newPassword = newPassword;
  details.changePassword = changePassword ? 1 : 0;
  auto sortName = SortNames().find(pageOrderColumn);
  // When pageOrderColumn has no entry in SortNames, pageOrder is sent as UserDetails starts it.
  if (sortName != SortNames().end()) details.pageOrder = sortName->second + (pageOrderAscending ? "Asc" : "Desc");
  details.defaultWatermark = defaultWatermark ? 1 : 0;
  CommandResult result = services_.SetUserDetails(details);
  if (!result.Succeeded()) {
    lastError = result.errorText;
    return false;
  }
  // The service's copy of the description replaces the local one only when the service sent a
  // non-empty one.
  if (std::string text = GetTag(result.value, "description"); !text.empty()) description = text;
  lastError.clear();
  return true;
}

void CUserSession::LoadNews() {
  // News is cleared first, so being logged out or a failed request leaves no news from before.
  newsUrl.clear(), newsCaption.clear(), newsDescription.clear();
  newsInterval = 0;
  if (!loggedIn) return;
  CommandResult result = services_.GetInfo(name, passwordDigest, Language());
  if (!result.Succeeded()) return;
  const std::string& t = result.value;
  newsUrl = GetTag(t, "url");
  newsCaption = GetTag(t, "caption");
  if (std::string text = GetTag(t, "description"); !text.empty()) newsDescription = LfToCrLf(text);
  newsInterval = GetTagInt(t, "interval");
}

void CUserSession::Logout() {
  if (!name.empty()) EmptyFolder(UserDir());
  if (!email.empty()) {
    // The stored login name and password setting for this e-mail are blanked, so neither is kept
    // after logout.
    WriteSetting(email, "login", "");
    WriteSetting(email, "pass", "");
  }
  loginLock_.Release();
  fullName.clear();
  loggedIn = false;
  userID = 0;
  language = CLocalization::ThreadLanguage();
  variables.clear();
}

int CUserSession::Language() const {
  // One atomic load, so the test and the returned value see the same language even if another
  // thread changes it; 0 means none was chosen.
  const int chosen = language.load();
  return chosen != 0 ? chosen : CLocalization::ThreadLanguage();
}

void CUserSession::SetAlbumOrder(int column, bool ascending) {
  albumSortColumn = column;
  albumSortAscending = ascending;
  // The checks map keeps a direction per column; only the chosen column's entry changes.
  albumSortChecks[column] = ascending;
}

void CUserSession::SetPageOrder(int column, bool ascending) {
  pageOrderColumn = column;
  pageOrderAscending = ascending;
  pageOrderChecks[column] = ascending;
}

void CUserSession::SetThirdOrder(int column, bool ascending) {
  thirdSortColumn = column;
  thirdSortAscending = ascending;
  thirdSortChecks[column] = ascending;
}
