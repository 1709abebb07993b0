/*
 * Turns the service command line into ServiceOptions, then fills in defaults and normalises
 * folders. Arguments are read left to right, and each option that takes a value consumes the next
 * argument. A repeated option overwrites the earlier value, except --add-user, which appends an
 * account. Any failure returns false with the message followed by the usage text. --help also
 * returns false but sets helpShown, so the caller can tell it apart from an error. On success
 * every folder ends in "/".
 */
#include "service/ServiceOptions.h"

#include <cstdlib>

#include "app/Files.h"
#include "service/FormData.h"

namespace service {

namespace {

// Accepts only text that ParseStrictInt accepts and that falls within [minimum, maximum]; out is
// left untouched on failure.
bool ParseNumber(const std::string& text, int minimum, int maximum, int* out) {
  long long value = 0;
  if (!ParseStrictInt(text, &value) || value < minimum || value > maximum) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

std::string ServiceUsage() {
  return "Usage: zorvo-service [options]\n"
         "  --data DIR                 database and stored files (created if missing)\n"
         "  --listen HOST:PORT         listen address, default 127.0.0.1:47080 (port 0 = any free port)\n"
         "  --web-host HOST:PORT       host name used in page addresses, default localhost:<port>\n"
         "  --lang DIR                 language files served to the client, default the program folder\n"
         "  --update-dir DIR           folder holding update/ and update_test/, default <data>/stahnout\n"
         "  --add-user EMAIL PASSWORD [NAME]   create an account\n"
         "  --seed-demo                create the demo account demo@zorvo.test / demo with a sample album\n"
         "  --no-serve                 do the set-up actions above and exit\n"
         "  --admin-token TOKEN        enable the admin endpoint /admin/ on loopback with this token\n"
         "  --quiet                    log only warnings and errors\n"
         "  --fast-password-hash       tests only: store new password hashes with the smallest work factors\n"
         "Test knobs (all off by default):\n"
         "  --retry N [--retry-command OP]      answer \"retry\" to the next N API requests\n"
         "  --delay-ms MS                       wait before every answer\n"
         "  --upload-delay MS                   uploadDelay sent with every uploaded file\n"
         "  --optimum-request-time MS           video block hint optimumRequestTime\n"
         "  --optimal-threads N                 video block hint optimalNumThreads\n"
         "  --fail-command OP [--fail-count N]  make one operation fail\n"
         "  --status CODE [--status-count N] [--status-command OP|PATH]  answer an HTTP status\n"
         "  --message TEXT [--message-error]    start-up message for the client\n";
}

bool ParseHostPort(const std::string& text, std::string* host, int* port) {
  // rfind takes the last colon, so "[::1]:8080" splits into "[::1]" and "8080" before the brackets
  // are removed; ":80" has no host and fails.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  int value = 0;
  // Port 0 is in range, and the usage text gives it as any free port.
  if (!ParseNumber(text.substr(colon + 1), 0, 65535, &value)) return false;
  std::string h = text.substr(0, colon);
  // Requiring more than 2 characters leaves "[]" as it is instead of turning it into an empty
  // host.
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  *host = h;
  *port = value;
  return true;
}

bool ParseServiceOptions(int argc, const char* const* argv, ServiceOptions& options, std::string* message,
                         bool* helpShown) {
  if (helpShown != nullptr) *helpShown = false;
  auto fail = [&](const std::string& text) {
    if (message != nullptr) *message = text + "\n\n" + ServiceUsage();
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // next advances i itself, so the loop's own ++i then steps past the consumed value; a missing
    // value returns false and leaves out unchanged.
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    auto nextInt = [&](int minimum, int maximum, int* out) {
      std::string text;
      return next(&text) && ParseNumber(text, minimum, maximum, out);
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      if (helpShown != nullptr) *helpShown = true;
      if (message != nullptr) *message = ServiceUsage();
      return false;
    } else if (arg == "--data") {
      // The value is stored before the emptiness test, so both a missing and an empty folder fail.
      if (!next(&options.dataDir) || options.dataDir.empty()) return fail("--data needs a folder.");
    } else if (arg == "--listen") {
      if (!next(&text) || !ParseHostPort(text, &options.listenHost, &options.listenPort))
        return fail("--listen needs HOST:PORT, for example 127.0.0.1:47080.");
    } else if (arg == "--web-host") {
      if (!next(&options.webHost) || options.webHost.empty()) return fail("--web-host needs HOST:PORT.");
    } else if (arg == "--lang") {
      // --lang and --update-dir accept an empty value, which the defaults below then replace.
      if (!next(&options.langDir)) return fail("--lang needs a folder.");
    } else if (arg == "--update-dir") {
      if (!next(&options.updateDir)) return fail("--update-dir needs a folder.");
    } else if (arg == "--admin-token") {
      // Tokens shorter than 8 characters are refused.
      if (!next(&options.adminToken) || options.adminToken.size() < 8)
        return fail("--admin-token needs a token of at least 8 characters.");
    } else if (arg == "--add-user") {
      NewAccount account;
      if (!next(&account.email) || !next(&account.password))
        return fail("--add-user needs an e-mail address and a password.");
      if (i + 1 < argc && argv[i + 1][0] != '-') account.name = argv[++i];
      options.addUsers.push_back(account);
    } else if (arg == "--seed-demo") {
      options.seedDemo = true;
    } else if (arg == "--no-serve") {
      options.serve = false;
    } else if (arg == "--fast-password-hash") {
      options.fastPasswordHash = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--retry") {
      if (!nextInt(0, 1000000, &options.knobs.retryCount)) return fail("--retry needs a count.");
    } else if (arg == "--retry-command") {
      if (!next(&options.knobs.retryCommand)) return fail("--retry-command needs an operation name.");
    } else if (arg == "--delay-ms") {
      if (!nextInt(0, 600000, &options.knobs.delayMs)) return fail("--delay-ms needs milliseconds.");
    } else if (arg == "--upload-delay") {
      if (!nextInt(0, 600000, &options.knobs.uploadDelay)) return fail("--upload-delay needs milliseconds.");
    } else if (arg == "--optimum-request-time") {
      if (!nextInt(0, 10000000, &options.knobs.optimumRequestTime))
        return fail("--optimum-request-time needs milliseconds.");
    } else if (arg == "--optimal-threads") {
      if (!nextInt(0, 64, &options.knobs.optimalNumThreads)) return fail("--optimal-threads needs a count.");
    } else if (arg == "--fail-command") {
      if (!next(&options.knobs.failCommand)) return fail("--fail-command needs an operation name.");
    } else if (arg == "--fail-count") {
      // The fail and status counts accept -1, while --retry starts at 0.
      if (!nextInt(-1, 1000000, &options.knobs.failCount)) return fail("--fail-count needs a count.");
    } else if (arg == "--status") {
      if (!nextInt(100, 599, &options.knobs.statusCode)) return fail("--status needs an HTTP status code.");
    } else if (arg == "--status-count") {
      if (!nextInt(-1, 1000000, &options.knobs.statusCount)) return fail("--status-count needs a count.");
    } else if (arg == "--status-command") {
      if (!next(&options.knobs.statusCommand)) return fail("--status-command needs an operation or path.");
    } else if (arg == "--message") {
      if (!next(&options.knobs.message)) return fail("--message needs a text.");
    } else if (arg == "--message-error") {
      options.knobs.messageIsError = true;
    } else {
      return fail("Unknown option \"" + arg + "\".");
    }
  }
  // The data folder defaults to a service folder under $XDG_DATA_HOME, or under $HOME/.local/share
  // when that is unset; a variable set to an empty string counts as unset.
  if (options.dataDir.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && *xdg != '\0') options.dataDir = std::string(xdg) + "/zorvo-service";
    else if (home != nullptr && *home != '\0') options.dataDir = std::string(home) + "/.local/share/zorvo-service";
    else return fail("No data folder: give --data DIR.");
  }
  // dataDir is non-empty at this point, so back() always has a character to read.
  if (options.dataDir.back() != '/') options.dataDir += '/';
  if (options.webHost.rfind("http://", 0) == 0) options.webHost.erase(0, 7);
  while (!options.webHost.empty() && options.webHost.back() == '/') options.webHost.pop_back();
  if (options.langDir.empty()) options.langDir = GetProgramDir();
  // The slash is added only when a folder is known, so an empty langDir stays empty.
  if (!options.langDir.empty() && options.langDir.back() != '/') options.langDir += '/';
  // dataDir already ends in "/", so the default update folder needs no extra separator, and
  // updateDir is never empty when the next line reads its last character.
  if (options.updateDir.empty()) options.updateDir = options.dataDir + "stahnout/";
  if (options.updateDir.back() != '/') options.updateDir += '/';
  return true;
}

}  // namespace service
