#pragma once
// Accounts of the service: creation with its checks, sign-in by the client's
// password digest, details, the settings text and the e-mail history.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/Credentials.h"
#include "service/Database.h"

namespace service {

struct Account {
  int64_t id = 0;
  std::string name;
  std::string email;
  std::string passHash;
  std::string fullName;
  std::string description;
  std::string www;
  std::string setting;
  std::string pageOrder;
  std::string created;
  int lang = 1033;
  int userType = 0;
  int64_t quota = 0;
  bool defaultWatermark = false;
  bool canPublishFb = false;
};

// Codes of CreateUser's answer ("code" element).
enum CreateUserCode {
  kCreateOk = 0,
  kNickEmpty = 1,
  kEmailEmpty = 2,
  kPasswordEmpty = 3,
  kNickFormat = 4,
  kEmailFormat = 5,
  kNickUsed = 6,
  kEmailUsed = 7,
  kCreateFailed = 8,
  kPasswordFormat = 9,
};

// Codes of the name and e-mail checks.
enum CheckCode { kCheckFree = 0, kCheckFormat = 1, kCheckUsed = 2 };

class AccountStore {
 public:
  AccountStore(Database& db, const ServerSecret& secret) : db_(db), cache_(secret) {}

  // By account name or e-mail address, letter case ignored.
  std::optional<Account> Find(const std::string& nameOrEmail);
  std::optional<Account> FindById(int64_t id);
  // The account when the digest matches its stored hash; nothing otherwise.
  std::optional<Account> Authenticate(const std::string& nameOrEmail, const std::string& digest);

  CheckCode CheckName(const std::string& name);
  CheckCode CheckEmail(const std::string& email);
  // password is the client's digest; a text that is not a digest is taken as
  // the typed password and digested here. On success *userId is set.
  CreateUserCode Create(const std::string& name, const std::string& email, const std::string& password, int lang,
                        int64_t* userId);

  bool SetSetting(int64_t userId, const std::string& setting);
  bool SetDetails(int64_t userId, const std::string& fullName, const std::string& description, const std::string& www,
                  int lang, const std::string& pageOrder, bool defaultWatermark);
  bool SetPasswordDigest(int64_t userId, const std::string& digest);

  std::vector<std::string> EmailHistory(int64_t userId);
  void AddEmailHistory(int64_t userId, const std::vector<std::string>& addresses);
  bool RemoveEmailHistory(int64_t userId, const std::string& email);

  int64_t UsedSize(int64_t userId);
  // A new random code for this sign-in (the login answer's "code", checked by Ping).
  std::string NewSessionCode(int64_t userId);
  bool SessionCodeKnown(const std::string& code);

 private:
  std::optional<Account> Load(const char* where, const std::string& key, int64_t id);
  Database& db_;
  CredentialCache cache_;
};

// The MD5 digest a client sends for a typed password.
std::string PasswordDigestOf(const std::string& password);

}  // namespace service
