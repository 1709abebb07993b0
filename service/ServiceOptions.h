#pragma once
// The command line of zorvo-service.
#include <string>
#include <vector>

#include "service/TestKnobs.h"

namespace service {

struct NewAccount {
  std::string email;
  std::string password;
  std::string name;  // derived from the e-mail when not given
};

struct ServiceOptions {
  std::string dataDir;           // SQLite database and stored files
  std::string listenHost = "127.0.0.1";
  int listenPort = 47080;        // 0 picks a free port
  std::string webHost;           // host[:port] the pages and links name; default localhost:<port>
  std::string langDir;           // language files served under client14/lang/
  std::string updateDir;         // holds update/ and update_test/; default <data>/stahnout
  std::string adminToken;        // enables the admin endpoint when not empty
  std::vector<NewAccount> addUsers;
  bool seedDemo = false;
  bool serve = true;             // --no-serve: only do the set-up actions
  bool quiet = false;
  bool fastPasswordHash = false;  // tests only: smallest hash work factors
  KnobValues knobs;
};

// Fills options from argv. On a mistake returns false with a message for the
// user; --help also returns false with the usage text and *helpShown set.
bool ParseServiceOptions(int argc, const char* const* argv, ServiceOptions& options, std::string* message,
                         bool* helpShown);

std::string ServiceUsage();

// "HOST:PORT" -> host and port; false when the form is wrong.
bool ParseHostPort(const std::string& text, std::string* host, int* port);

}  // namespace service
