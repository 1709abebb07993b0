// The client's commands against the real reference service, started on a
// free loopback port with a private data folder and one account.
#include <gtest/gtest.h>

#include <atomic>

#include "app/Trace.h"
#include "app/XmlTags.h"
#include "platform/Digest.h"
#include "tests/server/ServerFixture.h"
#include "tests/service/ServiceHarness.h"

using namespace testsupport;

namespace {

const char* const kEmail = "jana@example.org";
const char* const kUser = "jana";

// Run points the web and upload hosts at the service, while the download host stays on the
// fixture's recording server.
class ServiceEndToEndTest : public ServerTest {
 protected:
  // The account options are always appended after any extra options. Run must come before any
  // command, because until then the hosts still point at the recording server.
  void Run(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--add-user", kEmail, "jana-pw", kUser});
    std::string output;
    ASSERT_TRUE(service.Start(home / "service-data", extra, &output)) << "zorvo-service did not start: " << output;
    const std::string host = "127.0.0.1:" + std::to_string(service.Port());
    SetWebHost(host);
    SetUploadHost(host);
  }
  servicetest::ServiceProcess service;
  // Commands take the password as its MD5 hex digest; a digest of any other text must fail to log
  // in.
  const std::string pass = platform::Md5Hex("jana-pw");
};

TEST_F(ServiceEndToEndTest, StartupLoginAlbumAndUpload) {
  Run();
  // The same two calls start-up makes, done before signing in; the start-up message itself is not
  // inspected.
  ConnectionTestResult test = RunConnectionTest(*connection);
  ASSERT_TRUE(test.passed) << test.errorText << " " << test.body;
  FetchStartupMessage(*connection);

  CommandResult login = connection->GetLogin(kEmail, pass);
  ASSERT_TRUE(login.Succeeded()) << login.errorText;
  // userID from the login answer is needed later by GetUploadedFiles and GetAlbums.
  int userId = GetTagInt(login.value, "userID");
  EXPECT_GT(userId, 0);
  EXPECT_FALSE(connection->GetLogin(kEmail, platform::Md5Hex("wrong")).Succeeded());

  // ExistAlbum gives the album's id, with 0 for no such album, both before creation and after
  // deletion.
  EXPECT_EQ(connection->ExistAlbum(kUser, pass, "trip"), 0);
  std::string setting = "<album><name>Trip</name><serverDir>trip</serverDir></album>";
  int albumId = 0;
  // The new id arrives through the albumId out-parameter and must equal what ExistAlbum later
  // returns for the same folder.
  CommandResult created = connection->CreateAlbum(kUser, pass, "trip", setting, albumId);
  ASSERT_TRUE(created.Succeeded()) << created.errorText;
  EXPECT_GT(albumId, 0);
  EXPECT_EQ(connection->ExistAlbum(kUser, pass, "trip"), albumId);

  std::string photo = home / "photo.jpg";
  std::string bytes = "\xff\xd8\xff\xe0 not really a photo, but bytes all the same \xff\xd9";
  WriteFile(photo, bytes);
  std::atomic<bool> cancel {false};
  CommandResult uploaded = connection->UploadFile(kUser, pass, "trip/images", albumId, "", photo, &cancel);
  EXPECT_TRUE(uploaded.Succeeded()) << uploaded.errorText;

  CommandResult files = connection->GetUploadedFiles(kUser, pass, userId, "trip");
  EXPECT_TRUE(files.Succeeded()) << files.errorText;
  EXPECT_NE(files.value.find("photo.jpg"), std::string::npos) << files.value;
  // Matching fileSize against the bytes written shows the content arrived whole, not only the
  // name.
  EXPECT_EQ(GetTagInt(files.value, "fileSize"), static_cast<int>(bytes.size())) << files.value;
  CommandResult albums = connection->GetAlbums(kUser, pass, userId, 0);
  EXPECT_TRUE(albums.Succeeded()) << albums.errorText;
  EXPECT_NE(albums.value.find("trip"), std::string::npos) << albums.value;
  EXPECT_TRUE(connection->DeleteAlbum(kUser, pass, albumId).Succeeded());
  EXPECT_EQ(connection->ExistAlbum(kUser, pass, "trip"), 0);
}

TEST_F(ServiceEndToEndTest, VideoInBlocks) {
  Run();
  int albumId = 0;
  ASSERT_TRUE(connection->CreateAlbum(kUser, pass, "films", "<album><serverDir>films</serverDir></album>", albumId)
                  .Succeeded());
  // The uploadID returned here ties the block upload and the final EndVideoUpload together.
  CommandResult begin = connection->BeginVideoUpload("clip.mp4", kUser, pass, "films", false);
  ASSERT_TRUE(begin.Succeeded()) << begin.errorText;
  int uploadId = GetTagInt(begin.value, "uploadID");
  ASSERT_GT(uploadId, 0) << begin.value;

  std::string list = "<blocks>";
  CNextVideoDataVector blocks;
  for (int index : {0, 1}) {
    // Block 0 is 262144 bytes of 'a' and block 1 is 1000 bytes of 'b', so the blocks differ in
    // size and content. Each block's MD5 and XML are built once and used both for upload and for
    // the closing list.
    std::string bytes(index == 0 ? 262144 : 1000, static_cast<char>('a' + index));
    std::string md5 = platform::Md5Hex(bytes);
    std::string xml = BlockXml(index, static_cast<long long>(bytes.size()), md5);
    list += xml;
    // The list later passed to EndVideoUpload is the same per-block XML joined and wrapped in
    // <blocks>.
    blocks.push_back(std::make_unique<CNextVideoData>(index, bytes.data(), bytes.size(), md5, xml));
  }
  list += "</blocks>";
  std::atomic<bool> cancel {false};
  CommandResult next = connection->NextVideoUpload(uploadId, kUser, pass, blocks, false, &cancel);
  ASSERT_TRUE(next.Succeeded()) << next.errorText;
  // One block element per confirmed block; the second must echo size 1000 and the MD5 computed
  // above.
  StringList confirmed = GetTagList(GetTag(next.value, "blocks"), "block");
  ASSERT_EQ(confirmed.size(), 2u) << next.value;
  EXPECT_EQ(GetTagInt(confirmed[1], "size"), 1000);
  EXPECT_EQ(GetTag(confirmed[1], "md5"), blocks[1]->md5);

  CommandResult end = connection->EndVideoUpload(uploadId, kUser, pass, list, "<video/>", false);
  EXPECT_TRUE(end.Succeeded()) << end.errorText;
}

// A sign-in ticket lets whoever holds it into the account: it reaches the
// caller but never the trace.
TEST_F(ServiceEndToEndTest, SignInTicketIsNeverTraced) {
  Run();
  // The call must succeed and its response line must appear in the trace, yet the ticket text
  // itself must appear nowhere in the trace.
  CommandResult ticket = connection->GetLoginTicket(kUser, pass);
  ASSERT_TRUE(ticket.Succeeded()) << ticket.errorText;
  ASSERT_GE(ticket.value.size(), 16u) << ticket.value;
  std::string trace = ReadFile(TraceFilePath());
  EXPECT_NE(trace.find("(R) GetLoginTicket: "), std::string::npos);
  EXPECT_EQ(trace.find(ticket.value), std::string::npos);
}

TEST_F(ServiceEndToEndTest, RetryAnswersAreRepeatedUntilTheServiceAnswers) {
  // The service is started with retry options for GetSetting; the command still succeeds because
  // the client repeats a retry answer until a real one comes.
  Run({"--retry", "3", "--retry-command", "GetSetting"});
  CommandResult r = connection->GetSetting(kUser, pass);
  EXPECT_TRUE(r.Succeeded()) << r.errorText;
}

}  // namespace
