/*
 * Stores and reads the service's side records: queued mail, bug reports, usage statistics, install
 * reports, one-time login tickets and password-reset tokens. Each function holds the database lock
 * for its whole unit of work and binds every value. Inserts return the new row id, or 0 when the
 * insert fails. Tickets live 300 seconds and reset tokens one day, with expiry kept as Unix
 * seconds from SQLite's own clock. RecordsXml turns one of four listing tables into an XML
 * document.
 */
#include "service/Records.h"

#include <ctime>

#include "app/SizeTime.h"
#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "service/Credentials.h"

namespace service {

namespace {

// Timestamp text for the created columns, taken from the local clock through FormatClock.
std::string Now() { return FormatClock(std::time(nullptr)); }
constexpr int kTicketSeconds = 300;
constexpr int kResetSeconds = 86400;

// Admin listings escape the stored texts so that they stay one XML element each.
std::string Escape(const std::string& text) {
  // Only <, > and & are replaced; quotes pass through unchanged.
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

}  // namespace

int64_t StoreMail(Database& db, int64_t userId, const std::string& to, const std::string& subject,
                  const std::string& message, const std::string& from) {
  auto lock = db.Lock();
  Statement insert(db, "INSERT INTO outbox (user_id, mail_to, subject, message, mail_from, created) VALUES (?,?,?,?,?,?)");
  insert.Bind(1, userId).Bind(2, to).Bind(3, subject).Bind(4, message).Bind(5, from).Bind(6, Now());
  return insert.Run() ? db.LastInsertId() : 0;
}

std::vector<OutboxMail> ListOutbox(Database& db) {
  auto lock = db.Lock();
  // COALESCE turns mail that is not tied to an account into user 0.
  Statement rows(db, "SELECT id, COALESCE(user_id, 0), mail_to, subject, message, mail_from, created FROM outbox ORDER BY id");
  std::vector<OutboxMail> list;
  while (rows.Step())
    list.push_back({rows.Int64(0), rows.Int64(1), rows.Text(2), rows.Text(3), rows.Text(4), rows.Text(5), rows.Text(6)});
  return list;
}

int64_t StoreBugReport(Database& db, int64_t userId, const std::string& report, const std::string& fileName) {
  auto lock = db.Lock();
  Statement insert(db, "INSERT INTO bug_reports (user_id, report, file_name, created) VALUES (?,?,?,?)");
  // An id of zero or less is stored as NULL rather than as a user; the bugs listing reads it back
  // as 0.
  if (userId > 0) insert.Bind(1, userId);
  else insert.BindNull(1);
  insert.Bind(2, report).Bind(3, fileName).Bind(4, Now());
  return insert.Run() ? db.LastInsertId() : 0;
}

bool SetBugReportFile(Database& db, int64_t reportId, const std::string& storedFile) {
  auto lock = db.Lock();
  Statement update(db, "UPDATE bug_reports SET stored_file = ? WHERE id = ?");
  update.Bind(1, storedFile).Bind(2, reportId);
  return update.Run();
}

int64_t StoreStatistic(Database& db, const std::string& uuid, const std::string& statistic) {
  auto lock = db.Lock();
  Statement insert(db, "INSERT INTO statistics (uuid, statistic, created) VALUES (?,?,?)");
  insert.Bind(1, uuid).Bind(2, statistic).Bind(3, Now());
  return insert.Run() ? db.LastInsertId() : 0;
}

int64_t StoreInstallReport(Database& db, const std::string& status, const std::string& remote, const std::string& agent) {
  auto lock = db.Lock();
  Statement insert(db, "INSERT INTO installs (status, remote, agent, created) VALUES (?,?,?,?)");
  insert.Bind(1, status).Bind(2, remote).Bind(3, agent).Bind(4, Now());
  return insert.Run() ? db.LastInsertId() : 0;
}

std::string NewLoginTicket(Database& db, int64_t userId) {
  // Twenty random bytes give a 40-digit hex ticket. It is made before the lock is taken, so the
  // database is not held during generation.
  std::string ticket = RandomHex(20);
  auto lock = db.Lock();
  // Expired tickets are deleted each time a new one is made; a failed prune does not stop the
  // insert.
  Statement prune(db, "DELETE FROM tickets WHERE expires < strftime('%s','now')");
  prune.Run();
  Statement insert(db, "INSERT INTO tickets (ticket, user_id, expires) VALUES (?, ?, strftime('%s','now') + ?)");
  insert.Bind(1, ticket).Bind(2, userId).Bind(3, kTicketSeconds);
  return insert.Run() ? ticket : std::string();
}

int64_t RedeemLoginTicket(Database& db, const std::string& ticket) {
  if (ticket.empty()) return 0;
  auto lock = db.Lock();
  // A ticket counts only while it is unused and unexpired. Lookup and marking run under one lock,
  // so one ticket yields a user id only once.
  Statement row(db, "SELECT user_id FROM tickets WHERE ticket = ? AND used = 0 AND expires >= strftime('%s','now')");
  row.Bind(1, ticket);
  if (!row.Step()) return 0;
  int64_t userId = row.Int64(0);
  Statement use(db, "UPDATE tickets SET used = 1 WHERE ticket = ?");
  use.Bind(1, ticket);
  use.Run();
  return userId;
}

std::string NewPasswordReset(Database& db, int64_t userId) {
  std::string token = RandomHex(20);
  auto lock = db.Lock();
  Statement insert(db, "INSERT INTO password_resets (token, user_id, expires) VALUES (?, ?, strftime('%s','now') + ?)");
  insert.Bind(1, token).Bind(2, userId).Bind(3, kResetSeconds);
  return insert.Run() ? token : std::string();
}

// With consume false the token is only checked and stays usable; with true it is marked used, and
// later checks return 0.
int64_t CheckPasswordReset(Database& db, const std::string& token, bool consume) {
  if (token.empty()) return 0;
  auto lock = db.Lock();
  Statement row(db, "SELECT user_id FROM password_resets WHERE token = ? AND used = 0 AND expires >= strftime('%s','now')");
  row.Bind(1, token);
  if (!row.Step()) return 0;
  int64_t userId = row.Int64(0);
  if (consume) {
    Statement use(db, "UPDATE password_resets SET used = 1 WHERE token = ?");
    use.Bind(1, token);
    use.Run();
  }
  return userId;
}

std::string RecordsXml(Database& db, const std::string& kind) {
  struct Listing {
    const char* kind;
    const char* sql;
    const char* element;
    // Up to seven column names per row; a nullptr ends a shorter list, and each name pairs with
    // the SELECT column at the same position.
    const char* columns[7];
  };
  static const Listing listings[] = {
      {"outbox", "SELECT id, COALESCE(user_id,0), mail_to, subject, message, mail_from, created FROM outbox ORDER BY id",
       "mail", {"id", "userID", "to", "subject", "message", "from", "created"}},
      {"bugs", "SELECT id, COALESCE(user_id,0), report, file_name, stored_file, created FROM bug_reports ORDER BY id",
       "bug", {"id", "userID", "report", "fileName", "storedFile", "created", nullptr}},
      {"stats", "SELECT id, uuid, statistic, created FROM statistics ORDER BY id", "statistic",
       {"id", "uuid", "statistic", "created", nullptr, nullptr, nullptr}},
      {"installs", "SELECT id, status, remote, agent, created FROM installs ORDER BY id", "install",
       {"id", "status", "remote", "agent", "created", nullptr, nullptr}},
  };
  for (const Listing& listing : listings) {
    if (kind != listing.kind) continue;
    auto lock = db.Lock();
    Statement rows(db, listing.sql);
    std::string xml = "<" + kind + ">";
    while (rows.Step()) {
      xml += "<" + std::string(listing.element) + ">";
      // A NULL column, such as a stored_file that was never set, comes out as an empty element.
      for (int c = 0; c < 7 && listing.columns[c] != nullptr; ++c) xml += MakeTag(listing.columns[c], Escape(rows.Text(c)));
      xml += "</" + std::string(listing.element) + ">";
    }
    xml += "</" + kind + ">";
    return xml;
  }
  // A kind that is not in the table yields an empty string, not an empty element.
  return {};
}

}  // namespace service
