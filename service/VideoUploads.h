#pragma once
// Videos sent in blocks. An upload is opened for an album's item (or, for an
// "unknown" video, for the account alone); each block is checked against its
// size and MD5 digest before it is stored and confirmed; reopening an
// unfinished upload lists the blocks already held, so an interrupted transfer
// resumes; at the end the blocks are joined in order, checked once more, and
// the finished file replaces the album's video.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "service/Database.h"
#include "service/FormData.h"
#include "service/Storage.h"

namespace service {

struct BlockInfo {
  int index = 0;
  int64_t size = 0;
  std::string md5;
};

constexpr int64_t kVideoBlockSize = 262144;
constexpr int kMaxBlockIndex = 1 << 20;

// The block element the client writes and compares: " <block>\t <index>..."
std::string BlockElement(const BlockInfo& block);
std::string BlockListXml(const std::vector<BlockInfo>& blocks);
// The "block" elements of a "blocks" text; false when one does not parse.
bool ParseBlockList(const std::string& text, std::vector<BlockInfo>& blocks);

struct UploadRecord {
  int64_t id = 0;
  int64_t userId = 0;
  int64_t albumId = 0;  // 0 for an unknown video
  std::string fileName;
  bool unknown = false;
  int state = 0;  // 0 open, 1 finished, 2 cancelled
};

struct UploadOutcome {
  bool ok = false;
  int code = 0;  // error code of the answer when not ok
  std::string error;
};

class VideoUploads {
 public:
  VideoUploads(Database& db, Storage& storage) : db_(db), storage_(storage) {}

  // Opens an upload or reopens the unfinished one for the same file; held
  // lists the blocks already stored (each checked to be present on disk).
  UploadOutcome Begin(int64_t userId, int64_t albumId, const std::string& fileName, bool unknown, int64_t* uploadId,
                      std::vector<BlockInfo>* held);
  // Stores the blocks of one request whose part "data<index>" matches the
  // described size and digest; stored lists them. allowance is how many
  // bytes the account may still use; the blocks every open upload of the
  // account holds count against it.
  UploadOutcome Next(int64_t userId, int64_t uploadId, bool unknown, const std::string& blocksXml, const Form& form,
                     int64_t allowance, std::vector<BlockInfo>* stored);
  // Joins the listed blocks (indices 0..n-1) into the final file. On success
  // *finalName is the stored file's name in its folder, *size its length.
  UploadOutcome End(int64_t userId, int64_t uploadId, bool unknown, const std::string& blocksXml,
                    std::vector<BlockInfo>* joined, UploadRecord* record, std::string* finalName, int64_t* size);
  UploadOutcome Cancel(int64_t userId, int64_t uploadId);

  // Drops every upload of an album that is being deleted, with its blocks.
  void RemoveForAlbum(int64_t albumId);
  // Removes uploads left unfinished for longer than maxAgeDays.
  void PruneStale(int maxAgeDays);

 private:
  std::shared_ptr<std::shared_mutex> LockFor(int64_t uploadId);
  bool Load(int64_t uploadId, UploadRecord& record);
  std::vector<BlockInfo> HeldBlocks(int64_t uploadId);
  // Bytes held in blocks by all open uploads of an account.
  int64_t OpenBytes(int64_t userId);
  void DropBlock(int64_t uploadId, int index);

  Database& db_;
  Storage& storage_;
  std::mutex locksMutex_;
  std::map<int64_t, std::shared_ptr<std::shared_mutex>> locks_;
};

}  // namespace service
