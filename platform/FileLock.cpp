/*
 * Implements FileLock with flock on a descriptor kept open while the lock is held. All three
 * public constructors share one private one: Wait blocks in flock, Try makes one non-blocking
 * attempt, and the patience form retries without blocking every 10 ms until the deadline.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace platform {

namespace {

// 0 when locked, else the errno of the failure.
int LockOnce(int fd, bool wait) {
  while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

FileLock::FileLock(const std::string& path, Mode mode)
    : FileLock(path, mode == Mode::Wait, std::chrono::milliseconds(0)) {}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience) : FileLock(path, false, patience) {}

FileLock::FileLock(const std::string& path, bool wait, std::chrono::milliseconds patience) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // When the lock file cannot be opened, fd_ stays -1 and heldElsewhere_ stays false.
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int error = LockOnce(fd, wait);
  // With zero patience the deadline has already passed, so Mode::Try makes exactly one attempt.
  while (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    error = LockOnce(fd, false);
  }
  if (error != 0) {
    heldElsewhere_ = (error == EWOULDBLOCK);
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FileLock::~FileLock() { Unlock(); }

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), heldElsewhere_(other.heldElsewhere_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
    heldElsewhere_ = other.heldElsewhere_;
  }
  return *this;
}

void FileLock::Unlock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace platform
