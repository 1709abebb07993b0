/*
 * Collects kernel facts from uname, the distribution name from os-release, and the user's language
 * from the locale variables. ReadOsInfo leaves known false and every field empty or zero when
 * uname fails.
 */
#include "platform/OsInfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

std::string OsReleaseValue(const std::string& key) {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // Matching includes the "=" and starts at the line's start, so key "NAME" does not hit
      // "PRETTY_NAME=". /usr/lib/os-release is read only when /etc/os-release lacks the key or
      // cannot be opened.
      if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
      std::string value = line.substr(key.size() + 1);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

}  // namespace

OsInfo ReadOsInfo() {
  OsInfo info;
  utsname u {};
  if (::uname(&u) != 0) return info;
  info.known = true;
  info.kernel = u.sysname;
  info.release = u.release;
  info.machine = u.machine;
  std::sscanf(u.release, "%d.%d.%d", &info.major, &info.minor, &info.patch);
  info.distribution = OsReleaseValue("PRETTY_NAME");
  return info;
}

std::string EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string value = v;
    // Drop the code set and modifier: "cs_CZ.UTF-8@euro" -> "cs_CZ".
    value = value.substr(0, value.find_first_of(".@"));
    // The first non-empty variable decides, so LC_ALL=C.UTF-8 yields "" without LANG being
    // consulted.
    if (value == "C" || value == "POSIX") return {};
    return value;
  }
  return {};
}

}  // namespace platform
