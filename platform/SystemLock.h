#pragma once
// A lock shared by every process of the user, identified by a name. It stands
// where a system-wide named mutex would: the first holder keeps it until it
// releases it or ends; a second attempt anywhere is refused meanwhile.
#include <string>

#include "platform/FileLock.h"

namespace platform {

class SystemLock {
 public:
  // True when the lock was taken. False when another holder has it (InUse())
  // or when the lock file cannot be made (nothing is held then either).
  bool Acquire(const std::string& name);
  void Release() { lock_.Unlock(); }
  bool IsHeld() const { return lock_.IsLocked(); }
  bool InUse() const { return inUse_; }

  // The lock file for a name: the runtime folder and a digest of the name, so
  // that no part of the name (an e-mail address, say) appears in a file name.
  static std::string LockFilePath(const std::string& name);

 private:
  FileLock lock_;
  bool inUse_ = false;
};

}  // namespace platform
