/*
 * Maps a name to a lock file in the runtime folder, named by the first 40 hex digits of the name's
 * SHA-256, and tries that lock once without waiting.
 */
#include "platform/SystemLock.h"

#include "platform/Digest.h"
#include "platform/Paths.h"

namespace platform {

std::string SystemLock::LockFilePath(const std::string& name) {
  std::string dir = RuntimeDir();
  if (dir.empty()) return {};
  return dir + "zorvo-" + Sha256Hex(name).substr(0, 40) + ".lock";
}

bool SystemLock::Acquire(const std::string& name) {
  inUse_ = false;
  std::string path = LockFilePath(name);
  if (path.empty()) return false;
  FileLock lock(path, FileLock::Mode::Try);
  inUse_ = lock.HeldElsewhere();
  if (!lock.IsLocked()) return false;
  // lock_ is replaced only when the attempt succeeds.
  lock_ = std::move(lock);
  return true;
}

}  // namespace platform
