#pragma once
// The lock object that an owner and its worker share, and a scoped holder.
// The lock is recursive: a thread that holds it may take it again.
#include <chrono>
#include <mutex>

using CKorvelLock = std::recursive_timed_mutex;

constexpr long kInfiniteWait = -1;

class CAutoLock {
 public:
  // Tries to take the lock within timeoutMs (kInfiniteWait waits for ever).
  explicit CAutoLock(CKorvelLock& lock, long timeoutMs = kInfiniteWait) : lock_(&lock) {
    if (timeoutMs == kInfiniteWait) {
      lock_->lock();
    } else if (!lock_->try_lock_for(std::chrono::milliseconds(timeoutMs))) {
      lock_ = nullptr;
    }
  }
  ~CAutoLock() { Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

  // Releases the lock; false when nothing was held.
  bool Unlock() {
    if (lock_ == nullptr) return false;
    lock_->unlock();
    lock_ = nullptr;
    return true;
  }
  bool IsLocked() const { return lock_ != nullptr; }

 private:
  CKorvelLock* lock_;
};
