#pragma once
// Where the service keeps its files under the data folder:
//   files/u<user>/a<album>/{images,hdimages,thumb,diff,video}/<file>
//   files/u<user>/a<album>/tmp/           partial writes, renamed into place
//   files/u<user>/unknown/<upload>-<file> original videos sent as "unknown"
//   uploads/<upload>/<block index>        video blocks held for an open upload
//   bugs/<report>-<file>                  files attached to bug reports
// Folders carry numbers only; the one name from a request that reaches the
// disk is a file name that passed CheckNameComponent.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

class Storage {
 public:
  void SetRoot(const std::string& dataDir) { root_ = dataDir; }
  const std::string& Root() const { return root_; }

  std::string UserFolder(int64_t userId) const;
  std::string AlbumFolder(int64_t userId, int64_t albumId) const;
  // kind is one of images, hdimages, thumb, diff, video.
  std::string KindFolder(int64_t userId, int64_t albumId, const std::string& kind) const;
  std::string UnknownVideoFolder(int64_t userId) const;
  std::string UploadFolder(int64_t uploadId) const;
  std::string BugFolder() const;

  // Writes content to folder + name by way of a temporary file in tmpFolder
  // (same file system), so a reader or a crash sees the old file or the new
  // one in full. False with a reason.
  static bool WriteReplacing(const std::string& folder, const std::string& name, std::string_view content,
                             const std::string& tmpFolder, std::string* error);

  // Deletes what writes cut short by a crash left in the temporary folders.
  void RemovePartialWrites() const;

  static bool MakeFolder(const std::string& path);
  // The size of a regular file; -1 when there is none at path.
  static int64_t FileLength(const std::string& path);
  static int64_t FolderSize(const std::string& path);
  static void RemoveTree(const std::string& path);
  // Regular files of a folder with their sizes, sorted by name.
  static std::vector<std::pair<std::string, int64_t>> ListFiles(const std::string& folder);

 private:
  std::string root_;
};

}  // namespace service
