#pragma once
// What the program reports about the operating system it runs on.
#include <string>

namespace platform {

struct OsInfo {
  bool known = false;
  int major = 0;        // kernel version numbers from uname
  int minor = 0;
  int patch = 0;
  std::string kernel;   // uname sysname, e.g. "Linux"
  std::string release;  // uname release, e.g. "6.1.0-18-amd64"
  std::string machine;  // uname machine, e.g. "x86_64"
  std::string distribution;  // PRETTY_NAME of /etc/os-release, e.g. "Debian GNU/Linux 12 (bookworm)"
};

OsInfo ReadOsInfo();

// The language and territory of the user's environment (LC_ALL, LC_MESSAGES,
// LANG in that order), for example "cs_CZ"; "" when unset or "C"/"POSIX".
std::string EnvironmentLocale();

}  // namespace platform
