/*
 * Holds the album list behind one lock. SetFromXml rebuilds it from the "album" elements of a
 * server answer. The lookups walk it in list order and return the first hit as a raw pointer. That
 * pointer is owned by the list and is destroyed by the next SetFromXml.
 */
#include "media/AlbumList.h"

#include <cctype>

#include "app/Trace.h"
#include "app/XmlTags.h"

namespace {

// Different lengths fail at once; otherwise each byte is compared after tolower, and the unsigned
// char cast keeps bytes above 127 from reaching tolower as negative values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

bool CAlbumList::SetFromXml(std::string_view xml) {
  CAutoLock hold(lock_, syncTimeoutMs_);
  if (!hold.IsLocked()) {
    TraceText(kTraceError, "Album Manager: chyba pri synchronizaci");
    return false;
  }
  // Cleared only once the lock is held, which destroys every Album and leaves any pointer taken
  // from an earlier lookup dangling.
  albums_.clear();
  for (const std::string& text : GetTagList(xml, "album")) {
    auto album = std::make_unique<Album>();
    album->ReadXml(text);
    albums_.push_back(std::move(album));
  }
  return true;
}

Album* CAlbumList::FindById(int id) const {
  CAutoLock hold(lock_);
  for (const auto& album : albums_)
    if (album->albumID == id) return album.get();
  return nullptr;
}

Album* CAlbumList::FindOtherByServerDir(std::string_view dir, int excludeId) const {
  CAutoLock hold(lock_);
  for (const auto& album : albums_)
    if (EqualsIgnoringCase(album->serverDir, dir) && album->albumID != excludeId) return album.get();
  return nullptr;
}

bool CAlbumList::ExistsOtherWithServerDir(std::string_view dir, int id) const {
  // An empty directory never counts as taken, even when other albums also have an empty serverDir.
  if (dir.empty()) return false;
  // Held while the album found is read: a new list may replace it meanwhile.
  CAutoLock hold(lock_);
  Album* other = FindOtherByServerDir(dir, id);
  // A match whose albumID is 0 or negative does not count as an existing album.
  return other != nullptr && other->albumID > 0;
}

Album* CAlbumList::FindOtherByName(std::string_view name, int excludeId) const {
  CAutoLock hold(lock_);
  // Names compare exactly, so unlike the directory check, "Trip" and "trip" are different albums.
  for (const auto& album : albums_)
    if (album->name == name && album->albumID != excludeId) return album.get();
  return nullptr;
}

bool CAlbumList::ExistsOtherWithName(std::string_view name, int id) const {
  CAutoLock hold(lock_);
  Album* other = FindOtherByName(name, id);
  return other != nullptr && other->albumID > 0;
}

size_t CAlbumList::Count() const {
  CAutoLock hold(lock_);
  return albums_.size();
}
