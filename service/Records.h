#pragma once
// What the service keeps on behalf of clients besides albums: the outbox of
// e-mails it was asked to send (stored, never sent), bug reports with their
// log numbers, usage statistics, installation reports, one-time sign-in
// tickets and password-recovery tokens.
#include <cstdint>
#include <string>
#include <vector>

#include "service/Database.h"

namespace service {

struct OutboxMail {
  int64_t id = 0;
  int64_t userId = 0;
  std::string to;
  std::string subject;
  std::string message;
  std::string from;
  std::string created;
};

int64_t StoreMail(Database& db, int64_t userId, const std::string& to, const std::string& subject,
                  const std::string& message, const std::string& from);
std::vector<OutboxMail> ListOutbox(Database& db);

// The report's log number, 0 on failure.
int64_t StoreBugReport(Database& db, int64_t userId, const std::string& report, const std::string& fileName);
bool SetBugReportFile(Database& db, int64_t reportId, const std::string& storedFile);
int64_t StoreStatistic(Database& db, const std::string& uuid, const std::string& statistic);
int64_t StoreInstallReport(Database& db, const std::string& status, const std::string& remote, const std::string& agent);

// A one-time ticket valid for a few minutes; "" on failure.
std::string NewLoginTicket(Database& db, int64_t userId);
// The ticket's account (and the ticket is used up), or 0.
int64_t RedeemLoginTicket(Database& db, const std::string& ticket);

std::string NewPasswordReset(Database& db, int64_t userId);
// The account of a valid token; with consume the token is used up.
int64_t CheckPasswordReset(Database& db, const std::string& token, bool consume);

// Rows of a record table as XML for the admin endpoint.
std::string RecordsXml(Database& db, const std::string& kind);

}  // namespace service
