/*
 * Locates the program, work and per-user folders and wraps the file queries the program shares.
 * The program folder is computed once. The work folder is cached under a mutex until
 * ResetWorkDirCache. GetUserDir builds on the work folder and keeps the user name to one path
 * component.
 */
#include "app/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/TextConvert.h"
#include "app/Trace.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

std::mutex g_workDirMutex;
std::string g_workDir;

}  // namespace

std::string GetProgramDir() {
  // The static initializer runs once; an executable path with no slash yields "./".
  static const std::string dir = [] {
    std::string exe = platform::ExecutablePath();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
  }();
  return dir;
}

std::string GetWorkDir() {
  std::lock_guard<std::mutex> guard(g_workDirMutex);
  if (g_workDir.empty()) {
    std::string temp = platform::UserTempDir();
    std::string dir = temp.empty() ? GetProgramDir() + "temp/" : temp + "ZorvoNet/";
    // The temp folder may be shared with other users: a "ZorvoNet" there that
    // is a link or belongs to someone else must not receive this user's photos.
    if (!platform::EnsurePrivateDir(dir) && !temp.empty()) {
      // mkdtemp swaps the six X characters for a unique suffix and creates a folder readable only
      // by its owner.
      std::string own = temp + "ZorvoNet-XXXXXX";
      if (::mkdtemp(own.data()) != nullptr) dir = own + "/";
    }
    // The chosen folder is cached, even the program-folder fallback, until ResetWorkDirCache.
    g_workDir = dir;
  }
  return g_workDir;
}

void ResetWorkDirCache() {
  std::lock_guard<std::mutex> guard(g_workDirMutex);
  g_workDir.clear();
}

// The user name comes from the service's login answer and names a folder that
// logout empties, so it must stay a single component inside the work folder.
std::string GetUserDir(std::string_view name) {
  std::string component(name);
  bool single = !component.empty() && component != "." && component != ".." &&
                component.find('/') == std::string::npos && component.find('\0') == std::string::npos;
  if (!single) {
    // Anything else, such as "a/b" or "..", goes through SanitizeFileName; an empty or all-dot
    // result becomes "user".
    component = SanitizeFileName(name);
    if (component.find_first_not_of('.') == std::string::npos) component = "user";
  }
  return GetWorkDir() + component + "/";
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string UrlNameOf(std::string_view url) {
  size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string ChangeExtension(std::string_view path, std::string_view newExtension) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder name, so "dir.v/file" with ".jpg" gives
  // "dir.v/file.jpg".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string(path).append(newExtension);
  return std::string(path.substr(0, dot)).append(newExtension);
}

bool IsNotJpg(std::string_view path) {
  // The last four characters are compared case-insensitively, so "A.JPG" counts as jpg and ".jpeg"
  // does not; shorter paths never do.
  if (path.size() < 4) return true;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail != ".jpg";
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  // A missing path or empty name gives 0, the same as an empty file.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

std::string ReadWholeFile(const std::string& path) {
  std::string content;
  if (!platform::ReadFile(path, content)) return {};
  return content;
}

bool CreateFolder(const std::string& path) {
  if (platform::MakeDirs(path)) return true;
  std::string text = "CreateDirectory " + path + " failed: " + SystemErrorText(0);
  WriteTrace(1, static_cast<int>(text.size()), "%s\n", text.c_str());
  return false;
}

bool EmptyFolder(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A folder replaced by a link would have its target emptied instead: refuse.
  std::string noSlash = path;
  while (noSlash.size() > 1 && noSlash.back() == '/') noSlash.pop_back();
  if (fs::is_symlink(noSlash, ec)) {
    TraceText(kTraceError, "Folder " + path + " is a link; its contents are not deleted");
    return false;
  }
  fs::directory_iterator it(path, ec);
  if (ec) return false;
  bool ok = true;
  for (const fs::directory_entry& entry : it) {
    // remove_all removes a link itself and never descends through one.
    fs::remove_all(entry.path(), ec);
    // Deletion goes on past failures; the result only records that one occurred.
    if (ec) ok = false;
  }
  return ok;
}

std::string SystemErrorText(int code) {
  // errno is read first, before any other call can change it.
  if (code == 0) code = errno;
  if (code == 0) return {};
  std::string message = platform::ErrorText(code);
  return std::to_string(code) + " - " + (message.empty() ? "Unknown error" : message);
}

std::string FindProgram(std::string_view name) {
  if (name.empty()) return {};
  std::string local = GetProgramDir() + std::string(name);
  // A program-folder copy needs only execute permission, while PATH candidates must also be
  // regular files.
  if (::access(local.c_str(), X_OK) == 0) return local;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view dirs(path);
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // With PATH "/usr/bin::/bin", /usr/bin is tried, the empty entry skipped, then /bin.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;  // an empty entry would mean the current folder
    std::string candidate = dir + "/" + std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}
