#pragma once
// The logged-in account: who it is, its limits, its preferences kept on the
// service, the news item, and the lock that keeps one account in one running
// copy of the program. The service calls go through SessionServices, which
// the server layer implements over HTTP.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "app/CommandResult.h"
#include "app/XmlTags.h"
#include "platform/SystemLock.h"

class SessionServices {
 public:
  virtual ~SessionServices() = default;
  virtual CommandResult GetLogin(const std::string& email, const std::string& passwordDigest) = 0;
  virtual CommandResult SetSetting(const std::string& name, const std::string& passwordDigest,
                                   const std::string& setting) = 0;
  struct UserDetails {
    std::string name, passwordDigest;
    int userID = 0;
    std::string fullName, description, www;
    int language = 0;
    std::string newPassword;
    int changePassword = 0;
    std::string pageOrder;
    int defaultWatermark = 0;
  };
  virtual CommandResult SetUserDetails(const UserDetails& details) = 0;
  virtual CommandResult GetInfo(const std::string& name, const std::string& passwordDigest, int language) = 0;
  // After a successful login: the partner list from the login answer, the
  // partner logos, and the category catalogue.
  virtual void BuildPartners(const std::string& partnersXml) = 0;
  virtual void PreparePartnerImages() = 0;
  virtual void LoadCategories(const std::string& name, const std::string& passwordDigest, int userID,
                              int language) = 0;
};

struct SessionVariable {
  std::string name;
  std::string value;
  bool changed = false;
};

class CUserSession {
 public:
  // Page-order columns and their names on the service.
  static constexpr int kNoPageOrder = 100;
  static const std::map<int, std::string>& SortNames();

  explicit CUserSession(SessionServices& services);
  ~CUserSession();

  // True when another running copy uses the account (the lock is not kept
  // then, and lastError says so).
  bool LockAccount(const std::string& email);
  bool Login(const std::string& email, const std::string& passwordDigest);
  bool SaveSettings();
  bool SaveDetails();
  void LoadNews();
  void Logout();
  // The chosen language, or the thread's locale when none is chosen.
  int Language() const;

  void SetAlbumOrder(int column, bool ascending);
  void SetPageOrder(int column, bool ascending);
  void SetThirdOrder(int column, bool ascending);

  // The user's work folder (work folder + name + "/"); "" before login.
  std::string UserDir() const;

  bool loggedIn = false;
  std::string name;
  std::string setting;
  std::string lastError;
  std::string code;
  std::string passwordDigest;
  std::string email;
  std::string newPassword;
  bool changePassword = false;
  int userID = 0;
  long long quota = 0;
  long long usedSize = 0;
  std::string usedSizeText;
  int userType = 0;
  // Read by the language table from any thread while a login may set it.
  std::atomic<int> language {0};
  int watermarkWidth = 0;
  int watermarkHeight = 0;
  std::string fullName, description, www;
  int timeout = 10;
  StringList emailHistory;
  std::map<std::string, SessionVariable> variables;
  std::string newsUrl, newsCaption, newsDescription;
  int newsInterval = 0;
  int albumSortColumn = 0;
  bool albumSortAscending = true;
  int thirdSortColumn = 3;
  bool thirdSortAscending = false;
  int pageOrderColumn = kNoPageOrder;
  bool pageOrderAscending = true;
  std::map<int, bool> albumSortChecks;  // ids 0..6
  std::map<int, bool> pageOrderChecks;  // ids 101..105
  std::map<int, bool> thirdSortChecks;  // ids 0..3
  std::string categoryNewsData;
  bool useExifName = false;
  bool useExifDesc = false;
  bool defaultWatermark = false;
  bool canPublishOnFB = false;
  int gpsMapsProvider = 0;
  bool uploading = false;

 private:
  void ResetForLogin();
  void ReadVariables(const std::string& variablesXml);
  void CreateUserFolders();

  SessionServices& services_;
  platform::SystemLock loginLock_;
};
