/*
 * Keeps albums and their items in the albums, items and album_info tables, and deletes item files
 * from the per-album folders that Storage names. All reads share two column lists, and ReadAlbum
 * and ReadItem take those columns by index. Create inserts a bare album row and then calls Apply,
 * which in one transaction writes the settings and makes the stored items match the client's list.
 * Files of dropped items are unlinked only after the commit, and then the album's size is measured
 * again. Each public method takes the database lock itself, and Apply and SetThumbPos call other
 * locking methods while they hold it.
 */
#include "service/Albums.h"

#include <ctime>
#include <map>
#include <set>
#include <unistd.h>

#include "app/SizeTime.h"
#include "app/TextFormat.h"
#include "app/XmlTags.h"

namespace service {

namespace {

// The last two columns count an album's items and its video items. Their positions, 25 and 26, and
// every earlier position must stay in step with ReadAlbum.
const char* const kAlbumColumns =
    "SELECT a.id, a.user_id, a.server_dir, a.name, a.descr, a.local_path, a.max_size_image, a.max_size_thumb,"
    " a.visible, a.secure, a.secure_name, a.secure_pass, a.thumb_name, a.category, a.tags, a.manual_dates,"
    " a.start_date, a.end_date, a.publish_fb, a.default_watermark, a.uploading, a.size, a.view_count,"
    " a.create_date, a.update_date,"
    " (SELECT COUNT(*) FROM items i WHERE i.album_id = a.id),"
    " (SELECT COUNT(*) FROM items i WHERE i.album_id = a.id AND i.is_video = 1)"
    " FROM albums a ";

AlbumRecord ReadAlbum(Statement& row) {
  AlbumRecord a;
  a.id = row.Int64(0);
  a.userId = row.Int64(1);
  a.serverDir = row.Text(2);
  AlbumSettings& s = a.settings;
  // settings.serverDir mirrors the album's stored server_dir, since no settings column holds it.
  s.serverDir = a.serverDir;
  s.name = row.Text(3);
  s.desc = row.Text(4);
  s.localPath = row.Text(5);
  s.maxSizeImage = row.Int(6);
  s.maxSizeThumb = row.Int(7);
  s.visible = row.Int(8) != 0;
  s.secure = row.Int(9) != 0;
  s.secureName = row.Text(10);
  s.securePass = row.Text(11);
  s.thumbName = row.Text(12);
  s.category = row.Text(13);
  s.tags = row.Text(14);
  s.manualDates = row.Int(15) != 0;
  s.startDate = row.Text(16);
  s.endDate = row.Text(17);
  s.publishFb = row.Int(18) != 0;
  s.defaultWatermark = row.Int(19) != 0;
  a.uploading = row.Int(20);
  a.size = row.Int64(21);
  a.viewCount = row.Int64(22);
  a.createDate = row.Text(23);
  a.updateDate = row.Text(24);
  a.photoCount = row.Int(25);
  a.videoCount = row.Int(26);
  return a;
}

ItemRecord ReadItem(Statement& row) {
  ItemRecord item;
  item.id = row.Int64(0);
  item.fileName = row.Text(1);
  item.xml = row.Text(2);
  item.name = row.Text(3);
  item.desc = row.Text(4);
  item.index = row.Int(5);
  item.isPublic = row.Int(6) != 0;
  item.isVideo = row.Int(7) != 0;
  item.videoXml = row.Text(8);
  item.videoFile = row.Text(9);
  return item;
}

// album_id is column 10 and is read only by FindItem; ReadItem uses columns 0 to 9.
const char* const kItemColumns =
    "SELECT id, file_name, xml, name, descr, idx, is_public, is_video, video_xml, video_file, album_id FROM items ";

std::string Now() { return FormatClock(std::time(nullptr)); }

// Binds the 17 settings parameters, first to first+16, in the order of Apply's UPDATE. With first
// set to 1, the parameters that follow start at 18.
void BindSettings(Statement& st, int first, const AlbumSettings& s) {
  st.Bind(first, s.name).Bind(first + 1, s.desc).Bind(first + 2, s.localPath).Bind(first + 3, s.maxSizeImage);
  st.Bind(first + 4, s.maxSizeThumb).Bind(first + 5, s.visible ? 1 : 0).Bind(first + 6, s.secure ? 1 : 0);
  st.Bind(first + 7, s.secureName).Bind(first + 8, s.securePass).Bind(first + 9, s.thumbName);
  st.Bind(first + 10, s.category).Bind(first + 11, s.tags).Bind(first + 12, s.manualDates ? 1 : 0);
  st.Bind(first + 13, s.startDate).Bind(first + 14, s.endDate).Bind(first + 15, s.publishFb ? 1 : 0);
  st.Bind(first + 16, s.defaultWatermark ? 1 : 0);
}

}  // namespace

// where is appended to the shared SELECT. a is bound to parameter 1 and b, when given, to
// parameter 2. Only the first row is read.
std::optional<AlbumRecord> AlbumStore::LoadOne(const char* where, int64_t a, const std::string* b) {
  auto lock = db_.Lock();
  std::string sql = std::string(kAlbumColumns) + where;
  Statement row(db_, sql.c_str());
  row.Bind(1, a);
  if (b != nullptr) row.Bind(2, *b);
  if (!row.Step()) return std::nullopt;
  return ReadAlbum(row);
}

std::optional<AlbumRecord> AlbumStore::Get(int64_t albumId) { return LoadOne("WHERE a.id = ?", albumId, nullptr); }

std::optional<AlbumRecord> AlbumStore::FindByDir(int64_t userId, const std::string& serverDir) {
  return LoadOne("WHERE a.user_id = ? AND a.server_dir = ?", userId, &serverDir);
}

std::vector<AlbumRecord> AlbumStore::List(int64_t userId) {
  auto lock = db_.Lock();
  std::string sql = std::string(kAlbumColumns) + "WHERE a.user_id = ? ORDER BY a.id";
  Statement rows(db_, sql.c_str());
  rows.Bind(1, userId);
  std::vector<AlbumRecord> list;
  while (rows.Step()) list.push_back(ReadAlbum(rows));
  return list;
}

std::vector<AlbumRecord> AlbumStore::ListInCategory(int categoryId) {
  auto lock = db_.Lock();
  // Category lists may be separated by ';' or ','. Both become ',' and the list is wrapped in
  // commas, so the LIKE matches whole numbers only. For example, "3;12" becomes ",3,12,", which
  // matches "%,12,%" for category 12 but not "%,2,%" for category 2.
  std::string sql = std::string(kAlbumColumns) +
                    "WHERE a.visible = 1 AND a.secure = 0 AND (',' || replace(a.category, ';', ',') || ',') LIKE ?"
                    " ORDER BY a.update_date DESC LIMIT 200";
  Statement rows(db_, sql.c_str());
  // Only visible, unsecured albums are returned, most recently updated first, and at most 200 of
  // them.
  rows.Bind(1, "%," + IntToString(categoryId) + ",%");
  std::vector<AlbumRecord> list;
  while (rows.Step()) list.push_back(ReadAlbum(rows));
  return list;
}

std::vector<ItemRecord> AlbumStore::Items(int64_t albumId) {
  auto lock = db_.Lock();
  // Items come in the client's index order, with ties broken by id.
  std::string sql = std::string(kItemColumns) + "WHERE album_id = ? ORDER BY idx, id";
  Statement rows(db_, sql.c_str());
  rows.Bind(1, albumId);
  std::vector<ItemRecord> list;
  while (rows.Step()) list.push_back(ReadItem(rows));
  return list;
}

std::optional<ItemRecord> AlbumStore::FindItem(int64_t itemId, int64_t* albumId) {
  auto lock = db_.Lock();
  std::string sql = std::string(kItemColumns) + "WHERE id = ?";
  Statement row(db_, sql.c_str());
  row.Bind(1, itemId);
  if (!row.Step()) return std::nullopt;
  // albumId is set only when the item exists.
  if (albumId != nullptr) *albumId = row.Int64(10);
  return ReadItem(row);
}

std::optional<ItemRecord> AlbumStore::FindItemByName(int64_t albumId, const std::string& fileName) {
  auto lock = db_.Lock();
  std::string sql = std::string(kItemColumns) + "WHERE album_id = ? AND file_name = ?";
  Statement row(db_, sql.c_str());
  row.Bind(1, albumId).Bind(2, fileName);
  if (!row.Step()) return std::nullopt;
  return ReadItem(row);
}

int64_t AlbumStore::Create(int64_t userId, const std::string& serverDir, const AlbumSettings& settings,
                           const std::vector<ItemInput>& items, std::string* error) {
  int64_t id = 0;
  {
    auto lock = db_.Lock();
    Statement insert(db_,
                     "INSERT INTO albums (user_id, server_dir, uploading, create_date, update_date) VALUES (?, ?, 1, ?, ?)");
    std::string now = Now();
    // A new album starts with uploading set to 1 and equal create and update dates. Its settings
    // and items are written afterwards by Apply.
    insert.Bind(1, userId).Bind(2, serverDir).Bind(3, now).Bind(4, now);
    if (!insert.Run()) {
      if (error != nullptr) *error = "The album could not be stored.";
      return 0;
    }
    id = db_.LastInsertId();
  }
  // The lock scope ended above; Get and Apply each take the lock themselves.
  std::optional<AlbumRecord> album = Get(id);
  // When Apply fails, the half-made album is deleted with its row and folder, and 0 is returned.
  if (!album || !Apply(*album, settings, items, 1, error)) {
    if (album) Delete(*album);
    return 0;
  }
  return id;
}

bool AlbumStore::Apply(const AlbumRecord& album, const AlbumSettings& settings, const std::vector<ItemInput>& items,
                       int uploading, std::string* error) {
  // File names of removed items are collected here. Their files are deleted only after the
  // transaction commits and the lock is released.
  struct Removed {
    std::string fileName;
    std::string videoFile;
  };
  std::vector<Removed> removed;
  {
    auto lock = db_.Lock();
    Transaction tx(db_);
    Statement update(db_,
                     "UPDATE albums SET name = ?, descr = ?, local_path = ?, max_size_image = ?, max_size_thumb = ?,"
                     " visible = ?, secure = ?, secure_name = ?, secure_pass = ?, thumb_name = ?, category = ?, tags = ?,"
                     " manual_dates = ?, start_date = ?, end_date = ?, publish_fb = ?, default_watermark = ?,"
                     " uploading = ?, update_date = ? WHERE id = ?");
    BindSettings(update, 1, settings);
    // Parameters 18 to 20 follow the 17 settings bound above.
    update.Bind(18, uploading).Bind(19, Now()).Bind(20, album.id);
    if (!update.Run()) {
      if (error != nullptr) *error = "The album settings could not be stored.";
      return false;
    }
    std::map<int64_t, ItemRecord> existing;
    std::map<std::string, int64_t> byName;
    for (const ItemRecord& item : Items(album.id)) {
      byName[item.fileName] = item.id;
      existing[item.id] = item;
    }
    // Each listed item keeps its number when it has one in this album (and
    // its name is not another item's), otherwise the item of that name.
    std::vector<int64_t> targets;
    std::set<int64_t> kept;
    for (const ItemInput& input : items) {
      int64_t target = 0;
      auto byId = existing.find(input.photoId);
      // For example, with items 5 "a.jpg" and 6 "b.jpg": input {5, "c.jpg"} keeps 5 and renames
      // it. Input {5, "b.jpg"} goes to 6, because that name belongs to 6. A photoId of -1, or one
      // from another album, falls back to matching by name.
      if (input.photoId > 0 && byId != existing.end()) {
        auto owner = byName.find(input.fileName);
        if (owner == byName.end() || owner->second == input.photoId) target = input.photoId;
      }
      if (target == 0) {
        auto owner = byName.find(input.fileName);
        if (owner != byName.end()) target = owner->second;
      }
      // A target already claimed by an earlier input is not shared. That input gets target 0 and
      // becomes a new row.
      if (target != 0 && !kept.insert(target).second) target = 0;
      targets.push_back(target);
    }
    std::set<std::string> listedNames;
    for (const ItemInput& input : items) listedNames.insert(input.fileName);
    // Unclaimed items are deleted before any update or insert, which frees their file names for
    // the rows written next under the album and file name uniqueness that the ON CONFLICT clauses
    // below rely on.
    for (const auto& [id, item] : existing) {
      if (kept.count(id) != 0) continue;
      Statement remove(db_, "DELETE FROM items WHERE id = ?");
      remove.Bind(1, id);
      remove.Run();
      // Files are kept when the name is still listed, since another row of that name takes them
      // over.
      if (listedNames.count(item.fileName) == 0) removed.push_back({item.fileName, item.videoFile});
    }
    for (size_t i = 0; i < items.size(); ++i) {
      const ItemInput& input = items[i];
      // A non-zero target updates that row, file name included; zero inserts a row with a new
      // number. Video columns are left as they are.
      if (targets[i] != 0) {
        Statement change(db_,
                         "UPDATE items SET file_name = ?, xml = ?, name = ?, descr = ?, idx = ?, is_public = ?,"
                         " is_video = ? WHERE id = ?");
        change.Bind(1, input.fileName).Bind(2, input.xml).Bind(3, input.name).Bind(4, input.desc).Bind(5, input.index);
        change.Bind(6, input.isPublic ? 1 : 0).Bind(7, input.isVideo ? 1 : 0).Bind(8, targets[i]);
        if (!change.Run()) {
          if (error != nullptr) *error = "The item \"" + input.fileName + "\" could not be stored.";
          return false;
        }
      } else {
        Statement insert(db_,
                         "INSERT INTO items (album_id, file_name, xml, name, descr, idx, is_public, is_video)"
                         " VALUES (?,?,?,?,?,?,?,?)");
        insert.Bind(1, album.id).Bind(2, input.fileName).Bind(3, input.xml).Bind(4, input.name).Bind(5, input.desc);
        insert.Bind(6, input.index).Bind(7, input.isPublic ? 1 : 0).Bind(8, input.isVideo ? 1 : 0);
        if (!insert.Run()) {
          if (error != nullptr) *error = "The item \"" + input.fileName + "\" could not be stored.";
          return false;
        }
      }
    }
    if (!tx.Commit()) {
      if (error != nullptr) *error = "The album could not be stored.";
      return false;
    }
  }
  // This runs after the commit, so an Apply that fails before committing deletes no files. unlink
  // failures are ignored.
  for (const Removed& r : removed) RemoveItemFiles(album, r.fileName, r.videoFile);
  if (!removed.empty()) RefreshSize(album);
  return true;
}

void AlbumStore::RemoveItemFiles(const AlbumRecord& album, const std::string& fileName, const std::string& videoFile) {
  // A file of the same name may exist in each of these kind folders, and the video file, when
  // there is one, in the video folder.
  for (const char* kind : {"images", "hdimages", "thumb", "diff"})
    ::unlink((storage_.KindFolder(album.userId, album.id, kind) + fileName).c_str());
  if (!videoFile.empty()) ::unlink((storage_.KindFolder(album.userId, album.id, "video") + videoFile).c_str());
}

bool AlbumStore::Delete(const AlbumRecord& album) {
  {
    auto lock = db_.Lock();
    Statement remove(db_, "DELETE FROM albums WHERE id = ?");
    remove.Bind(1, album.id);
    if (!remove.Run()) return false;
  }
  // The folder tree is removed only after the row is gone; if the row delete fails, both remain.
  Storage::RemoveTree(storage_.AlbumFolder(album.userId, album.id));
  return true;
}

int64_t AlbumStore::UpsertItem(int64_t albumId, const ItemInput& item) {
  auto lock = db_.Lock();
  Statement upsert(db_,
                   "INSERT INTO items (album_id, file_name, xml, name, descr, idx, is_public, is_video)"
                   " VALUES (?,?,?,?,?,?,?,?) ON CONFLICT(album_id, file_name) DO UPDATE SET xml = excluded.xml,"
                   " name = excluded.name, descr = excluded.descr, idx = excluded.idx, is_public = excluded.is_public,"
                   " is_video = excluded.is_video");
  upsert.Bind(1, albumId).Bind(2, item.fileName).Bind(3, item.xml).Bind(4, item.name).Bind(5, item.desc);
  upsert.Bind(6, item.index).Bind(7, item.isPublic ? 1 : 0).Bind(8, item.isVideo ? 1 : 0);
  // On the update path no row is inserted, so the number is read back by album and file name. The
  // result is 0 when either step fails. Video columns are not touched.
  if (!upsert.Run()) return 0;
  Statement id(db_, "SELECT id FROM items WHERE album_id = ? AND file_name = ?");
  id.Bind(1, albumId).Bind(2, item.fileName);
  return id.Step() ? id.Int64(0) : 0;
}

bool AlbumStore::SetVideo(int64_t albumId, const std::string& fileName, const std::string& videoXml,
                          const std::string& videoFile, int64_t* itemId) {
  auto lock = db_.Lock();
  Statement upsert(db_,
                   "INSERT INTO items (album_id, file_name, is_video, video_xml, video_file, xml)"
                   " VALUES (?, ?, 1, ?, ?, ?) ON CONFLICT(album_id, file_name) DO UPDATE SET is_video = 1,"
                   " video_xml = CASE WHEN excluded.video_xml <> '' THEN excluded.video_xml ELSE video_xml END,"
                   " video_file = excluded.video_file");
  // This minimal item XML is stored only when the row is new. An existing item keeps its xml,
  // keeps its video_xml when the new one is empty, and always takes the new video_file.
  std::string xml = "\t" + MakeTag("fileName", fileName) + "\t" + MakeTag("type", "video") + "\t" +
                    MakeTag("isVideo", "1") + "\t" + MakeTag("public", "1");
  upsert.Bind(1, albumId).Bind(2, fileName).Bind(3, videoXml).Bind(4, videoFile).Bind(5, xml);
  if (!upsert.Run()) return false;
  Statement id(db_, "SELECT id FROM items WHERE album_id = ? AND file_name = ?");
  id.Bind(1, albumId).Bind(2, fileName);
  // itemId is left unchanged when the lookup finds nothing.
  if (id.Step() && itemId != nullptr) *itemId = id.Int64(0);
  return true;
}

bool AlbumStore::SetThumbPos(int64_t itemId, const std::string& thumbPos) {
  auto lock = db_.Lock();
  int64_t albumId = 0;
  // FindItem takes the lock again while this method holds it.
  std::optional<ItemRecord> item = FindItem(itemId, &albumId);
  if (!item) return false;
  std::string video = item->videoXml;
  std::string tagged = " " + MakeTag("thumbpos", thumbPos);
  size_t begin = video.find("<thumbpos>");
  size_t end = video.find("</thumbpos>");
  // An existing thumbpos element is replaced in place, and 11 is the length of "</thumbpos>".
  // Otherwise a new element is appended after a space.
  if (begin != std::string::npos && end != std::string::npos && begin < end)
    video = video.substr(0, begin) + MakeTag("thumbpos", thumbPos) + video.substr(end + 11);
  else
    video += tagged;
  Statement update(db_, "UPDATE items SET video_xml = ? WHERE id = ?");
  update.Bind(1, video).Bind(2, itemId);
  return update.Run();
}

bool AlbumStore::SaveAdditionalInfo(int64_t albumId, int categoryId, const std::string& valueSet) {
  auto lock = db_.Lock();
  Statement upsert(db_,
                   "INSERT INTO album_info (album_id, category_id, value_set) VALUES (?,?,?)"
                   " ON CONFLICT(album_id, category_id) DO UPDATE SET value_set = excluded.value_set");
  // Each album and category has one value set, and saving again replaces it.
  upsert.Bind(1, albumId).Bind(2, categoryId).Bind(3, valueSet);
  return upsert.Run();
}

void AlbumStore::CountView(int64_t albumId) {
  auto lock = db_.Lock();
  // The increment happens inside the statement, so no separate read of the old count is needed.
  Statement update(db_, "UPDATE albums SET view_count = view_count + 1 WHERE id = ?");
  update.Bind(1, albumId);
  update.Run();
}

int64_t AlbumStore::RefreshSize(const AlbumRecord& album) {
  std::string folder = storage_.AlbumFolder(album.userId, album.id);
  // Files under the album's "tmp/" subfolder are left out of the size. The folders are measured
  // before the lock is taken.
  int64_t size = Storage::FolderSize(folder) - Storage::FolderSize(folder + "tmp/");
  auto lock = db_.Lock();
  Statement update(db_, "UPDATE albums SET size = ? WHERE id = ?");
  update.Bind(1, size).Bind(2, album.id);
  update.Run();
  return size;
}

void AlbumStore::Touch(int64_t albumId) {
  auto lock = db_.Lock();
  Statement update(db_, "UPDATE albums SET update_date = ? WHERE id = ?");
  // Only update_date changes.
  update.Bind(1, Now()).Bind(2, albumId);
  update.Run();
}

}  // namespace service
