/*
 * Stores per-user settings by reloading the file for each read. For each change it takes a
 * cross-process lock file, reloads, applies the change and writes the whole document through a
 * temporary file. The path is resolved lazily from the configuration folder, or set explicitly,
 * under its own mutex. A file that cannot be read blocks writes, while one that does not parse is
 * renamed aside and replaced. Protected values are sealed by the platform secret store and then
 * written as ordinary entries.
 */
#include "app/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "app/SettingsDocument.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SecretStore.h"

namespace {

std::mutex g_pathMutex;
std::string g_path;
// Set when another program kept the writers' lock past our patience.
std::atomic<bool> g_lockStuck{false};
constexpr std::chrono::milliseconds kLockPatience{2000};

std::string CurrentPath() {
  std::lock_guard<std::mutex> guard(g_pathMutex);
  // An empty configuration folder leaves the path empty, so every later call asks again and
  // callers treat the empty path as no settings.
  if (g_path.empty()) {
    std::string dir = platform::ConfigDir();
    if (!dir.empty()) g_path = dir + "zorvo.ini";
  }
  return g_path;
}

// Keeps everything up to and including the last '/'. A path without one yields an empty folder, as
// npos + 1 wraps to 0.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The lock file serialises writers of every running copy. Once another program
// kept it past our patience, later writes of this run try once instead of each
// waiting as long again.
platform::FileLock LockWriters(const std::string& path) {
  platform::FileLock lock(path + ".lock", g_lockStuck ? std::chrono::milliseconds(0) : kLockPatience);
  // Recomputed on every lock, so one lock taken normally restores the full wait for later writes.
  g_lockStuck = lock.HeldElsewhere();
  return lock;
}

enum class LoadState { Missing, Loaded, Unreadable, Corrupt };

LoadState Load(const std::string& path, SettingsDocument& doc) {
  std::string text;
  if (!platform::ReadFile(path, text)) {
    // ReadFile's errno tells a file that does not exist yet, which is a normal empty start, from
    // one that exists but cannot be read.
    return errno == ENOENT ? LoadState::Missing : LoadState::Unreadable;
  }
  auto parsed = SettingsDocument::Parse(text);
  if (!parsed) return LoadState::Corrupt;
  doc = std::move(*parsed);
  return LoadState::Loaded;
}

// Keeps a damaged file for the user to inspect and starts afresh.
void SetAside(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // The stamp is local year, month and day, a hyphen, then hour, minute and second, so repeated
  // damage keeps separate copies unless two happen in the same second.
  std::string kept = path + ".corrupt-" + stamp;
  if (std::rename(path.c_str(), kept.c_str()) == 0)
    TraceText(kTraceError, "Settings file " + path + " is damaged; kept as " + kept + " and started empty");
  else
    TraceText(kTraceError, "Settings file " + path + " is damaged and cannot be set aside: " +
                               platform::ErrorText());
}

// Runs change on the current document under the writers' lock and stores the result.
template <typename Change>
bool Update(Change change) {
  std::string path = CurrentPath();
  if (path.empty()) {
    TraceText(kTraceError, "Settings cannot be written: no home folder");
    return false;
  }
  if (!platform::MakeDirs(FolderOf(path), 0700)) {
    TraceText(kTraceError, "Settings folder " + FolderOf(path) + " cannot be created: " + platform::ErrorText());
    return false;
  }
  // The lock is taken before loading so that no other copy writes between this load and the write
  // below; otherwise that copy's change would be lost.
  platform::FileLock lock = LockWriters(path);
  if (!lock.IsLocked()) {
    TraceText(kTraceError, "Settings file " + path + " cannot be locked: " +
                               (lock.HeldElsewhere() ? "another program holds it" : platform::ErrorText()) +
                               "; the change is not saved");
    return false;
  }
  SettingsDocument doc;
  switch (Load(path, doc)) {
    case LoadState::Unreadable:
      // Writing now would replace values that are only hidden, not gone.
      TraceText(kTraceError, "Settings file " + path + " cannot be read (" + platform::ErrorText() +
                                 "); the change is not saved");
      return false;
    // doc stays empty after a failed parse, so the change is applied to a fresh document.
    case LoadState::Corrupt: SetAside(path); break;
    case LoadState::Missing:
    case LoadState::Loaded: break;
  }
  // Returns before writing, so an unchanged value never rewrites the file; a corrupt file has
  // already been set aside by then.
  if (!change(doc)) return true;  // nothing changed
  std::string error;
  // The whole document is written through path.tmp with mode 0600. On failure the trace line
  // carries the reason that comes back in error.
  if (!platform::WriteFileAtomically(path, path + ".tmp", doc.Serialize(), 0600, &error)) {
    TraceText(kTraceError, "Settings not saved: " + error);
    return false;
  }
  return true;
}

std::string Read(std::string_view section, std::string_view entry) {
  std::string path = CurrentPath();
  if (path.empty()) return {};
  SettingsDocument doc;
  switch (Load(path, doc)) {
    case LoadState::Loaded: break;
    case LoadState::Missing: return {};
    case LoadState::Unreadable:
      TraceText(kTraceWarning, "Settings file " + path + " cannot be read: " + platform::ErrorText());
      return {};
    case LoadState::Corrupt:
      // Set aside under the writers' lock, unless a writer replaced it meanwhile.
      Update([](SettingsDocument&) { return false; });
      return {};
  }
  const std::string* value = doc.Find(section, entry);
  return value != nullptr ? *value : std::string();
}

std::string SecretName(std::string_view section, std::string_view entry) {
  // Names a secret by its place: section "proxy" and entry "password" give "proxy/password".
  return std::string(section) + "/" + std::string(entry);
}

}  // namespace

void SetSettingsKey(const std::string& key) {
  std::string base = platform::ConfigDir();  // ends in "zorvo/"
  std::lock_guard<std::mutex> guard(g_pathMutex);
  if (base.empty()) return;
  // Strips the last folder of the configuration path, whose name has the default one's length; key
  // k then gives <parent>/k/k.ini.
  base.resize(base.size() - std::string_view("zorvo/").size());
  g_path = base + key + "/" + key + ".ini";
}

void SetSettingsFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_pathMutex);
  g_path = path;
}

std::string SettingsFilePath() { return CurrentPath(); }

SettingsAccess CheckSettingsAccess() {
  std::string path = CurrentPath();
  // Checks in the order a write would fail: path and folder, then lock, then read, then write
  // access to the folder.
  if (path.empty() || !platform::MakeDirs(FolderOf(path), 0700)) return SettingsAccess::ReadOnly;
  platform::FileLock lock = LockWriters(path);
  if (!lock.IsLocked()) return lock.HeldElsewhere() ? SettingsAccess::Locked : SettingsAccess::ReadOnly;
  SettingsDocument doc;
  // A file that does not parse still counts as usable, since the next write sets it aside.
  if (Load(path, doc) == LoadState::Unreadable) return SettingsAccess::Unreadable;
  // Every write replaces the file through a new one beside it.
  if (::access(FolderOf(path).c_str(), W_OK) != 0) return SettingsAccess::ReadOnly;
  return SettingsAccess::Usable;
}

bool WriteSetting(std::string_view section, std::string_view entry, std::string_view value) {
  return Update([&](SettingsDocument& doc) { return doc.Set(section, entry, value); });
}

std::string ReadSetting(std::string_view section, std::string_view entry) { return Read(section, entry); }

int ReadSettingInt(std::string_view section, std::string_view entry, int defaultValue) {
  std::string value = Read(section, entry);
  // Only an empty value falls back to defaultValue; any other text is handed to ParseDecimal.
  return value.empty() ? defaultValue : ParseDecimal(value);
}

bool WriteSettingInt(std::string_view section, std::string_view entry, int value) {
  return WriteSetting(section, entry, std::to_string(value));
}

StringList ReadList(std::string_view section, std::string_view entry, std::string_view element) {
  return GetTagList(Read(section, entry), element);
}

bool WriteList(std::string_view section, std::string_view entry, std::string_view element,
               const StringList& list) {
  return WriteSetting(section, entry, MakeTagList(list, element));
}

bool AddToHistory(std::string_view section, std::string_view entry, std::string_view element,
                  std::string_view item) {
  // Read and write under one lock so that two copies adding at once keep both items.
  return Update([&](SettingsDocument& doc) {
    const std::string* old = doc.Find(section, entry);
    StringList list = GetTagList(old != nullptr ? *old : std::string(), element);
    // Removing before appending moves an item already listed to the end rather than adding it a
    // second time.
    ListRemove(list, item);
    list.emplace_back(item);
    return doc.Set(section, entry, MakeTagList(list, element));
  });
}

bool RemoveFromHistory(std::string_view section, std::string_view entry, std::string_view element,
                       std::string_view item) {
  return Update([&](SettingsDocument& doc) {
    const std::string* old = doc.Find(section, entry);
    StringList list = GetTagList(old != nullptr ? *old : std::string(), element);
    // An item not in the list changes nothing, so the file is not rewritten.
    if (!ListRemove(list, item)) return false;
    return doc.Set(section, entry, MakeTagList(list, element));
  });
}

bool WriteProtectedSetting(std::string_view section, std::string_view entry, std::string_view secret) {
  std::string name = SecretName(section, entry);
  // The old stored value is read before the write, because ForgetSecret needs it once the entry is
  // cleared.
  std::string old = Read(section, entry);
  std::string stored;
  if (!secret.empty()) {
    // If sealing fails nothing is written, so the previous value stays.
    auto sealed = platform::ProtectSecret(name, secret);
    if (!sealed) {
      TraceText(kTraceError, "Secret for " + name + " cannot be protected; it is not stored");
      return false;
    }
    stored = std::move(*sealed);
  }
  bool ok = WriteSetting(section, entry, stored);
  // A keyring item is kept under the name, so only a cleared entry drops it.
  if (ok && secret.empty()) platform::ForgetSecret(name, old);
  return ok;
}

std::string ReadProtectedSetting(std::string_view section, std::string_view entry) {
  std::string stored = Read(section, entry);
  // An empty entry returns at once without asking the secret store.
  if (stored.empty()) return {};
  std::string name = SecretName(section, entry);
  auto secret = platform::UnprotectSecret(name, stored);
  if (!secret) {
    TraceText(kTraceWarning, "Stored secret " + name + " cannot be opened; it reads as empty");
    return {};
  }
  return *secret;
}
