/*
 * Implements the atomic replace declared in the header with raw POSIX calls, plus a whole-file
 * reader. WriteAll and ReadFile loop until all bytes are moved and retry a call interrupted by
 * EINTR. Every failure path of WriteFileAtomically removes the temporary file before it returns.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Process.h"

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // Keeps the trailing slash: "/a/b.txt" gives "/a/", and a bare name gives "." for the current
  // folder.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what + ": " + ErrorText();
  return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& tempPath,
                         std::string_view content, unsigned mode, std::string* error) {
  int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return Fail(error, "cannot create " + tempPath);
  ::fchmod(fd, mode);
  if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
    std::string reason;
    // The reason is formatted before close and unlink run, so it describes the write or fsync
    // failure.
    Fail(&reason, "cannot write " + tempPath);
    ::close(fd);
    ::unlink(tempPath.c_str());
    if (error != nullptr) *error = reason;
    return false;
  }
  if (::close(fd) != 0) {
    Fail(error, "cannot close " + tempPath);
    ::unlink(tempPath.c_str());
    return false;
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    Fail(error, "cannot replace " + path);
    ::unlink(tempPath.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a valid file either way.
  int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& content) {
  // On a read error, content may hold the part read so far.
  content.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace platform
