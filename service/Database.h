#pragma once
// A thin layer over one SQLite connection: WAL journal, prepared statements
// with bound values (request texts never become part of the SQL), and scoped
// transactions. One connection serves all request threads; callers hold
// Lock() around each unit of work, so statements never interleave.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace service {

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool Open(const std::string& path, std::string* error);
  void Close();
  // Runs SQL without parameters (schema, pragmas). False with the reason.
  bool Exec(const char* sql, std::string* error = nullptr);
  int64_t LastInsertId() const;
  int Changes() const;
  std::string LastError() const;

  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

// A prepared statement. Bind indexes start at 1, column indexes at 0.
class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Valid() const { return stmt_ != nullptr; }
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
  Statement& Bind(int index, const std::string& value);
  Statement& Bind(int index, const char* value) { return Bind(index, std::string(value)); }
  Statement& BindNull(int index);

  // True while a row is available. Errors end the rows; Ok() tells them apart.
  bool Step();
  // Runs a statement that returns no rows; true on success.
  bool Run();
  bool Ok() const { return ok_; }
  void Reset();

  int64_t Int64(int column) const;
  int Int(int column) const { return static_cast<int>(Int64(column)); }
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = true;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when not committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  bool Commit();
  bool Active() const { return active_; }

 private:
  Database& db_;
  bool active_ = false;
};

}  // namespace service
