#pragma once
// Caps how many items keep their preview image in memory: the items the
// user looked at last, oldest first, at most 20. The application owns one;
// the item detail page tracks what it shows and the thumbnail list asks
// whether an item is still loaded.
#include <deque>
#include <functional>

#include "app/AutoLock.h"

class AlbumItem;

class CLoadedItems {
 public:
  static constexpr size_t kMaxLoaded = 20;
  // Hands an item whose thumbnail or preview is missing to the thumbnail
  // loader as an urgent request (installed by the album editing page).
  using UrgentRequest = std::function<void(AlbumItem*)>;

  // lock: the application's lock that guards the list.
  explicit CLoadedItems(CKorvelLock& lock) : lock_(lock) {}

  void SetUrgentRequest(UrgentRequest request);
  void TrackLoadedItem(AlbumItem* item);
  void SetCurrentItem(AlbumItem* item);
  AlbumItem* CurrentItem() const;
  void ReleaseLoadedItems();
  bool IsItemLoaded(const AlbumItem* item) const;

 private:
  void RequestIfMissing(AlbumItem* item);

  CKorvelLock& lock_;
  std::deque<AlbumItem*> loaded_;
  AlbumItem* current_ = nullptr;
  UrgentRequest urgent_;
};
