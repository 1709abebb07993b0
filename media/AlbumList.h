#pragma once
// The user's albums as the server lists them (GetAlbums), with the list's
// own lock and the title thumbnails the albums screen keeps between loads.
#include <FreeImagePlus.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/AutoLock.h"
#include "media/Album.h"

class CAlbumList {
 public:
  // syncTimeoutMs: how long SetFromXml waits for the list's lock.
  explicit CAlbumList(long syncTimeoutMs = 5000) : syncTimeoutMs_(syncTimeoutMs) {}

  // Replaces the list with the "album" elements of xml. When the lock
  // cannot be taken, the list stays as it is (traced).
  bool SetFromXml(std::string_view xml);

  Album* FindById(int id) const;
  Album* FindOtherByServerDir(std::string_view dir, int excludeId) const;
  bool ExistsOtherWithServerDir(std::string_view dir, int id) const;
  Album* FindOtherByName(std::string_view name, int excludeId) const;
  bool ExistsOtherWithName(std::string_view name, int id) const;

  size_t Count() const;
  // Holders of the lock may walk the list.
  CKorvelLock& Lock() const { return lock_; }
  const std::vector<std::unique_ptr<Album>>& Albums() const { return albums_; }

  // Title thumbnails by album id, small and large.
  std::map<int, fipImage> smallThumbs;
  std::map<int, fipImage> largeThumbs;

 private:
  long syncTimeoutMs_;
  mutable CKorvelLock lock_;
  std::vector<std::unique_ptr<Album>> albums_;
};
