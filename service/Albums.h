#pragma once
// Albums and their items as the service stores them: rows in SQLite, files
// in the album's kind folders (Storage).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/AlbumXml.h"
#include "service/Database.h"
#include "service/Storage.h"

namespace service {

class AlbumStore {
 public:
  AlbumStore(Database& db, Storage& storage) : db_(db), storage_(storage) {}

  std::optional<AlbumRecord> Get(int64_t albumId);
  std::optional<AlbumRecord> FindByDir(int64_t userId, const std::string& serverDir);
  std::vector<AlbumRecord> List(int64_t userId);
  // Visible albums of every account whose category list holds categoryId.
  std::vector<AlbumRecord> ListInCategory(int categoryId);
  std::vector<ItemRecord> Items(int64_t albumId);
  // The item with its album's id; nothing when unknown.
  std::optional<ItemRecord> FindItem(int64_t itemId, int64_t* albumId);
  std::optional<ItemRecord> FindItemByName(int64_t albumId, const std::string& fileName);

  // A new album from the setting XML, marked as being uploaded. 0 on failure.
  int64_t Create(int64_t userId, const std::string& serverDir, const AlbumSettings& settings,
                 const std::vector<ItemInput>& items, std::string* error);
  // Stores the settings and makes the item list equal to items: new items get
  // numbers, items not listed are removed with their files.
  bool Apply(const AlbumRecord& album, const AlbumSettings& settings, const std::vector<ItemInput>& items,
             int uploading, std::string* error);
  bool Delete(const AlbumRecord& album);
  // Adds or updates one item (an uploaded file's "setting"); its number.
  int64_t UpsertItem(int64_t albumId, const ItemInput& item);
  bool SetVideo(int64_t albumId, const std::string& fileName, const std::string& videoXml,
                const std::string& videoFile, int64_t* itemId);
  bool SetThumbPos(int64_t itemId, const std::string& thumbPos);
  bool SaveAdditionalInfo(int64_t albumId, int categoryId, const std::string& valueSet);
  void CountView(int64_t albumId);
  // Measures the album's folder and stores its size; the new size.
  int64_t RefreshSize(const AlbumRecord& album);
  void Touch(int64_t albumId);

 private:
  std::optional<AlbumRecord> LoadOne(const char* where, int64_t a, const std::string* b);
  void RemoveItemFiles(const AlbumRecord& album, const std::string& fileName, const std::string& videoFile);
  Database& db_;
  Storage& storage_;
};

}  // namespace service
