// The album model against the reference service over real HTTP: an album
// scanned from a folder is created from its setting XML, opened again from
// the service's answer, checked against the files the service holds; the
// media parameters come from the service's update folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/XmlTags.h"
#include "media/Album.h"
#include "media/AlbumPrompts.h"
#include "media/AlbumServer.h"
#include "media/MediaParameters.h"
#include "media/MediaUser.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "server/HttpStartup.h"
#include "tests/media/MediaFixtures.h"
#include "tests/service/ServiceHarness.h"

namespace {

// Stands in for the dialogs during Album::Open. It records every message and yes/no question,
// answers every yes/no with false, and answers the three-way question with 1. It also counts how
// often the three-way question was asked and keeps its second option.
class CountingPrompts : public AlbumPrompts {
 public:
  int threeWayAsked = 0;
  std::string option2;
  void ShowWait(BoxKind, const std::string&) override {}
  void HideWait() override {}
  void ShowMessage(BoxKind, const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(BoxKind, const std::string& text) override {
    messages.push_back(text);
    return false;
  }
  int AskThreeWay(BoxKind, const std::string&, const std::string&, const std::string& second,
                  const std::string&) override {
    ++threeWayAsked;
    // An empty second option means the three-way question did not offer it.
    option2 = second;
    return 1;
  }
  std::vector<std::string> messages;
};

// Starts the reference service with an update folder whose parameter file sets PhotoResolution to
// 1600 and VideoBitrate to 9999. Each test then logs in a fixed user against that service over
// real HTTP.
class AlbumServiceTest : public servicetest::ServiceTest {
 protected:
  // The constructor runs before SetUp, so the update folder, its parameter file and the extra
  // arguments already exist when the base SetUp runs.
  AlbumServiceTest() {
    updateDir = dir / "updates";
    std::filesystem::create_directories(updateDir + "/update");
    testsupport::WriteFile(updateDir + "/update/photovideoparams.xml",
                           "<photoVideoParams><PhotoResolution>1600</PhotoResolution>"
                           "<VideoBitrate>9999</VideoBitrate></photoVideoParams>");
    extraArgs_ = {"--update-dir", updateDir, "--fast-password-hash", "--quiet"};
  }
  void SetUp() override {
    servicetest::ServiceTest::SetUp();
    InitHttpLibrary();
    // Both the web host and the upload host point at the test service's own port, so every album
    // call goes to it.
    std::string host = "localhost:" + std::to_string(service.Port());
    SetWebHost(host);
    SetUploadHost(host);
    // MediaParameters is reset on both sides of a test, so values loaded by one test never reach
    // the next.
    MediaParameters().Reset();
    // Every media call sees a logged-in user with the same name as the service account used below.
    SetMediaUserSource([] {
      MediaUser user;
      user.loggedIn = true;
      user.name = "alice";
      return user;
    });
    // With the identity localizer, any text shown through the prompts is just its key.
    SetLocalizer([](const std::string& key) { return key; });
  }
  void TearDown() override {
    SetMediaUserSource({});
    SetLocalizer({});
    ResetHosts();
    MediaParameters().Reset();
  }
  std::string updateDir;
};

TEST_F(AlbumServiceTest, ScannedAlbumIsCreatedOpenedAndCheckedAgainstTheServersFiles) {
  std::string folder = dir / "Trip";
  ASSERT_TRUE(CreateFolder(folder));
  mediatest::WritePhoto(folder + "/one.jpg");
  mediatest::WritePhoto(folder + "/two.jpg");
  // Only one.jpg gets a capture date and GPS position; the opened album must later report them
  // back.
  mediatest::RunExiftool({{folder + "/one.jpg", {"-DateTimeOriginal=2011:06:07 08:09:10", "-GPSLatitude=49.5",
                                                 "-GPSLatitudeRef=N", "-GPSLongitude=16.5", "-GPSLongitudeRef=E"}}});
  // The one-second 160x120 clip gives the scan a video item, which appears as clip.jpg.
  mediatest::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg4 \"" + folder + "/clip.avi\"");

  Album album;
  ASSERT_TRUE(album.ScanFolder(folder));
  album.name = "Trip";
  album.localPath = folder;
  // The server folder comes from the name "Trip", so it must be set first; the EXIF read then uses
  // the album's target image size.
  album.DeriveServerDir();
  ExifValueOptions options;
  options.photoResolution = album.targetMaxSizeImage;
  // Video items are skipped because ReadExif is applied to photos only.
  for (const auto& item : album.items)
    if (!item->isVideo) item->ReadExif(options);
  album.thumbName = album.items[0]->fileName;

  ConnectionPtr connection = HttpManager().CreateConnection();
  // The login sends an MD5 of the password, and the same value is reused for every later call.
  const std::string pass = servicetest::Md5("alice-pw");
  CommandResult login = connection->GetLogin("alice@zorvo.test", pass);
  ASSERT_TRUE(login.Succeeded()) << login.errorText;
  // The user ID comes from the userID tag in the login answer.
  AlbumServerAccount account {"alice", pass, GetTagInt(login.value, "userID")};
  int albumId = 0;
  // CreateAlbum sends the setting XML and writes the new album's ID into albumId.
  CommandResult created = connection->CreateAlbum("alice", pass, album.serverDir, album.BuildSettingXml(false), albumId);
  ASSERT_TRUE(created.Succeeded()) << created.errorText;
  ASSERT_GT(albumId, 0);

  // One photo's prepared files reach the server.
  const AlbumItem& one = *album.FindItemByFileName("one.jpg");
  AlbumItem sent(one);
  // Only one.jpg is uploaded, to the images and thumb folders. two.jpg and the clip never reach
  // the server, so Open finds them damaged.
  for (const char* kind : {"images", "thumb"}) {
    CommandResult upload = connection->UploadFile("alice", pass, album.serverDir + "/" + kind, albumId, sent.ToXml(),
                                                  one.path, nullptr);
    ASSERT_TRUE(upload.Succeeded()) << upload.errorText;
  }

  // Opened again from the service's answer, merged with the folder.
  Album opened;
  opened.albumID = albumId;
  opened.serverDir = album.serverDir;
  opened.localPath = folder;
  // The adapter sends Open's photo list and inventory requests through this connection and this
  // account.
  ConnectionAlbumServer server(*connection, account);
  CountingPrompts prompts;
  // "work" names the album's work subfolder.
  int result = opened.Open(prompts, server, "work", nullptr);
  EXPECT_EQ(result, 2);  // damaged items kept for sending again
  ASSERT_EQ(opened.items.size(), 3u);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(prompts.threeWayAsked, 1);
  // The second option is offered because the files of all damaged items are present in the folder.
  EXPECT_FALSE(prompts.option2.empty());  // every damaged item is on the disk
  AlbumItem* readOne = opened.FindItemByFileName("one.jpg");
  ASSERT_NE(readOne, nullptr);
  EXPECT_GT(readOne->photoID, 0);
  EXPECT_EQ(readOne->path, one.path);
  EXPECT_TRUE(readOne->localFilePresent);
  // The EXIF date written with colons comes back in the dash form.
  EXPECT_EQ(readOne->dateTime, "2011-06-07 08:09:10");
  EXPECT_NEAR(readOne->latitude, 49.5, 1e-6);
  // imageSize must equal the size of the uploaded source file.
  EXPECT_EQ(readOne->imageSize, static_cast<int>(FileSize(one.path)));
  EXPECT_FALSE(readOne->reupload);
  AlbumItem* clip = opened.FindItemByFileName("clip.jpg");
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->isVideo);
  EXPECT_EQ(clip->video.widthSrc, 160);
  EXPECT_TRUE(clip->reupload);
  EXPECT_TRUE(opened.FindItemByFileName("two.jpg")->reupload);
  EXPECT_EQ(GetTagList(GetTag(opened.photosXml, "photos"), "photo").size(), 3u);
}

TEST_F(AlbumServiceTest, MediaParametersComeFromTheUpdateFolder) {
  EXPECT_TRUE(LoadMediaParameters());
  EXPECT_EQ(MediaParameters().PhotoResolution(), 1600);
  // The file's 9999 bitrate is refused, so the default 560 stays.
  EXPECT_EQ(MediaParameters().VideoBitrate(), 560);  // out of range: kept
  std::filesystem::remove(updateDir + "/update/photovideoparams.xml");
  MediaParameters().Reset();
  // Without the parameter file, loading fails and the default resolution of 1200 remains.
  EXPECT_FALSE(LoadMediaParameters());
  EXPECT_EQ(MediaParameters().PhotoResolution(), 1200);
}

}  // namespace
