#pragma once
// An advisory lock (flock) on a lock file, held for the object's lifetime.
// flock locks belong to the open file, so two FileLock objects on the same
// file exclude each other even inside one process.
#include <chrono>
#include <string>

namespace platform {

class FileLock {
 public:
  enum class Mode { Wait, Try };

  FileLock() = default;
  // Opens (creating with mode 0600) and locks path exclusively.
  FileLock(const std::string& path, Mode mode);
  // Like Mode::Wait, but gives up (HeldElsewhere() true) when another holder
  // keeps the lock longer than patience, so a stuck program cannot hang this one.
  FileLock(const std::string& path, std::chrono::milliseconds patience);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool IsLocked() const { return fd_ >= 0; }
  // True when the lock could not be taken because another holder has it.
  bool HeldElsewhere() const { return heldElsewhere_; }
  void Unlock();

 private:
  FileLock(const std::string& path, bool wait, std::chrono::milliseconds patience);

  int fd_ = -1;
  bool heldElsewhere_ = false;
};

}  // namespace platform
