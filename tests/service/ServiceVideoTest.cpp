// Videos sent in blocks: blocks are checked against their digests and
// confirmed by echo, held blocks are listed when an upload is reopened (also
// after the service was killed), several senders may work at once, and the
// joined file is exactly the video.
#include <signal.h>

#include <map>
#include <set>
#include <thread>

#include "app/XmlTags.h"
#include "service/Database.h"
#include "tests/service/ServiceHarness.h"

namespace servicetest {
namespace {

// Tests the block-wise video upload commands against a running service started by the ServiceTest
// fixture. MakeVideo builds blocks with fixed content, and BlockXml and BlockList describe them by
// index, size and MD5 digest. The fixture's Begin, Next and End wrap the three upload commands
// with alice's credentials, and Indexes reads back the set of block indexes that an answer reports
// as held. Each test begins an upload of clip.jpg in the Clips album made by SetUp, sends blocks
// with Next as one file part per block, closes with End, and compares the served file with
// Joined(video).
struct Block {
  int index;
  std::string data;
};

// Whitespace between the tags is part of the text, and the first test compares the service's echo
// with the inner block of exactly this string. The size is the byte count of data, so it is 262144
// for a full block and 1000 for the shortened last one.
std::string BlockXml(int index, const std::string& data, const std::string& md5) {
  return " <block>\t <index>" + std::to_string(index) + "</index>\t <size>" + std::to_string(data.size()) +
         "</size>\t <md5>" + md5 + "</md5> </block>";
}

// Each block gets the real MD5 of its own data, and an empty vector yields just
// "<blocks></blocks>".
std::string BlockList(const std::vector<Block>& blocks) {
  std::string xml = "<blocks>";
  for (const Block& b : blocks) xml += BlockXml(b.index, b.data, Md5(b.data));
  return xml + "</blocks>";
}

// A set makes confirmations in any order, or repeated, compare equal. A payload without blocks
// gives an empty set, which is how "nothing held yet" is checked.
std::set<int> Indexes(const std::string& payload) {
  std::set<int> indexes;
  for (const std::string& b : GetTagList(GetTag(payload, "blocks"), "block")) indexes.insert(GetTagInt(b, "index"));
  return indexes;
}

// A "video" of n blocks whose content differs per block.
std::vector<Block> MakeVideo(int n, size_t blockSize) {
  std::vector<Block> blocks;
  for (int i = 0; i < n; ++i) {
    std::string data(blockSize, '\0');
    // Byte j of block i is (i*31 + j*7) % 251, so byte 0 is 0 in block 0 and 31 in block 1. The
    // modulus keeps every value below 251, so it fits in a char.
    for (size_t j = 0; j < data.size(); ++j) data[j] = static_cast<char>((i * 31 + j * 7) % 251);
    blocks.push_back({i, data});
  }
  return blocks;
}

// Concatenates the blocks in vector order; the service's joined file must equal this byte for
// byte.
std::string Joined(const std::vector<Block>& blocks) {
  std::string all;
  for (const Block& b : blocks) all += b.data;
  return all;
}

class ServiceVideoTest : public ServiceTest {
 protected:
  // Every Begin refers to this album's directory and item, so the test stops at once if the album
  // id is not positive.
  void SetUp() override {
    ServiceTest::SetUp();
    albumId = CreateAlbum("alice", "Clips", {ItemXml("clip.jpg", -1, true)});
    ASSERT_GT(albumId, 0);
  }

  // Carries the uploadID, the user's credentials, the block list and one file part per block. The
  // part name is "data" plus the index, and the file name is "upload" plus uploadId plus the
  // index, with no separator: block 3 of upload "7" becomes data3/upload73. Passing another user
  // or command lets tests check refusals.
  CommandResult Next(const std::string& uploadId, const std::vector<Block>& blocks, const std::string& user = "alice",
                     const std::string& command = "NextVideoUpload") const {
    Fields fields = {{"uploadID", uploadId}};
    Fields credentials = Credentials(user);
    fields.insert(fields.end(), credentials.begin(), credentials.end());
    fields.emplace_back("blocks", BlockList(blocks));
    std::vector<FilePart> parts;
    for (const Block& b : blocks)
      parts.push_back({"data" + std::to_string(b.index), "upload" + uploadId + std::to_string(b.index), b.data});
    return ParseAnswer(service.Command(command, fields, parts).body);
  }

  // The answer carries the uploadID, the blocks already held (used when an upload is reopened) and
  // hints such as optimalNumThreads.
  CommandResult Begin() const {
    return ParseAnswer(service.Command("BeginVideoUpload", {{"fileName", "clip.jpg"}, {"userName", "alice"},
                                                            {"userPass", Md5("alice-pw")}, {"directory", "Clips"}}).body);
  }

  // Lists every block of the video and a video setting with thumb position 2.5. The service
  // refuses to close while any listed block is missing.
  CommandResult End(const std::string& uploadId, const std::vector<Block>& blocks) const {
    return ParseAnswer(service.Command("EndVideoUpload", {{"uploadID", uploadId}, {"userName", "alice"},
                                                          {"userPass", Md5("alice-pw")}, {"blocks", BlockList(blocks)},
                                                          {"videoSetting", "<video> <thumbpos>2.5</thumbpos></video>\n"}}).body);
  }

  // Read by the GetMissingVideos and GetAlbumPhotos calls to address the album made in SetUp.
  int albumId = 0;
};

TEST_F(ServiceVideoTest, BlocksAreCheckedConfirmedAndJoined) {
  // Four blocks of 262144 bytes, with the last cut to 1000 bytes below, so the joined size is
  // 3*262144 + 1000 = 787432.
  std::vector<Block> video = MakeVideo(4, 262144);
  video.back().data.resize(1000);  // the last block is shorter
  CommandResult begin = Begin();
  ASSERT_TRUE(begin.Succeeded()) << begin.errorText;
  std::string uploadId = GetTag(begin.value, "uploadID");
  ASSERT_FALSE(uploadId.empty());
  EXPECT_TRUE(Indexes(begin.value).empty());
  // With default knobs the hint is two threads; the concurrent test changes it through SetKnob.
  EXPECT_EQ(GetTagInt(begin.value, "optimalNumThreads"), 2);

  // Block 1 travels with a digest that does not match its bytes.
  Fields fields = {{"uploadID", uploadId}, {"userName", "alice"}, {"userPass", Md5("alice-pw")},
                   {"blocks", "<blocks>" + BlockXml(0, video[0].data, Md5(video[0].data)) +
                                  BlockXml(1, video[1].data, Md5("something else")) + "</blocks>"}};
  // Built by hand so that block 1 can carry a wrong digest. Only block 0 is confirmed: the bad
  // block is dropped while the request as a whole still succeeds.
  CommandResult next = ParseAnswer(service.Command("NextVideoUpload", fields,
                                                   {{"data0", "upload0", video[0].data}, {"data1", "upload1", video[1].data}})
                                       .body);
  ASSERT_TRUE(next.Succeeded()) << next.errorText;
  EXPECT_EQ(Indexes(next.value), (std::set<int> {0}));
  // The echo is the block's own description, so the client can compare it.
  EXPECT_EQ(GetTag(GetTag(next.value, "blocks"), "block"), GetTag(BlockXml(0, video[0].data, Md5(video[0].data)), "block"));

  // Closing with a block the service does not hold is refused.
  CommandResult early = End(uploadId, video);
  // Block 1 was dropped for its bad digest, so listing all four blocks yields code 11.
  EXPECT_EQ(ErrorCodeOf(early), 11) << early.errorText;

  // Only the blocks not yet held are sent; block 0 is not repeated.
  next = Next(uploadId, {video[1], video[2], video[3]});
  EXPECT_EQ(Indexes(next.value), (std::set<int> {1, 2, 3}));
  CommandResult end = End(uploadId, video);
  ASSERT_TRUE(end.Succeeded()) << end.errorText;
  EXPECT_EQ(Indexes(end.value), (std::set<int> {0, 1, 2, 3}));
  // Expected to be 787432 here, the sum of all block sizes.
  EXPECT_EQ(GetTagInt(end.value, "fileSize"), static_cast<int>(Joined(video).size()));
  int photoId = GetTagInt(end.value, "photoID");
  EXPECT_GT(photoId, 0);

  // The joined video is stored under the album's video folder as clip.mp4, not under the item's
  // .jpg name, and is served as video/mp4.
  HttpResult file = Get(service.UserBase("alice") + "Clips/video/clip.mp4");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.contentType, "video/mp4");
  EXPECT_TRUE(file.body == Joined(video));
  // The inventory must show the same photoID and size. Once the video exists, the album's missing
  // list is empty.
  CommandResult inventory = Call("alice", "GetUploadedFiles", {{"userID", "0"}, {"albumDirName", "Clips"}});
  std::string entry = GetTag(GetTag(inventory.value, "videoDir"), "serverFile");
  EXPECT_EQ(GetTagInt(entry, "photoID"), photoId);
  EXPECT_EQ(GetTagInt(entry, "fileSize"), static_cast<int>(Joined(video).size()));
  EXPECT_TRUE(GetTag(Call("alice", "GetMissingVideos", {{"albumID", std::to_string(albumId)}}).value, "missingVideos").empty());

  // The still frame position lands in the item's video description.
  ASSERT_TRUE(Call("alice", "SetVideoThumbPos", {{"photoID", std::to_string(photoId)}, {"thumbPos", "4.0"}}).Succeeded());
  // SetVideoThumbPos replaced the 2.5 sent by End, so the album listing must show 4.0.
  CommandResult photos = Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", std::to_string(albumId)}});
  EXPECT_EQ(GetTag(GetTag(GetTag(photos.value, "photo"), "video"), "thumbpos"), "4.0");
  // A new upload of the same file starts empty.
  EXPECT_TRUE(Indexes(Begin().value).empty());
}

TEST_F(ServiceVideoTest, MissingVideosAndCancelledUploads) {
  // Before any upload, the album's single video item counts as missing.
  CommandResult missing = Call("alice", "GetMissingVideos", {{"albumID", std::to_string(albumId)}});
  StringList videos = GetTagList(GetTag(missing.value, "missingVideos"), "video");
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(GetTag(videos[0], "fileName"), "clip.jpg");

  std::string uploadId = GetTag(Begin().value, "uploadID");
  std::vector<Block> video = MakeVideo(2, 5000);
  EXPECT_EQ(Indexes(Next(uploadId, {video[0]}).value), (std::set<int> {0}));
  // Another account cannot send into this upload.
  EXPECT_EQ(ErrorCodeOf(Next(uploadId, {video[1]}, "bob")), 5);
  // After the cancel, sends to the old id fail and Begin hands out a different id.
  ASSERT_TRUE(Call("alice", "CancelVideoUpload", {{"uploadID", uploadId}}).Succeeded());
  EXPECT_FALSE(Next(uploadId, {video[1]}).Succeeded());
  EXPECT_NE(GetTag(Begin().value, "uploadID"), uploadId);

  // An unknown video needs no album and keeps its own upload.
  CommandResult unknown = Call("alice", "BeginUnkVideoUpload", {{"fileName", "raw.mts"}});
  std::string unkId = GetTag(unknown.value, "uploadID");
  ASSERT_FALSE(unkId.empty()) << unknown.errorText;
  EXPECT_FALSE(Next(unkId, video).Succeeded());  // the known-video command does not fit
  // Only the unknown-video command accepts these blocks; both are confirmed.
  EXPECT_EQ(Indexes(Next(unkId, video, "alice", "NextUnkVideoUpload").value), (std::set<int> {0, 1}));
  CommandResult end = ParseAnswer(service.Command("EndUnkVideoUpload", {{"uploadID", unkId}, {"userName", "alice"},
                                                                        {"userPass", Md5("alice-pw")}, {"blocks", BlockList(video)}}).body);
  ASSERT_TRUE(end.Succeeded()) << end.errorText;
  // Two blocks of 5000 bytes give 10000.
  EXPECT_EQ(GetTagInt(end.value, "fileSize"), 10000);
}

TEST_F(ServiceVideoTest, SeveralSendersFillOneUploadAtOnce) {
  // Each sender must get back exactly these knob values as its hints, "5000/4".
  ASSERT_TRUE(service.SetKnob("optimumRequestTime", "5000"));
  ASSERT_TRUE(service.SetKnob("optimalNumThreads", "4"));
  std::string uploadId = GetTag(Begin().value, "uploadID");
  std::vector<Block> video = MakeVideo(16, 40000);
  std::vector<std::set<int>> confirmed(4);
  std::vector<std::string> hints(4);
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    // Each thread writes only its own slot of confirmed and hints, and join runs before they are
    // read, so the vectors need no lock.
    senders.emplace_back([&, t] {
      std::vector<Block> mine;
      // Sender t takes blocks t, t+4, t+8 and t+12, so the four senders cover all 16 blocks
      // without overlap and each expects four confirmations.
      for (int i = t; i < 16; i += 4) mine.push_back(video[i]);
      CommandResult r = Next(uploadId, mine);
      confirmed[t] = Indexes(r.value);
      hints[t] = GetTag(r.value, "optimumRequestTime") + "/" + GetTag(r.value, "optimalNumThreads");
    });
  }
  for (std::thread& s : senders) s.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(confirmed[t].size(), 4u) << "sender " << t;
    EXPECT_EQ(hints[t], "5000/4");
  }
  CommandResult end = End(uploadId, video);
  ASSERT_TRUE(end.Succeeded()) << end.errorText;
  // Blocks that arrive through concurrent requests are still joined in index order.
  EXPECT_TRUE(Get(service.UserBase("alice") + "Clips/video/clip.mp4").body == Joined(video));
}

TEST_F(ServiceVideoTest, InterruptedUploadResumesAfterTheServiceWasKilled) {
  std::vector<Block> video = MakeVideo(6, 100000);
  std::string uploadId = GetTag(Begin().value, "uploadID");
  // Three of the six 100000-byte blocks are held before the kill.
  ASSERT_EQ(Indexes(Next(uploadId, {video[0], video[1], video[2]}).value), (std::set<int> {0, 1, 2}));

  // SIGKILL gives the service no orderly shutdown, so anything that must survive has to be stored
  // already.
  Restart(SIGKILL);

  CommandResult reopened = Begin();
  ASSERT_TRUE(reopened.Succeeded()) << reopened.errorText;
  // Begin after the restart reopens the same upload instead of starting a new one, and lists the
  // blocks it still holds.
  EXPECT_EQ(GetTag(reopened.value, "uploadID"), uploadId);
  std::set<int> held = Indexes(reopened.value);
  ASSERT_EQ(held, (std::set<int> {0, 1, 2}));
  // The client sends only what the service does not hold yet.
  std::vector<Block> rest;
  for (const Block& b : video)
    if (held.count(b.index) == 0) rest.push_back(b);
  // Only blocks 3 to 5 are sent, and End still joins all six.
  EXPECT_EQ(Indexes(Next(uploadId, rest).value), (std::set<int> {3, 4, 5}));
  CommandResult end = End(uploadId, video);
  ASSERT_TRUE(end.Succeeded()) << end.errorText;
  EXPECT_TRUE(Get(service.UserBase("alice") + "Clips/video/clip.mp4").body == Joined(video));
  // The album and its item survived the kill as well.
  CommandResult photos = Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", std::to_string(albumId)}});
  EXPECT_EQ(GetTag(GetTag(photos.value, "photo"), "fileName"), "clip.jpg");
}

TEST_F(ServiceVideoTest, BlocksHeldByEveryOpenUploadCountAgainstTheQuota) {
  {
    // Room for one block more than the account holds, whatever upload it joins.
    service::Database db;
    std::string error;
    ASSERT_TRUE(db.Open(dataDir + "/service.db", &error)) << error;
    // The lock and the quota change stay inside the braces, so they end before the first command
    // reaches the service.
    auto lock = db.Lock();
    // A quota of 150000 leaves room for one 100000-byte block but not two.
    service::Statement quota(db, "UPDATE users SET quota = 150000 WHERE name = 'alice'");
    ASSERT_TRUE(quota.Run());
  }
  std::vector<Block> video = MakeVideo(2, 100000);
  std::string first = GetTag(Begin().value, "uploadID");
  EXPECT_EQ(Indexes(Next(first, {video[0]}).value), (std::set<int> {0}));
  CommandResult second = ParseAnswer(
      service.Command("BeginVideoUpload", {{"fileName", "other.jpg"}, {"userName", "alice"},
                                           {"userPass", Md5("alice-pw")}, {"directory", "Clips"}}).body);
  ASSERT_TRUE(second.Succeeded()) << second.errorText;
  std::string secondId = GetTag(second.value, "uploadID");
  ASSERT_NE(secondId, first);
  // Block 0 of the first upload still counts, so block 1 of the second upload would exceed the
  // quota, and the answer is code 7.
  EXPECT_EQ(ErrorCodeOf(Next(secondId, {video[1]})), 7);
  // Once the first upload is cancelled its blocks no longer count.
  ASSERT_TRUE(Call("alice", "CancelVideoUpload", {{"uploadID", first}}).Succeeded());
  // The same send succeeds once the cancelled upload's block no longer counts.
  EXPECT_EQ(Indexes(Next(secondId, {video[1]}).value), (std::set<int> {1}));
}

}  // namespace
}  // namespace servicetest
