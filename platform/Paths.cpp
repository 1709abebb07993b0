/*
 * Resolves per-user folders from the XDG and TMPDIR variables, with home-folder and /tmp
 * fallbacks, and creates folders. Environment values count only when absolute. The temp and
 * runtime fallbacks go through EnsurePrivateDir, which creates /tmp/zorvo-<uid>/ on each call and
 * returns "" when it cannot make that folder private.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string EnvDir(const char* name) {
  const char* v = std::getenv(name);
  // XDG requires absolute paths; a relative value is ignored as the standard says.
  if (v == nullptr || v[0] != '/') return {};
  return WithSlash(v);
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PrivateTmpFolder() {
  std::string dir = "/tmp/zorvo-" + std::to_string(::getuid()) + "/";
  return EnsurePrivateDir(dir) ? dir : std::string();
}

}  // namespace

std::string ExecutablePath() {
  char buf[PATH_MAX + 1];
  // readlink adds no terminator, so the returned count sets the string length.
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string HomeDir() {
  // $HOME counts only when it is absolute; otherwise the password entry of the real user id is
  // used.
  if (std::string home = EnvDir("HOME"); !home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return WithSlash(pw->pw_dir);
  return {};
}

namespace {

// The program's folder inside an XDG base folder: the variable's value, else
// the standard place under the home folder.
std::string ProgramFolderIn(const char* variable, const char* underHome) {
  std::string base = EnvDir(variable);
  if (base.empty()) {
    std::string home = HomeDir();
    if (home.empty()) return {};
    // With XDG_CONFIG_HOME unset and HOME=/home/u, ConfigDir gives "/home/u/" + ".config/" +
    // "zorvo/".
    base = home + underHome;
  }
  return base + "zorvo/";
}

}  // namespace

std::string UserTempDir() {
  if (std::string tmp = EnvDir("TMPDIR"); !tmp.empty() && IsDir(tmp)) return tmp;
  return PrivateTmpFolder();
}

std::string ConfigDir() { return ProgramFolderIn("XDG_CONFIG_HOME", ".config/"); }

std::string DataDir() { return ProgramFolderIn("XDG_DATA_HOME", ".local/share/"); }

std::string RuntimeDir() {
  if (std::string dir = EnvDir("XDG_RUNTIME_DIR"); !dir.empty() && IsDir(dir)) return dir;
  return PrivateTmpFolder();
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  // Calls mkdir on each prefix that ends before a '/', and finally on the whole path. For "/a/b/"
  // it tries "/a", then "/a/b", then "/a/b/". EEXIST is accepted at every step.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return IsDir(path);
}

bool EnsurePrivateDir(const std::string& path) {
  // One mkdir covers the usual case. Other failures, such as a missing parent, fall back to
  // creating the whole chain.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (!MakeDirs(path, 0700)) return false;
  }
  // lstat on "dir/" would follow a link, so the name is checked without the slash.
  struct stat st {};
  std::string noSlash = path;
  while (noSlash.size() > 1 && noSlash.back() == '/') noSlash.pop_back();
  if (::lstat(noSlash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  // The group and other bits are cleared only after the folder is proven to be a folder owned by
  // this user.
  if ((st.st_mode & 077) != 0 && ::chmod(noSlash.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace platform
