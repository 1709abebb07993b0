/*
 * Builds the numbered folder paths under the data root and carries out the file work the service
 * needs: atomic replacement through a .part file renamed into place, start-up removal of leftover
 * .part files, sizes and listings. Paths are made by plain concatenation, so the root given to
 * SetRoot needs its trailing separator. The static helpers swallow filesystem errors and report
 * through their return values: false, -1, 0 or an empty list.
 */
#include "service/Storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "service/Credentials.h"

namespace fs = std::filesystem;

namespace service {

// With root "/d/", user 7 and album 3, AlbumFolder gives "/d/files/u7/a3/".
std::string Storage::UserFolder(int64_t userId) const { return root_ + "files/u" + std::to_string(userId) + "/"; }

std::string Storage::AlbumFolder(int64_t userId, int64_t albumId) const {
  return UserFolder(userId) + "a" + std::to_string(albumId) + "/";
}

std::string Storage::KindFolder(int64_t userId, int64_t albumId, const std::string& kind) const {
  return AlbumFolder(userId, albumId) + kind + "/";
}

std::string Storage::UnknownVideoFolder(int64_t userId) const { return UserFolder(userId) + "unknown/"; }
std::string Storage::UploadFolder(int64_t uploadId) const { return root_ + "uploads/" + std::to_string(uploadId) + "/"; }
std::string Storage::BugFolder() const { return root_ + "bugs/"; }

void Storage::RemovePartialWrites() const {
  std::error_code ec;
  std::vector<fs::path> partial;
  // Paths are collected first and deleted afterwards, so removal never disturbs the running
  // iteration; errors are ignored.
  for (const char* top : {"files", "uploads", "bugs"}) {
    fs::path base = fs::path(root_) / top;
    if (!fs::is_directory(base, ec)) continue;
    // Partial writes live in "tmp" folders (and beside the blocks of an
    // upload); an account's own file may well end in ".part" and is kept.
    const bool anyFolder = std::string(top) == "uploads";
    for (fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      if (path.extension() == ".part" && (anyFolder || path.parent_path().filename() == "tmp") &&
          it->is_regular_file(ec))
        partial.push_back(path);
    }
  }
  for (const fs::path& path : partial) fs::remove(path, ec);
}

bool Storage::MakeFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

bool Storage::WriteReplacing(const std::string& folder, const std::string& name, std::string_view content,
                             const std::string& tmpFolder, std::string* error) {
  if (!MakeFolder(folder) || !MakeFolder(tmpFolder)) {
    if (error != nullptr) *error = "Cannot create the folder for " + name + ".";
    return false;
  }
  std::string temp = tmpFolder + RandomHex(8) + ".part";
  // O_EXCL with a random name keeps two writers from ever sharing a temporary file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error != nullptr) *error = "Cannot store " + name + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      // An interrupted write is retried; any other error leaves done short and the store fails.
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(n);
  }
  bool written = done == content.size();
  // errno is kept before close so the message reports the write error; after a failed rename, the
  // rename's errno is reported instead. The temporary file is unlinked on every failure path.
  int savedErrno = errno;
  if (::close(fd) != 0) written = false;
  if (!written || ::rename(temp.c_str(), (folder + name).c_str()) != 0) {
    if (written) savedErrno = errno;
    ::unlink(temp.c_str());
    if (error != nullptr) *error = "Cannot store " + name + ": " + std::strerror(savedErrno);
    return false;
  }
  return true;
}

int64_t Storage::FileLength(const std::string& path) {
  struct stat st {};
  // Also -1 for a directory or any non-regular file.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t Storage::FolderSize(const std::string& path) {
  std::error_code ec;
  int64_t total = 0;
  if (!fs::is_directory(path, ec)) return 0;
  // Unreadable entries are skipped, and a missing folder counts as 0.
  for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) {
      auto size = it->file_size(sizeError);
      if (!sizeError) total += static_cast<int64_t>(size);
    }
  }
  return total;
}

void Storage::RemoveTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::vector<std::pair<std::string, int64_t>> Storage::ListFiles(const std::string& folder) {
  std::vector<std::pair<std::string, int64_t>> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sizeError;
    if (!it->is_regular_file(sizeError)) continue;
    auto size = it->file_size(sizeError);
    if (sizeError) continue;
    files.emplace_back(it->path().filename().string(), static_cast<int64_t>(size));
  }
  // Pairs sort by name first.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace service
