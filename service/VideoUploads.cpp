/*
 * Receives videos in blocks and joins them into the final file. Each transfer has one uploads row,
 * and each confirmed block has one upload_blocks row, with the block's bytes stored in the
 * upload's folder under its index as file name. Begin opens or resumes an upload and reports the
 * blocks still on disk; Next checks, writes and records the blocks of one request; End verifies
 * the full list and joins it. Cancel, RemoveForAlbum and PruneStale discard uploads. Every
 * database access takes db_.Lock. The shared_mutex from LockFor lets several Next calls on one
 * upload run together, while End and Cancel hold it alone. An upload's state moves from 0 (open)
 * to 1 (joined) or 2 (cancelled).
 */
#include "service/VideoUploads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "app/SizeTime.h"
#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "platform/AtomicFile.h"
#include "platform/Digest.h"
#include "service/Answer.h"
#include "service/Credentials.h"
#include "service/ServiceLog.h"

namespace service {

namespace {

std::string Now() { return FormatClock(std::time(nullptr)); }

UploadOutcome Success() {
  UploadOutcome o;
  o.ok = true;
  return o;
}

UploadOutcome Failure(std::string error, int code) {
  UploadOutcome o;
  o.error = std::move(error);
  o.code = code;
  return o;
}

bool IsMd5Hex(const std::string& text) { return IsPasswordDigest(text); }

std::string BlockPath(const std::string& folder, int index) { return folder + IntToString(index); }

// Loops because write may store fewer bytes than asked. A call interrupted by a signal (EINTR) is
// retried; any other error returns false, with errno as write set it.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string BlockElement(const BlockInfo& block) {
  return " <block>\t <index>" + IntToString(block.index) + "</index>\t <size>" + IntToString(block.size) +
         "</size>\t <md5>" + block.md5 + "</md5> </block>";
}

std::string BlockListXml(const std::vector<BlockInfo>& blocks) {
  std::string xml = "<blocks>";
  for (const BlockInfo& block : blocks) xml += BlockElement(block);
  xml += "</blocks>";
  return xml;
}

// Accepts either a "blocks" element or a bare run of "block" elements. One unreadable element
// fails the whole list, leaving blocks with only the elements parsed before it. Text with no block
// element returns true and an empty list, which Next and End both reject.
bool ParseBlockList(const std::string& text, std::vector<BlockInfo>& blocks) {
  bool wrapped = false;
  std::string list = GetTag(text, "blocks", &wrapped);
  if (!wrapped) list = text;
  blocks.clear();
  for (const std::string& element : GetTagList(list, "block")) {
    BlockInfo block;
    long long index = 0;
    long long size = 0;
    std::string indexText = GetTag(element, "index");
    std::string sizeText = GetTag(element, "size");
    block.md5 = GetTag(element, "md5");
    if (!ParseStrictInt(indexText, &index) || !ParseStrictInt(sizeText, &size)) return false;
    // Indices must lie in [0, kMaxBlockIndex) and sizes in 1..kVideoBlockSize (262144 bytes). A
    // block described as larger than one block size is refused before any of its data is looked
    // at.
    if (index < 0 || index >= kMaxBlockIndex || size < 1 || size > kVideoBlockSize || !IsMd5Hex(block.md5))
      return false;
    block.index = static_cast<int>(index);
    block.size = size;
    blocks.push_back(block);
  }
  return true;
}

// Creates the upload's mutex on first request, under locksMutex_. The returned shared_ptr keeps
// the mutex alive for as long as the caller holds it.
std::shared_ptr<std::shared_mutex> VideoUploads::LockFor(int64_t uploadId) {
  std::lock_guard<std::mutex> lock(locksMutex_);
  std::shared_ptr<std::shared_mutex>& slot = locks_[uploadId];
  if (!slot) slot = std::make_shared<std::shared_mutex>();
  return slot;
}

bool VideoUploads::Load(int64_t uploadId, UploadRecord& record) {
  auto lock = db_.Lock();
  Statement row(db_, "SELECT id, user_id, COALESCE(album_id, 0), file_name, unknown, state FROM uploads WHERE id = ?");
  row.Bind(1, uploadId);
  if (!row.Step()) return false;
  record.id = row.Int64(0);
  record.userId = row.Int64(1);
  record.albumId = row.Int64(2);
  record.fileName = row.Text(3);
  record.unknown = row.Int(4) != 0;
  record.state = row.Int(5);
  return true;
}

std::vector<BlockInfo> VideoUploads::HeldBlocks(int64_t uploadId) {
  auto lock = db_.Lock();
  Statement rows(db_, "SELECT idx, size, md5 FROM upload_blocks WHERE upload_id = ? ORDER BY idx");
  rows.Bind(1, uploadId);
  std::vector<BlockInfo> blocks;
  while (rows.Step()) blocks.push_back({rows.Int(0), rows.Int64(1), rows.Text(2)});
  return blocks;
}

int64_t VideoUploads::OpenBytes(int64_t userId) {
  auto lock = db_.Lock();
  // Only uploads in state 0 count, so blocks of finished or cancelled uploads no longer weigh
  // against the allowance. With no rows, the sum is 0.
  Statement sum(db_,
                "SELECT COALESCE(SUM(b.size), 0) FROM upload_blocks b JOIN uploads u ON u.id = b.upload_id"
                " WHERE u.user_id = ? AND u.state = 0");
  sum.Bind(1, userId);
  return sum.Step() ? sum.Int64(0) : 0;
}

void VideoUploads::DropBlock(int64_t uploadId, int index) {
  auto lock = db_.Lock();
  Statement remove(db_, "DELETE FROM upload_blocks WHERE upload_id = ? AND idx = ?");
  remove.Bind(1, uploadId).Bind(2, index);
  remove.Run();
}

UploadOutcome VideoUploads::Begin(int64_t userId, int64_t albumId, const std::string& fileName, bool unknown,
                                  int64_t* uploadId, std::vector<BlockInfo>* held) {
  held->clear();
  int64_t id = 0;
  {
    auto lock = db_.Lock();
    // Reuses the newest open upload with the same account, album (0 for none), file name and kind.
    // A client that begins again after an interruption therefore resumes instead of starting over.
    Statement find(db_,
                   "SELECT id FROM uploads WHERE user_id = ? AND COALESCE(album_id, 0) = ? AND file_name = ?"
                   " AND unknown = ? AND state = 0 ORDER BY id DESC LIMIT 1");
    find.Bind(1, userId).Bind(2, albumId).Bind(3, fileName).Bind(4, unknown ? 1 : 0);
    if (find.Step()) id = find.Int64(0);
    if (id == 0) {
      Statement insert(db_,
                       "INSERT INTO uploads (user_id, album_id, file_name, unknown, state, created, updated)"
                       " VALUES (?, ?, ?, ?, 0, ?, ?)");
      insert.Bind(1, userId);
      if (albumId > 0) insert.Bind(2, albumId);
      else insert.BindNull(2);
      std::string now = Now();
      insert.Bind(3, fileName).Bind(4, unknown ? 1 : 0).Bind(5, now).Bind(6, now);
      if (!insert.Run()) return Failure("The upload could not be opened.", kErrStorage);
      id = db_.LastInsertId();
    }
  }
  // A block listed in the database but not on disk in full (a crash between
  // the two) is forgotten, so the client sends it again.
  std::string folder = storage_.UploadFolder(id);
  // HeldBlocks and DropBlock take the database lock themselves, so this runs after the locked
  // scope has closed. A block counts as held only when its file has exactly the recorded size.
  for (const BlockInfo& block : HeldBlocks(id)) {
    if (Storage::FileLength(BlockPath(folder, block.index)) == block.size) held->push_back(block);
    else DropBlock(id, block.index);
  }
  *uploadId = id;
  return Success();
}

UploadOutcome VideoUploads::Next(int64_t userId, int64_t uploadId, bool unknown, const std::string& blocksXml,
                                 const Form& form, int64_t allowance, std::vector<BlockInfo>* stored) {
  stored->clear();
  std::vector<BlockInfo> described;
  if (!ParseBlockList(blocksXml, described) || described.empty())
    return Failure("The block list of the request cannot be read.", kErrBadRequest);
  auto uploadLock = LockFor(uploadId);
  // A shared lock lets several requests for one upload store blocks at the same time. It keeps End
  // and Cancel out until they finish.
  std::shared_lock<std::shared_mutex> sharing(*uploadLock);
  UploadRecord record;
  if (!Load(uploadId, record) || record.userId != userId)
    return Failure("There is no upload " + IntToString(uploadId) + " for this account.", kErrNotFound);
  if (record.unknown != unknown) return Failure("The upload was opened for another kind of video.", kErrBadRequest);
  if (record.state != 0) return Failure("The upload " + IntToString(uploadId) + " is already closed.", kErrNotFound);

  std::set<int> heldIndexes;
  for (const BlockInfo& block : HeldBlocks(uploadId)) heldIndexes.insert(block.index);
  std::string folder = storage_.UploadFolder(uploadId);
  if (!Storage::MakeFolder(folder)) return Failure("The video blocks cannot be stored.", kErrStorage);
  int64_t incoming = 0;
  // Only blocks whose index is not yet held count as new bytes. With an allowance of 1,000,000,
  // open uploads already holding 800,000 bytes, and two new blocks of 262144, the total is
  // 1,324,288. That exceeds the allowance, so the whole request fails with kErrQuota.
  for (const BlockInfo& block : described)
    if (heldIndexes.count(block.index) == 0) incoming += block.size;
  if (OpenBytes(userId) + incoming > allowance)
    return Failure("The video does not fit into the account's storage.", kErrQuota);

  std::vector<BlockInfo> written;
  for (const BlockInfo& block : described) {
    const FormField* part = form.Find("data" + IntToString(block.index));
    // A block whose part is missing, or whose length or MD5 differs from its description, is
    // skipped rather than failed. The request still succeeds; stored simply leaves that block out,
    // so the client sends it again.
    if (part == nullptr || static_cast<int64_t>(part->value.size()) != block.size ||
        platform::Md5Hex(part->value) != block.md5) {
      LogWarning("Upload " + IntToString(uploadId) + ": block " + IntToString(block.index) +
                 " does not match its description; not confirmed.");
      continue;
    }
    // Each block is written to a uniquely named temporary file opened with O_EXCL, then renamed
    // onto its index name. No reader sees a half-written block, and two requests sending the same
    // index never write into one file.
    std::string temp = folder + IntToString(block.index) + "." + RandomHex(6) + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteAll(fd, part->value);
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok || ::rename(temp.c_str(), BlockPath(folder, block.index).c_str()) != 0) {
      int reason = errno;
      ::unlink(temp.c_str());
      LogError("Upload " + IntToString(uploadId) + ": block " + IntToString(block.index) +
               " cannot be written: " + std::strerror(reason));
      continue;
    }
    written.push_back(block);
  }
  if (!written.empty()) {
    auto lock = db_.Lock();
    Transaction tx(db_);
    for (const BlockInfo& block : written) {
      // A resent index replaces the recorded size and digest. This keeps the row in step with the
      // file the rename has just replaced.
      Statement upsert(db_,
                       "INSERT INTO upload_blocks (upload_id, idx, size, md5) VALUES (?,?,?,?)"
                       " ON CONFLICT(upload_id, idx) DO UPDATE SET size = excluded.size, md5 = excluded.md5");
      upsert.Bind(1, uploadId).Bind(2, block.index).Bind(3, block.size).Bind(4, block.md5);
      if (!upsert.Run()) return Failure("The video blocks cannot be recorded.", kErrStorage);
    }
    // Updating the timestamp keeps an upload that is still receiving blocks from being taken as
    // stale by PruneStale.
    Statement touch(db_, "UPDATE uploads SET updated = ? WHERE id = ?");
    touch.Bind(1, Now()).Bind(2, uploadId);
    touch.Run();
    if (!tx.Commit()) return Failure("The video blocks cannot be recorded.", kErrStorage);
  }
  *stored = written;
  return Success();
}

UploadOutcome VideoUploads::End(int64_t userId, int64_t uploadId, bool unknown, const std::string& blocksXml,
                                std::vector<BlockInfo>* joined, UploadRecord* recordOut, std::string* finalName,
                                int64_t* size) {
  joined->clear();
  std::vector<BlockInfo> listed;
  if (!ParseBlockList(blocksXml, listed) || listed.empty())
    return Failure("The block list of the video cannot be read.", kErrBadRequest);
  std::map<int, BlockInfo> byIndex;
  // Duplicate indices are refused first. With unique keys, a smallest index of 0 and a largest of
  // n-1 prove the list is exactly 0..n-1. For indices {0, 1, 3}, the largest is 3 rather than 2,
  // so the list has gaps.
  for (const BlockInfo& block : listed)
    if (!byIndex.emplace(block.index, block).second)
      return Failure("The block list names block " + IntToString(block.index) + " twice.", kErrBadRequest);
  if (byIndex.begin()->first != 0 || byIndex.rbegin()->first != static_cast<int>(byIndex.size()) - 1)
    return Failure("The block list of the video has gaps.", kErrBlocks);

  auto uploadLock = LockFor(uploadId);
  // Joining holds the upload exclusively, so no Next can replace a block file while it is being
  // read.
  std::unique_lock<std::shared_mutex> exclusive(*uploadLock);
  UploadRecord record;
  if (!Load(uploadId, record) || record.userId != userId)
    return Failure("There is no upload " + IntToString(uploadId) + " for this account.", kErrNotFound);
  if (record.unknown != unknown) return Failure("The upload was opened for another kind of video.", kErrBadRequest);
  if (record.state == 2) return Failure("The upload " + IntToString(uploadId) + " was cancelled.", kErrNotFound);
  *recordOut = record;

  std::map<int, BlockInfo> held;
  for (const BlockInfo& block : HeldBlocks(uploadId)) held.emplace(block.index, block);
  int64_t total = 0;
  for (const auto& [index, block] : byIndex) {
    auto it = held.find(index);
    // Every listed block must be recorded with the same size and digest, or the whole close fails
    // with kErrBlocks.
    if (it == held.end() || it->second.size != block.size || it->second.md5 != block.md5)
      return Failure("The service does not hold block " + IntToString(index) + " of the video as described.",
                     kErrBlocks);
    total += block.size;
    joined->push_back(it->second);
  }

  std::string folder;
  std::string name;
  // An unknown video is stored as "<uploadId>-<fileName>" in the account's unknown-video folder.
  // An album video takes the file name with its last extension replaced by ".mp4": "clip.mov"
  // becomes "clip.mp4", while ".mov", whose only dot comes first, becomes ".mov.mp4".
  if (record.unknown) {
    folder = storage_.UnknownVideoFolder(userId);
    name = IntToString(uploadId) + "-" + record.fileName;
  } else {
    folder = storage_.KindFolder(userId, record.albumId, "video");
    std::string stem = record.fileName;
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    name = stem + ".mp4";
  }
  *finalName = name;
  *size = total;

  if (record.state == 1) {
    // Closed before (the client did not get the answer): the same list again
    // is confirmed when the joined file is still there.
    if (Storage::FileLength(folder + name) == total) return Success();
    return Failure("The upload " + IntToString(uploadId) + " is already closed.", kErrNotFound);
  }

  // The joined file is built in a tmp folder, either beside the unknown videos or in the album. It
  // is renamed onto the final name only after its length equals the sum of the blocks, so an
  // existing video is replaced only by a complete file.
  std::string tmpFolder = record.unknown ? folder + "tmp/" : storage_.AlbumFolder(userId, record.albumId) + "tmp/";
  if (!Storage::MakeFolder(folder) || !Storage::MakeFolder(tmpFolder))
    return Failure("The video cannot be stored.", kErrStorage);
  std::string temp = tmpFolder + RandomHex(8) + ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Failure("The video cannot be stored.", kErrStorage);
  std::string blockFolder = storage_.UploadFolder(uploadId);
  for (const BlockInfo& block : *joined) {
    std::string data;
    // Each block is read back and its size and MD5 are checked again. A damaged block loses its
    // record, so the next Begin or End treats it as missing and the client sends it again.
    if (!platform::ReadFile(BlockPath(blockFolder, block.index), data) ||
        static_cast<int64_t>(data.size()) != block.size || platform::Md5Hex(data) != block.md5) {
      ::close(fd);
      ::unlink(temp.c_str());
      DropBlock(uploadId, block.index);
      return Failure("Block " + IntToString(block.index) + " of the video was damaged in storage; send it again.",
                     kErrBlocks);
    }
    if (!WriteAll(fd, data)) {
      ::close(fd);
      ::unlink(temp.c_str());
      return Failure("The video cannot be stored.", kErrStorage);
    }
  }
  bool closed = ::close(fd) == 0;
  if (!closed || Storage::FileLength(temp) != total || ::rename(temp.c_str(), (folder + name).c_str()) != 0) {
    ::unlink(temp.c_str());
    return Failure("The video cannot be stored.", kErrStorage);
  }
  {
    auto lock = db_.Lock();
    Statement done(db_, "UPDATE uploads SET state = 1, updated = ? WHERE id = ?");
    done.Bind(1, Now()).Bind(2, uploadId);
    done.Run();
    // Only the listed blocks stay recorded, so a repeated close can be confirmed.
    Statement extra(db_, "DELETE FROM upload_blocks WHERE upload_id = ? AND idx >= ?");
    extra.Bind(1, uploadId).Bind(2, static_cast<int>(joined->size()));
    extra.Run();
  }
  // The block files are removed only after the state change. A repeated End then relies on the
  // joined file's length, not on the block files.
  Storage::RemoveTree(blockFolder);
  return Success();
}

// An open upload becomes state 2 and its block records are removed; a finished or cancelled upload
// is left as it is. The block folder is removed in every case, and the call reports success.
UploadOutcome VideoUploads::Cancel(int64_t userId, int64_t uploadId) {
  auto uploadLock = LockFor(uploadId);
  std::unique_lock<std::shared_mutex> exclusive(*uploadLock);
  UploadRecord record;
  if (!Load(uploadId, record) || record.userId != userId)
    return Failure("There is no upload " + IntToString(uploadId) + " for this account.", kErrNotFound);
  if (record.state == 0) {
    auto lock = db_.Lock();
    Statement cancel(db_, "UPDATE uploads SET state = 2, updated = ? WHERE id = ?");
    cancel.Bind(1, Now()).Bind(2, uploadId);
    cancel.Run();
    Statement blocks(db_, "DELETE FROM upload_blocks WHERE upload_id = ?");
    blocks.Bind(1, uploadId);
    blocks.Run();
  }
  Storage::RemoveTree(storage_.UploadFolder(uploadId));
  return Success();
}

// Ids are collected before their rows are deleted. This lets their block folders still be found
// and removed after the database lock is released.
void VideoUploads::RemoveForAlbum(int64_t albumId) {
  std::vector<int64_t> ids;
  {
    auto lock = db_.Lock();
    Statement rows(db_, "SELECT id FROM uploads WHERE album_id = ?");
    rows.Bind(1, albumId);
    while (rows.Step()) ids.push_back(rows.Int64(0));
    Statement remove(db_, "DELETE FROM uploads WHERE album_id = ?");
    remove.Bind(1, albumId);
    remove.Run();
  }
  for (int64_t id : ids) Storage::RemoveTree(storage_.UploadFolder(id));
}

void VideoUploads::PruneStale(int maxAgeDays) {
  std::vector<int64_t> stale;
  {
    auto lock = db_.Lock();
    // The limit is maxAgeDays times 86400 seconds before now, so 2 days gives 172800 seconds. It
    // is formatted by FormatClock, the same formatting as the updated values it is compared with.
    std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(maxAgeDays) * 86400;
    Statement rows(db_, "SELECT id FROM uploads WHERE state = 0 AND updated < ?");
    rows.Bind(1, FormatClock(limit));
    while (rows.Step()) stale.push_back(rows.Int64(0));
    // Each stale upload gets state 2 and loses its block records, as Cancel does, but its updated
    // time is left unchanged.
    for (int64_t id : stale) {
      Statement cancel(db_, "UPDATE uploads SET state = 2 WHERE id = ?");
      cancel.Bind(1, id);
      cancel.Run();
      Statement blocks(db_, "DELETE FROM upload_blocks WHERE upload_id = ?");
      blocks.Bind(1, id);
      blocks.Run();
    }
  }
  for (int64_t id : stale) Storage::RemoveTree(storage_.UploadFolder(id));
}

}  // namespace service
