/*
 * Wraps one SQLite connection and the statements and transactions that run on it. Open sets the
 * connection up (busy timeout, WAL journal, foreign keys); a Statement prepares SQL against that
 * handle, is filled by chained Bind calls, is read through Step or Run, and remembers in ok_
 * whether any step failed. A Transaction starts a write transaction when built and rolls it back
 * in its destructor unless Commit succeeded. Each failure is logged here as well as reported to
 * the caller.
 */
#include "service/Database.h"

#include "service/ServiceLog.h"

namespace service {

Database::~Database() { Close(); }

bool Database::Open(const std::string& path, std::string* error) {
  // Closing first lets Open be called again on the same object without leaking the earlier
  // connection.
  Close();
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails; that handle's message is used
    // when present, and Close below releases it.
    if (error != nullptr) *error = "Cannot open the database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    Close();
    return false;
  }
  // While another connection is writing the file, calls wait up to 10 seconds instead of failing
  // at once as busy.
  sqlite3_busy_timeout(db_, 10000);
  // WAL keeps committed data through a crash of the process at any moment;
  // NORMAL syncs at checkpoints, which is enough for that.
  if (!Exec("PRAGMA journal_mode=WAL", error) || !Exec("PRAGMA synchronous=NORMAL", error) ||
      !Exec("PRAGMA foreign_keys=ON", error)) {
    Close();
    return false;
  }
  return true;
}

void Database::Close() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool Database::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    if (error != nullptr) *error = text;
    LogError(std::string("SQL failed: ") + text);
    return false;
  }
  return true;
}

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }
std::string Database::LastError() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "no database"; }

Statement::Statement(Database& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    LogError(std::string("SQL prepare failed: ") + db.LastError() + " in: " + sql);
    stmt_ = nullptr;
    ok_ = false;
  }
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may be gone before Step
  // runs.
  if (stmt_ != nullptr) sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (stmt_ != nullptr) sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::Step() {
  if (stmt_ == nullptr) return false;
  int rc = sqlite3_step(stmt_);
  // A row leaves ok_ as it is; only a result other than done clears it, so a loop that ends on
  // false is told apart from a failure through Ok().
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    ok_ = false;
    LogError("SQL step failed: " + db_.LastError());
  }
  return false;
}

bool Statement::Run() {
  // The row flag from Step is ignored, so a statement that happens to yield a row still counts as
  // a success.
  Step();
  return ok_;
}

void Statement::Reset() {
  if (stmt_ != nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // Reset clears an earlier step failure, but a statement that never prepared stays not ok.
  ok_ = stmt_ != nullptr;
}

int64_t Statement::Int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  // The text is fetched before its byte count, so the count matches the converted text; an SQL
  // NULL comes back as "".
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Transaction::Transaction(Database& db) : db_(db) { active_ = db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (active_) db_.Exec("ROLLBACK");
}

bool Transaction::Commit() {
  if (!active_) return false;
  // Cleared before COMMIT so the destructor never issues a second ROLLBACK; a failed COMMIT is
  // rolled back right here instead.
  active_ = false;
  if (db_.Exec("COMMIT")) return true;
  db_.Exec("ROLLBACK");
  return false;
}

}  // namespace service
