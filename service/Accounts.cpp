#include "service/Accounts.h"

#include <ctime>

#include "app/SizeTime.h"
#include "platform/Digest.h"
#include "service/SafeNames.h"

namespace service {

namespace {

const char* const kAccountColumns =
    "SELECT id, name, email, pass_hash, full_name, description, www, setting, page_order, created, lang, user_type,"
    " quota, default_watermark, can_publish_fb FROM users ";

}  // namespace

std::string PasswordDigestOf(const std::string& password) { return platform::Md5Hex(password); }

std::optional<Account> AccountStore::Load(const char* where, const std::string& key, int64_t id) {
  auto lock = db_.Lock();
  std::string sql = std::string(kAccountColumns) + where;
  Statement row(db_, sql.c_str());
  if (key.empty()) row.Bind(1, id);
  else row.Bind(1, key).Bind(2, key);
  if (!row.Step()) return std::nullopt;
  Account a;
  a.id = row.Int64(0);
  a.name = row.Text(1);
  a.email = row.Text(2);
  a.passHash = row.Text(3);
  a.fullName = row.Text(4);
  a.description = row.Text(5);
  a.www = row.Text(6);
  a.setting = row.Text(7);
  a.pageOrder = row.Text(8);
  a.created = row.Text(9);
  a.lang = row.Int(10);
  a.userType = row.Int(11);
  a.quota = row.Int64(12);
  a.defaultWatermark = row.Int(13) != 0;
  a.canPublishFb = row.Int(14) != 0;
  return a;
}

std::optional<Account> AccountStore::Find(const std::string& nameOrEmail) {
  if (nameOrEmail.empty()) return std::nullopt;
  return Load("WHERE name = ?1 OR email = ?2 LIMIT 1", nameOrEmail, 0);
}

std::optional<Account> AccountStore::FindById(int64_t id) { return Load("WHERE id = ?1", "", id); }

std::optional<Account> AccountStore::Authenticate(const std::string& nameOrEmail, const std::string& digest) {
  if (!IsPasswordDigest(digest)) return std::nullopt;
  std::optional<Account> account = Find(nameOrEmail);
  if (!account) return std::nullopt;
  if (cache_.Contains(account->id, account->passHash, digest)) return account;
  if (!VerifyPasswordDigest(account->passHash, digest)) return std::nullopt;
  cache_.Remember(account->id, account->passHash, digest);
  return account;
}

CheckCode AccountStore::CheckName(const std::string& name) {
  if (!IsValidUserName(name)) return kCheckFormat;
  return Find(name) ? kCheckUsed : kCheckFree;
}

CheckCode AccountStore::CheckEmail(const std::string& email) {
  if (!IsValidEmail(email)) return kCheckFormat;
  return Find(email) ? kCheckUsed : kCheckFree;
}

CreateUserCode AccountStore::Create(const std::string& name, const std::string& email, const std::string& password,
                                    int lang, int64_t* userId) {
  if (name.empty()) return kNickEmpty;
  if (!IsValidUserName(name)) return kNickFormat;
  if (Find(name)) return kNickUsed;
  if (email.empty()) return kEmailEmpty;
  if (!IsValidEmail(email)) return kEmailFormat;
  if (Find(email)) return kEmailUsed;
  if (password.empty()) return kPasswordEmpty;
  std::string digest = password;
  if (!IsPasswordDigest(password)) {
    if (!IsValidPasswordText(password)) return kPasswordFormat;
    digest = PasswordDigestOf(password);
  }
  std::string hash = HashPasswordDigest(digest);
  if (hash.empty()) return kCreateFailed;
  auto lock = db_.Lock();
  // The name or the address may have been taken since the checks above.
  if (Find(name)) return kNickUsed;
  if (Find(email)) return kEmailUsed;
  Statement insert(db_, "INSERT INTO users (name, email, pass_hash, lang, created) VALUES (?,?,?,?,?)");
  insert.Bind(1, name).Bind(2, email).Bind(3, hash).Bind(4, lang > 0 ? lang : 1033).Bind(5, FormatClock(std::time(nullptr)));
  if (!insert.Run()) return kCreateFailed;
  if (userId != nullptr) *userId = db_.LastInsertId();
  return kCreateOk;
}

bool AccountStore::SetSetting(int64_t userId, const std::string& setting) {
  auto lock = db_.Lock();
  Statement update(db_, "UPDATE users SET setting = ? WHERE id = ?");
  update.Bind(1, setting).Bind(2, userId);
  return update.Run();
}

bool AccountStore::SetDetails(int64_t userId, const std::string& fullName, const std::string& description,
                              const std::string& www, int lang, const std::string& pageOrder, bool defaultWatermark) {
  auto lock = db_.Lock();
  Statement update(db_,
                   "UPDATE users SET full_name = ?, description = ?, www = ?, lang = CASE WHEN ? > 0 THEN ? ELSE lang END,"
                   " page_order = ?, default_watermark = ? WHERE id = ?");
  update.Bind(1, fullName).Bind(2, description).Bind(3, www).Bind(4, lang).Bind(5, lang).Bind(6, pageOrder);
  update.Bind(7, defaultWatermark ? 1 : 0).Bind(8, userId);
  return update.Run();
}

bool AccountStore::SetPasswordDigest(int64_t userId, const std::string& digest) {
  if (!IsPasswordDigest(digest)) return false;
  std::string hash = HashPasswordDigest(digest);
  if (hash.empty()) return false;
  auto lock = db_.Lock();
  Statement update(db_, "UPDATE users SET pass_hash = ? WHERE id = ?");
  update.Bind(1, hash).Bind(2, userId);
  bool ok = update.Run();
  cache_.Forget(userId);
  return ok;
}

std::vector<std::string> AccountStore::EmailHistory(int64_t userId) {
  auto lock = db_.Lock();
  Statement rows(db_, "SELECT email FROM email_history WHERE user_id = ? ORDER BY used, email");
  rows.Bind(1, userId);
  std::vector<std::string> list;
  while (rows.Step()) list.push_back(rows.Text(0));
  return list;
}

void AccountStore::AddEmailHistory(int64_t userId, const std::vector<std::string>& addresses) {
  auto lock = db_.Lock();
  Transaction tx(db_);
  for (const std::string& address : addresses) {
    Statement upsert(db_,
                     "INSERT INTO email_history (user_id, email, used) VALUES (?, ?, strftime('%s','now'))"
                     " ON CONFLICT(user_id, email) DO UPDATE SET used = excluded.used");
    upsert.Bind(1, userId).Bind(2, address);
    upsert.Run();
  }
  tx.Commit();
}

bool AccountStore::RemoveEmailHistory(int64_t userId, const std::string& email) {
  auto lock = db_.Lock();
  Statement remove(db_, "DELETE FROM email_history WHERE user_id = ? AND email = ?");
  remove.Bind(1, userId).Bind(2, email);
  return remove.Run() && db_.Changes() > 0;
}

int64_t AccountStore::UsedSize(int64_t userId) {
  auto lock = db_.Lock();
  Statement sum(db_, "SELECT COALESCE(SUM(size), 0) FROM albums WHERE user_id = ?");
  sum.Bind(1, userId);
  return sum.Step() ? sum.Int64(0) : 0;
}

std::string AccountStore::NewSessionCode(int64_t userId) {
  std::string code = RandomHex(16);
  auto lock = db_.Lock();
  Statement insert(db_, "INSERT INTO sessions (code, user_id, created) VALUES (?, ?, strftime('%s','now'))");
  insert.Bind(1, code).Bind(2, userId);
  insert.Run();
  Statement prune(db_, "DELETE FROM sessions WHERE created < strftime('%s','now') - 7*86400");
  prune.Run();
  return code;
}

bool AccountStore::SessionCodeKnown(const std::string& code) {
  auto lock = db_.Lock();
  Statement row(db_, "SELECT 1 FROM sessions WHERE code = ?");
  row.Bind(1, code);
  return row.Step();
}

}  // namespace service
