/*
 * Keeps a bounded, oldest-first list of items whose previews stay in memory, clears the preview of
 * an item pushed out, and asks the urgent loader for items tracked or shown without a thumbnail or
 * preview. The list lock and the item's lock are both released before the callback runs.
 */
#include "media/LoadedItems.h"

#include <algorithm>

#include "media/AlbumItem.h"

void CLoadedItems::SetUrgentRequest(UrgentRequest request) {
  CAutoLock hold(lock_);
  urgent_ = std::move(request);
}

void CLoadedItems::RequestIfMissing(AlbumItem* item) {
  if (item == nullptr) return;
  bool missing;
  {
    CAutoLock hold(item->lock);
    missing = !item->thumbImage.isValid() || !item->preview.isValid();
  }
  UrgentRequest request;
  {
    CAutoLock hold(lock_);
    // The callback is copied so it runs with no lock held and may take either lock itself.
    request = urgent_;
  }
  if (missing && request) request(item);
}

void CLoadedItems::TrackLoadedItem(AlbumItem* item) {
  AlbumItem* dropped = nullptr;
  {
    CAutoLock hold(lock_);
    loaded_.push_back(item);
    // Duplicates are allowed, so the 21st push drops the oldest entry even when it is the item
    // just pushed again.
    if (loaded_.size() > kMaxLoaded) {
      dropped = loaded_.front();
      loaded_.pop_front();
    }
  }
  // The item taken out may still be in the list further on; its preview
  // stays only then.
  if (dropped != nullptr && !IsItemLoaded(dropped)) {
    CAutoLock hold(dropped->lock);
    dropped->preview.clear();
  }
  RequestIfMissing(item);
}

void CLoadedItems::SetCurrentItem(AlbumItem* item) {
  {
    CAutoLock hold(lock_);
    current_ = item;
  }
  RequestIfMissing(item);
}

AlbumItem* CLoadedItems::CurrentItem() const {
  CAutoLock hold(lock_);
  return current_;
}

void CLoadedItems::ReleaseLoadedItems() {
  CAutoLock hold(lock_);
  while (!loaded_.empty()) {
    AlbumItem* item = loaded_.front();
    loaded_.pop_front();
    if (item != nullptr) {
      CAutoLock itemHold(item->lock);
      item->preview.clear();
    }
  }
}

bool CLoadedItems::IsItemLoaded(const AlbumItem* item) const {
  CAutoLock hold(lock_);
  return std::find(loaded_.begin(), loaded_.end(), item) != loaded_.end();
}
