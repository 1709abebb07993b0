/*
 * Thin wrappers over POSIX and Linux calls for the time, the thread id, the user name, the root
 * check and error text.
 */
#include "platform/Process.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {

uint64_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t ThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

std::string UserName() {
  // The effective user's database entry wins; $USER is read only when that lookup fails.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  if (const char* user = std::getenv("USER")) return user;
  return {};
}

bool IsAdministrator() { return ::geteuid() == 0; }

std::string ErrorText(int code) {
  // With code 0, errno is read here, so callers must call this before anything that may change
  // errno.
  if (code == 0) code = errno;
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = ::strerror_r(code, buf, sizeof buf);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace platform
