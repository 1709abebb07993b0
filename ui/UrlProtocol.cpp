/*
 * Registers the zorvo: scheme on a freedesktop desktop. It builds a hidden desktop entry whose
 * Exec line runs the program with the address and writes it under the XDG data directory. It then
 * makes the entry the scheme's default through xdg-mime, or, when that tool fails or the result
 * does not verify, by editing mimeapps.list itself. The check compares the entry's exact text and
 * the list's default, so any change of program path counts as unregistered.
 */
#include "ui/UrlProtocol.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "app/Files.h"
#include "app/Trace.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

extern char** environ;

namespace {

const char kMimeType[] = "x-scheme-handler/zorvo";
const char kDefaultsGroup[] = "[Default Applications]";

std::string XdgDir(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  // The variable counts only when it holds an absolute path; otherwise the home directory plus the
  // fallback is used. A trailing slash is added when missing.
  std::string dir = value != nullptr && *value == '/' ? value : platform::HomeDir() + fallbackUnderHome;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// An argument of the Exec key: quoted, with the characters that quoting
// reserves escaped; then the backslashes doubled as every desktop-entry
// string value needs.
std::string ExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    // For /opt/a"b the quoted form is "/opt/a\"b" and the escaped form is "/opt/a\\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The handler named first for the scheme in the defaults group of mimeapps.list.
std::string DefaultHandler(const std::string& listText) {
  std::istringstream lines(listText);
  std::string line;
  bool inDefaults = false;
  while (std::getline(lines, line)) {
    // Carriage returns are stripped so that lists saved with CRLF line ends still match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inDefaults = line == kDefaultsGroup;
      continue;
    }
    if (!inDefaults) continue;
    const std::string key = std::string(kMimeType) + "=";
    if (line.compare(0, key.size(), key) == 0) {
      std::string value = line.substr(key.size());
      // Only the first handler counts: "x-scheme-handler/zorvo=zorvo-url.desktop;other.desktop;"
      // gives zorvo-url.desktop, and the result is empty when no such line exists.
      return value.substr(0, value.find(';'));
    }
  }
  return {};
}

// Sets the scheme's default in the defaults group, keeping everything else.
std::string WithDefaultHandler(const std::string& listText) {
  std::istringstream lines(listText);
  std::string line, out;
  bool inDefaults = false, written = false, sawDefaults = false;
  const std::string key = std::string(kMimeType) + "=";
  const std::string entry = key + kUrlDesktopFile + ";";
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      // Leaving the defaults group without having met the scheme's key inserts the entry at the
      // group's end, before the next header.
      if (inDefaults && !written) {
        out += entry + "\n";
        written = true;
      }
      inDefaults = line == kDefaultsGroup;
      sawDefaults = sawDefaults || inDefaults;
    } else if (inDefaults && line.compare(0, key.size(), key) == 0) {
      // The first key line in the group is replaced by the entry; later key lines in the group are
      // dropped.
      if (!written) out += entry + "\n";
      written = true;
      continue;
    }
    out += line + "\n";
  }
  if (!written) {
    // With no defaults group at all, one is appended, so an empty list becomes the group header
    // followed by the entry.
    if (!sawDefaults) out += std::string(kDefaultsGroup) + "\n";
    out += entry + "\n";
  }
  return out;
}

bool RunXdgMime() {
  const char* argv[] = {"xdg-mime", "default", kUrlDesktopFile, kMimeType, nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The tool's output goes to /dev/null. Success needs the spawn, the wait and an exit status of
  // zero.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, "xdg-mime", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::string error;
  // Written through path + ".tmp" with mode 0644; a failure is traced with its error text.
  if (!platform::WriteFileAtomically(path, path + ".tmp", text, 0644, &error)) {
    TraceText(kTraceWarning, "URL protocol: cannot write " + path + ": " + error);
    return false;
  }
  return true;
}

}  // namespace

std::string UrlProtocolDesktopEntry(const std::string& programPath) {
  return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=URL:Zorvo protocol\n" +
         "Exec=" + ExecArgument(programPath) + " %u\n" + "NoDisplay=true\n" + "Terminal=false\n" +
         "MimeType=" + kMimeType + ";\n";
}

std::string UrlProtocolDesktopPath() {
  return XdgDir("XDG_DATA_HOME", ".local/share/") + "applications/" + kUrlDesktopFile;
}

std::string MimeAppsListPath() { return XdgDir("XDG_CONFIG_HOME", ".config/") + "mimeapps.list"; }

bool CheckUrlProtocol(const std::string& programPath) {
  std::string entry;
  if (!platform::ReadFile(UrlProtocolDesktopPath(), entry) || entry != UrlProtocolDesktopEntry(programPath))
    return false;
  std::string list;
  return platform::ReadFile(MimeAppsListPath(), list) && DefaultHandler(list) == kUrlDesktopFile;
}

bool WriteUrlProtocol(const std::string& programPath) {
  std::string desktopPath = UrlProtocolDesktopPath();
  // The directory part keeps its trailing slash: everything up to and including the last '/'.
  if (!platform::MakeDirs(desktopPath.substr(0, desktopPath.rfind('/') + 1))) return false;
  if (!WriteText(desktopPath, UrlProtocolDesktopEntry(programPath))) return false;
  // A zero exit from the tool is not enough on its own; the check decides whether the fallback
  // runs.
  if (RunXdgMime() && CheckUrlProtocol(programPath)) return true;
  // Without the desktop's tool (or when it chose another file) the list is
  // written here, as the freedesktop rules describe it.
  std::string listPath = MimeAppsListPath();
  std::string list;
  platform::ReadFile(listPath, list);
  platform::MakeDirs(listPath.substr(0, listPath.rfind('/') + 1));
  return WriteText(listPath, WithDefaultHandler(list));
}

bool RegisterUrlProtocol(const std::string& programPath) {
  if (CheckUrlProtocol(programPath)) return true;
  // Its result is not used: the second check alone decides the return value.
  WriteUrlProtocol(programPath);
  bool registered = CheckUrlProtocol(programPath);
  if (!registered) TraceText(kTraceWarning, "URL protocol: registration did not verify");
  return registered;
}
