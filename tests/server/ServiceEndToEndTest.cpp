// The client's commands against the real reference service, started on a
// free loopback port with a private data folder and one account.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "app/XmlTags.h"
#include "platform/Digest.h"
#include "tests/server/ServerFixture.h"

extern char** environ;

using namespace testsupport;

namespace {

const char* const kEmail = "jana@example.org";
const char* const kUser = "jana";

class ServiceProcess {
 public:
  bool Start(const std::string& dataDir, const std::vector<std::string>& extra) {
    std::string program = std::string(ZORVO_BIN_DIR) + "/zorvo-service";
    if (::access(program.c_str(), X_OK) != 0) return false;
    std::vector<std::string> args = {program, "--data", dataDir, "--listen", "127.0.0.1:0",
                                     "--add-user", kEmail, "jana-pw", kUser};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      return false;
    }
    // "listening on http://127.0.0.1:PORT/" once it accepts requests.
    FILE* in = ::fdopen(out[0], "r");
    char line[512];
    while (std::fgets(line, sizeof line, in) != nullptr) {
      if (std::sscanf(line, "listening on http://127.0.0.1:%d/", &port_) == 1) break;
    }
    // Keep reading in the background so the service never blocks on a full pipe.
    reader_ = std::thread([in] {
      char buf[512];
      while (std::fgets(buf, sizeof buf, in) != nullptr) {
      }
      std::fclose(in);
    });
    return port_ > 0;
  }
  ~ServiceProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
};

class ServiceEndToEndTest : public ServerTest {
 protected:
  void Run(const std::vector<std::string>& extra = {}) {
    ASSERT_TRUE(service.Start(home / "service-data", extra)) << "zorvo-service did not start";
    SetWebHost(service.Host());
    SetUploadHost(service.Host());
  }
  ServiceProcess service;
  const std::string pass = platform::Md5Hex("jana-pw");
};

TEST_F(ServiceEndToEndTest, StartupLoginAlbumAndUpload) {
  Run();
  ConnectionTestResult test = RunConnectionTest(*connection);
  ASSERT_TRUE(test.passed) << test.errorText << " " << test.body;
  FetchStartupMessage(*connection);

  CommandResult login = connection->GetLogin(kEmail, pass);
  ASSERT_TRUE(login.Succeeded()) << login.errorText;
  int userId = GetTagInt(login.value, "userID");
  EXPECT_GT(userId, 0);
  EXPECT_FALSE(connection->GetLogin(kEmail, platform::Md5Hex("wrong")).Succeeded());

  EXPECT_EQ(connection->ExistAlbum(kUser, pass, "trip"), 0);
  std::string setting = "<album><name>Trip</name><serverDir>trip</serverDir></album>";
  int albumId = 0;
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
  CommandResult begin = connection->BeginVideoUpload("clip.mp4", kUser, pass, "films", false);
  ASSERT_TRUE(begin.Succeeded()) << begin.errorText;
  int uploadId = GetTagInt(begin.value, "uploadID");
  ASSERT_GT(uploadId, 0) << begin.value;

  std::string list = "<blocks>";
  CNextVideoDataVector blocks;
  for (int index : {0, 1}) {
    std::string bytes(index == 0 ? 262144 : 1000, static_cast<char>('a' + index));
    std::string md5 = platform::Md5Hex(bytes);
    std::string xml = BlockXml(index, static_cast<long long>(bytes.size()), md5);
    list += xml;
    blocks.push_back(std::make_unique<CNextVideoData>(index, bytes.data(), bytes.size(), md5, xml));
  }
  list += "</blocks>";
  std::atomic<bool> cancel {false};
  CommandResult next = connection->NextVideoUpload(uploadId, kUser, pass, blocks, false, &cancel);
  ASSERT_TRUE(next.Succeeded()) << next.errorText;
  StringList confirmed = GetTagList(GetTag(next.value, "blocks"), "block");
  ASSERT_EQ(confirmed.size(), 2u) << next.value;
  EXPECT_EQ(GetTagInt(confirmed[1], "size"), 1000);
  EXPECT_EQ(GetTag(confirmed[1], "md5"), blocks[1]->md5);

  CommandResult end = connection->EndVideoUpload(uploadId, kUser, pass, list, "<video/>", false);
  EXPECT_TRUE(end.Succeeded()) << end.errorText;
}

TEST_F(ServiceEndToEndTest, RetryAnswersAreRepeatedUntilTheServiceAnswers) {
  Run({"--retry", "3", "--retry-command", "GetSetting"});
  CommandResult r = connection->GetSetting(kUser, pass);
  EXPECT_TRUE(r.Succeeded()) << r.errorText;
}

}  // namespace
