// The album model: its setting XML both ways, the folder scan, merging with
// the server's list, adding files, the open flow and the date interval.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/XmlTags.h"
#include "media/Album.h"
#include "media/AlbumList.h"
#include "media/AlbumPrompts.h"
#include "media/AlbumServer.h"
#include "media/ImageLibrary.h"
#include "media/LoadedItems.h"
#include "media/MediaParameters.h"
#include "media/MediaUser.h"
#include "server/Hosts.h"
#include "tests/media/MediaFixtures.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using BoxKind = AlbumPrompts::BoxKind;

// Sets both access and modification time, so tests can fix the time Open compares against an
// item's OriginalCode.
void SetTime(const std::string& path, long long seconds) {
  utimbuf times {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Answers the album flows' questions from a script and records what was shown.
class ScriptedPrompts : public AlbumPrompts {
 public:
  std::deque<bool> yesNo;
  // The default of -1 is what the three-way question returns unless a test sets another answer.
  int threeWay = -1;
  std::vector<std::string> shown;
  std::string threeWayOption2;
  int waits = 0;

  void ShowWait(BoxKind, const std::string&) override { ++waits; }
  void HideWait() override {}
  void ShowMessage(BoxKind kind, const std::string& text) override {
    shown.push_back((kind == BoxKind::Error ? "error:" : kind == BoxKind::Warning ? "warning:" : "info:") + text);
  }
  bool AskYesNo(BoxKind, const std::string& text) override {
    shown.push_back("ask:" + text);
    bool answer = !yesNo.empty() && yesNo.front();
    if (!yesNo.empty()) yesNo.pop_front();
    return answer;
  }
  int AskThreeWay(BoxKind, const std::string& text, const std::string&, const std::string& option2,
                  const std::string&) override {
    shown.push_back("three:" + text);
    threeWayOption2 = option2;
    return threeWay;
  }
};

// The service's answers, in order; the last one repeats.
class ScriptedServer : public AlbumServer {
 public:
  std::deque<CommandResult> photos;
  CommandResult files = CommandResult::Failure("none");
  CommandResult missing = CommandResult::Success("<missingVideos></missingVideos>");
  int photoCalls = 0;
  std::string askedDir;

  CommandResult GetAlbumPhotos(int) override {
    ++photoCalls;
    CommandResult r = photos.front();
    if (photos.size() > 1) photos.pop_front();
    return r;
  }
  CommandResult GetUploadedFiles(const std::string& dir) override {
    askedDir = dir;
    return files;
  }
  CommandResult GetMissingVideos(int) override { return missing; }
};

// Each test runs with a logged-in user and a localizer that wraps each key in brackets. The user
// is a member, so a test can change its flags before calling album code.
class AlbumTest : public testsupport::IsolatedEnvTest {
 protected:
  void SetUp() override {
    IsolatedEnvTest::SetUp();
    MediaParameters().Reset();
    SetLocalizer([](const std::string& key) { return "[" + key + "]"; });
    // The lambda reads the member at call time, so changes a test makes to user after SetUp still
    // take effect.
    SetMediaUserSource([this] { return user; });
    user.loggedIn = true;
    user.name = "jan";
  }
  void TearDown() override {
    SetMediaUserSource({});
    SetLocalizer({});
    ResetHosts();
    IsolatedEnvTest::TearDown();
  }
  MediaUser user;
};

// Builds a bare JPEG item with only a file name and a visibility flag, as used for lists built by
// hand.
std::unique_ptr<AlbumItem> Item(const std::string& fileName, bool isPublic) {
  auto item = std::make_unique<AlbumItem>(kImageTypeJpeg);
  item->fileName = fileName;
  item->isPublic = isPublic;
  return item;
}

TEST_F(AlbumTest, SettingXmlFieldByField) {
  user.canPublishOnFB = true;
  Album album;
  album.albumID = 42;
  album.name = "Holiday";
  album.desc = "Sea\r\nSun";
  album.localPath = "/home/jan/Photos";
  album.serverDir = "Holiday";
  album.maxSizeImage = 1400;
  album.maxSizeThumb = 120;
  album.albumVisible = false;
  album.albumSecure = true;
  album.albumSecureName = "guest";
  album.albumSecurePass = "pw";
  album.thumbName = "a.jpg";
  album.photosUrl = "http://p/";
  album.videosUrl = "http://v/";
  album.albumCategory = "3,7";
  album.albumTags = "sea sun";
  album.manualDateInterval = true;
  album.startDateInterval = "2020-01-01 00:00:00";
  album.endDateInterval = "2020-01-31 23:59:59";
  album.publishOnFB = true;
  album.defaultWatermark = true;
  album.items.push_back(Item("a.jpg", true));
  album.items.push_back(Item("b.jpg", false));
  // Tags are separated by tabs, and the description keeps its CRLF. Unset server fields such as
  // create or size are written empty, and photoCount counts both items, whether public or not.
  const std::string head =
      "<album>\t<albumID>42</albumID>\t<name>Holiday</name>\t<desc>Sea\r\nSun</desc>\t<create></create>"
      "\t<expiration></expiration>\t<autorID></autorID>\t<size></size>\t<localPath>/home/jan/Photos</localPath>"
      "\t<photoCount>2</photoCount>\t<serverDir>Holiday</serverDir>\t<maxSizeImage>1400</maxSizeImage>"
      "\t<maxSizeThumb>120</maxSizeThumb>\t<albumVisible>0</albumVisible>\t<albumSecure>1</albumSecure>"
      "\t<albumSecureName>guest</albumSecureName>\t<albumSecurePass>pw</albumSecurePass>\t<thumbName>a.jpg</thumbName>"
      "\t<photosUrl>http://p/</photosUrl>\t<videosUrl>http://v/</videosUrl>\t<albumCategory>3,7</albumCategory>"
      "\t<albumTags>sea sun</albumTags>\t<manualDateInterval>1</manualDateInterval>"
      "\t<startDateInterval>2020-01-01 00:00:00</startDateInterval>"
      "\t<endDateInterval>2020-01-31 23:59:59</endDateInterval>";
  // Only the public item a.jpg is written under photos, which also shows that b.jpg is left out.
  std::string photos = "<photos>\n" + album.items[0]->ToXml() + "</photos></album>";
  EXPECT_EQ(album.BuildSettingXml(false), head + "\t<defaultWatermark>1</defaultWatermark>" + photos);
  // PublishOnFB is written only when the argument is true and the user has canPublishOnFB.
  // Clearing that flag drops the tag even when the argument is true.
  EXPECT_EQ(album.BuildSettingXml(true),
            head + "\t<PublishOnFB>1</PublishOnFB>\t<defaultWatermark>1</defaultWatermark>" + photos);
  user.canPublishOnFB = false;
  EXPECT_EQ(album.BuildSettingXml(true).find("PublishOnFB"), std::string::npos);

  Album empty;
  std::string xml = empty.BuildSettingXml(false);
  // Even an empty album ends with an empty photos element that starts with a newline.
  EXPECT_EQ(xml.substr(xml.size() - 26), "<photos>\n</photos></album>");
}

TEST_F(AlbumTest, ReadXmlRules) {
  TempDir folder;
  Album album;
  album.items.push_back(Item("x.jpg", true));
  // ReadXml first drops the existing items. It turns a bare LF in the description into CRLF, marks
  // the local folder present because the path exists, and takes the image size from the setting,
  // 1200, not the album's 700.
  album.ReadXml("<album><name>N</name><desc>a\nb</desc><albumID>9</albumID><size>1234</size>"
                "<localPath>" + folder.path() + "</localPath><photoCount>1500</photoCount><videoCount>3</videoCount>"
                "<serverDir>n</serverDir><maxSizeImage>700</maxSizeImage><maxSizeThumb>0</maxSizeThumb>"
                "<albumVisible></albumVisible><albumSecure></albumSecure><publishOnFB>1</publishOnFB>"
                "<PublishOnFB>0</PublishOnFB><uploading>1</uploading><createDate>2019-05-05 10:00:00</createDate>"
                "<defaultWatermark>1</defaultWatermark></album>");
  EXPECT_TRUE(album.items.empty());
  EXPECT_EQ(album.name, "N");
  EXPECT_EQ(album.desc, "a\r\nb");
  EXPECT_EQ(album.albumID, 9);
  EXPECT_EQ(album.size, 1234);
  EXPECT_TRUE(album.localFolderPresent);
  EXPECT_EQ(album.itemCapacity, 1500);
  EXPECT_EQ(album.videoCount, 3);
  EXPECT_EQ(album.maxSizeImage, 1200);  // the setting, not the album's 700
  EXPECT_EQ(album.targetMaxSizeImage, 1200);
  // A thumbnail size of 0 becomes 100. An empty albumVisible reads as visible and an empty
  // albumSecure as not secure. The lowercase publishOnFB=1 is the value kept, not PublishOnFB=0.
  // The owner is the current user.
  EXPECT_EQ(album.maxSizeThumb, 100);
  EXPECT_TRUE(album.albumVisible);
  EXPECT_FALSE(album.albumSecure);
  EXPECT_TRUE(album.publishOnFB);
  EXPECT_EQ(album.uploading, 1);
  EXPECT_TRUE(album.defaultWatermark);
  EXPECT_EQ(album.ownerName, "jan");

  // For a VIP user the image size becomes 1400, and a photoCount of 200 still gives a capacity of
  // 1000. An albumSecure of 2 counts as secure.
  user.vip = true;
  album.ReadXml("<album><photoCount>200</photoCount><localPath>\\\\server\\share</localPath>"
                "<albumVisible>0</albumVisible><albumSecure>2</albumSecure><maxSizeThumb>150</maxSizeThumb></album>");
  EXPECT_EQ(album.itemCapacity, 1000);
  EXPECT_TRUE(album.localFolderPresent);  // a network path keeps the previous answer
  EXPECT_FALSE(album.albumVisible);
  EXPECT_TRUE(album.albumSecure);
  EXPECT_EQ(album.maxSizeThumb, 150);
  EXPECT_EQ(album.maxSizeImage, 1400);
}

TEST_F(AlbumTest, ServerDirectoryAndWebAddress) {
  struct Case {
    const char* name;
    const char* dir;
  };
  // Names the web server would treat specially get a safe spelling: ".", "..", a leading dot and
  // file-like suffixes. Diacritics are stripped, spaces become underscores, and an empty name
  // stays empty.
  const Case cases[] = {{"index.php", "index_php"}, {".", "dot"},           {"..", "dotdot"},
                        {".htaccess", "dothtaccess"}, {"photos.rch", "photos_rch"}, {"Žluťoučký kůň", "Zlutoucky_kun"},
                        {"My Trip 2020", "My_Trip_2020"}, {"", ""}};
  for (const Case& c : cases) {
    Album album;
    album.name = c.name;
    album.DeriveServerDir();
    EXPECT_EQ(album.serverDir, c.dir) << c.name;
  }
  Album album;
  album.ownerName = "jan";
  EXPECT_EQ(album.WebAddress(), "");
  album.serverDir = "trip";
  SetWebHost("www.example.test");
  EXPECT_EQ(album.WebAddress(), "http://jan.example.test/trip");
}

TEST_F(AlbumTest, CopyCarriesSettingsAndImagesButNoItems) {
  Album album;
  album.name = "A";
  album.titleThumb = fipImage(FIT_BITMAP, 5, 5, 24);
  album.items.push_back(Item("a.jpg", true));
  album.pendingFiles = {"/x"};
  album.chosenFiles = {"y"};
  // The copy carries the settings and the title thumbnail but starts with no items and no pending
  // or chosen files.
  Album copy(album);
  EXPECT_EQ(copy.name, "A");
  EXPECT_TRUE(copy.items.empty());
  EXPECT_TRUE(copy.pendingFiles.empty());
  EXPECT_TRUE(copy.chosenFiles.empty());
  EXPECT_EQ(copy.titleThumb.getWidth(), 5u);
  // Reset clears the name and items and restores the defaults: visible, with a capacity of 1000.
  album.Reset();
  EXPECT_TRUE(album.items.empty());
  EXPECT_EQ(album.name, "");
  EXPECT_TRUE(album.albumVisible);
  EXPECT_EQ(album.itemCapacity, 1000);
}

// A folder of mixed photos and videos with files the program must pass over.
class MixedFolder : public AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    dir = home / "photos";
    ASSERT_TRUE(CreateFolder(dir));
    mediatest::WritePhoto(dir + "/b photo.jpg");
    mediatest::WritePhoto(dir + "/a.JPG");
    // A second a.jpg at a different size, next to a.JPG, makes the scan choose two distinct item
    // names.
    mediatest::WritePhoto(dir + "/a.jpg", 48, 64);
    mediatest::WritePhoto(dir + "/scan.tif");
    mediatest::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg4 \"" + dir + "/clip.avi\"");
    WriteFile(dir + "/text.jpg", "not a photo");
    WriteFile(dir + "/empty.jpg", "");
    std::string good = testsupport::ReadFile(dir + "/b photo.jpg");
    // The first 60 bytes of a good JPEG make a file with the right name but a truncated header.
    WriteFile(dir + "/cut header.jpg", good.substr(0, 60));
    WriteFile(dir + "/notes.txt", "x");
    WriteFile(dir + "/fake.mp4", "not a video");
    mediatest::WritePhoto(dir + "/image.png");
    ASSERT_TRUE(CreateFolder(dir + "/folder.jpg"));
    // A FIFO with a photo name checks that the scan and AddFiles never block on it.
    ASSERT_EQ(::mkfifo((dir + "/pipe.jpg").c_str(), 0600), 0);
  }
  std::string dir;
};

TEST_F(MixedFolder, ScanTakesPhotosAndVideosInNameOrder) {
  Album album;
  album.defaultWatermark = true;
  ASSERT_TRUE(album.ScanFolder(dir));
  std::vector<std::string> names;
  for (const auto& item : album.items) names.push_back(item->fileName);
  // "image.png" holds a photo, but under a name the program does not take.
  EXPECT_EQ(names, (std::vector<std::string> {"a.jpg", "a1.jpg", "b_photo.jpg", "clip.jpg", "scan.jpg"}));
  for (size_t i = 0; i < album.items.size(); ++i) {
    const AlbumItem& item = *album.items[i];
    // Scanned items are numbered from 1, all public, with no server ID (-1). The default watermark
    // applies only to photos.
    EXPECT_EQ(item.index, static_cast<int>(i) + 1);
    EXPECT_TRUE(item.isPublic);
    EXPECT_EQ(item.photoID, -1);
    EXPECT_EQ(item.hasWatermark, !item.isVideo);
  }
  EXPECT_EQ(album.items[0]->path, dir + "/a.JPG");
  EXPECT_TRUE(album.items[3]->isVideo);
  EXPECT_EQ(album.items[3]->video.widthSrc, 160);
  // The TIFF keeps its own image type even though its item is named .jpg.
  EXPECT_EQ(album.items[4]->imageType, kImageTypeTiff);

  // The setting XML lists every item with the values the scan set.
  album.albumID = -1;
  album.name = "photos";
  album.localPath = dir;
  album.DeriveServerDir();
  std::string xml = album.BuildSettingXml(false);
  EXPECT_EQ(GetTagInt(xml, "photoCount"), 5);
  EXPECT_EQ(GetTag(xml, "localPath"), dir);
  EXPECT_EQ(GetTag(xml, "serverDir"), "photos");
  // The photo list keeps the source path with its space, the 1-based index and an OriginalCode of
  // 0 for scanned files.
  StringList photos = GetTagList(GetTag(xml, "photos"), "photo");
  ASSERT_EQ(photos.size(), 5u);
  EXPECT_EQ(GetTag(photos[3], "type"), "video");
  EXPECT_EQ(GetTag(photos[3], "isVideo"), "1");
  EXPECT_EQ(GetTag(photos[3], "hasWatermark"), "0");
  EXPECT_EQ(GetTag(photos[2], "fileFullName"), dir + "/b photo.jpg");
  EXPECT_EQ(GetTag(photos[2], "index"), "3");
  EXPECT_EQ(GetTag(photos[2], "OriginalCode"), "0");

  Album chosen;
  StringList selected = {"scan.tif", "clip.avi"};
  // When a selection is passed, only the items whose source names are listed become public. Here
  // that is the TIFF and the clip, which sits at position 3.
  ASSERT_TRUE(chosen.ScanFolder(dir, &selected));
  int included = 0;
  for (const auto& item : chosen.items) included += item->isPublic ? 1 : 0;
  EXPECT_EQ(included, 2);
  EXPECT_TRUE(chosen.items[3]->isPublic);

  Album missing;
  // Scanning a folder that does not exist returns false.
  EXPECT_FALSE(missing.ScanFolder(dir + "/gone"));
}

TEST_F(MixedFolder, MergeWithTheServersListAndAddNewFiles) {
  Album album;
  album.localPath = dir;
  album.videosUrl = "http://v/";
  // The server list links b_photo.jpg to "b photo.jpg" by its name. It links x.jpg to scan.tif
  // through fileFullName, and lists gone.jpg, which has no local file.
  album.SetPhotosXml(
      "<album><photos>"
      "<photo><photoID>1</photoID><fileName>b_photo.jpg</fileName><index>4</index><public>1</public></photo>"
      "<photo><photoID>2</photoID><fileName>x.jpg</fileName><index>7</index><public>1</public>"
      "<fileFullName>" + dir + "/scan.tif</fileFullName></photo>"
      "<photo><photoID>3</photoID><fileName>gone.jpg</fileName><index>2</index><public>0</public></photo>"
      "</photos></album>");
  ASSERT_TRUE(album.MergeWithFolder(dir));
  ASSERT_EQ(album.items.size(), 6u);
  // Server items keep the server's order and take the album's videosUrl. An item with no local
  // file still gets a path in the folder, marked absent.
  EXPECT_EQ(album.items[0]->path, dir + "/b photo.jpg");
  EXPECT_TRUE(album.items[0]->localFilePresent);
  EXPECT_EQ(album.items[0]->videoUrl, "http://v/");
  EXPECT_EQ(album.items[1]->path, dir + "/scan.tif");
  EXPECT_EQ(album.items[2]->path, dir + "/gone.jpg");
  EXPECT_FALSE(album.items[2]->localFilePresent);
  // The folder's other files follow, numbered after the largest index.
  EXPECT_EQ(album.items[3]->fileName, "a.jpg");
  // The largest server index is 7, so the three new files get 8, 9 and 10. scan.tif is not added
  // twice because x.jpg already claims it.
  EXPECT_EQ(album.items[3]->index, 8);
  EXPECT_EQ(album.items[5]->fileName, "clip.jpg");
  EXPECT_EQ(album.items[5]->index, 10);

  Album away;
  away.photosUrl = "http://p/";
  away.SetPhotosXml(album.photosXml);
  // Without a local path, items read from the same XML get photosUrl but no path and count as
  // absent.
  away.LoadItemsFromXml();
  ASSERT_EQ(away.items.size(), 3u);
  EXPECT_EQ(away.items[0]->photosUrl, "http://p/");
  EXPECT_EQ(away.items[0]->path, "");
  EXPECT_FALSE(away.items[0]->localFilePresent);
}

TEST_F(MixedFolder, AddFilesSortsIntoAddedPresentAndRefused) {
  user.useExifName = true;
  mediatest::RunExiftool({{dir + "/b photo.jpg", {"-ImageDescription=From EXIF"}}});
  Album album;
  album.localPath = dir;
  album.items.push_back(Item("a.jpg", true));
  album.items.back()->index = 5;
  album.items.push_back(Item("scan.jpg", false));
  album.items.back()->index = 2;
  album.pendingFiles = {dir + "/a.jpg", dir + "/scan.tif", dir + "/text.jpg", dir + "/b photo.jpg",
                        dir + "/missing.jpg"};
  ScriptedPrompts prompts;
  // pendingFiles is emptied and each file is sorted into one outcome: text.jpg and missing.jpg are
  // refused, and a.jpg is already present. scan.tif matches the hidden scan.jpg, which becomes
  // public and is marked to be sent again.
  album.AddFiles(&prompts);
  EXPECT_TRUE(album.pendingFiles.empty());
  EXPECT_TRUE(album.modified);
  ASSERT_EQ(album.items.size(), 3u);
  EXPECT_TRUE(album.items[1]->isPublic);
  EXPECT_TRUE(album.items[1]->reupload);
  const AlbumItem& added = *album.items[2];
  EXPECT_EQ(added.fileName, "b_photo.jpg");
  // The new item's index is one above the largest, 5. With useExifName set, its title comes from
  // the EXIF ImageDescription.
  EXPECT_EQ(added.index, 6);
  EXPECT_EQ(added.name, "From EXIF");
  EXPECT_TRUE(added.reupload);
  EXPECT_EQ(album.lastAddedPosition, 5);
  // All refused files share one error message with their names on separate lines, shown before one
  // warning that lists the files already present.
  EXPECT_EQ(prompts.shown, (std::vector<std::string> {"error:[msgInvalidFormat]\ntext.jpg\nmissing.jpg",
                                                      "warning:[msgAlreadyPresent]\na.jpg"}));
}

TEST_F(MixedFolder, AddFilesRefusesWhatIsNotARegularFileWithoutOpeningIt) {
  // Opening the pipe for reading would wait for a writer that never comes.
  Album album;
  album.localPath = dir;
  // The pipe and the folder are refused by their file type; only the regular a.jpg is added.
  album.pendingFiles = {dir + "/pipe.jpg", dir + "/folder.jpg", dir + "/a.jpg"};
  ScriptedPrompts prompts;
  album.AddFiles(&prompts);
  ASSERT_EQ(album.items.size(), 1u);
  EXPECT_EQ(album.items[0]->path, dir + "/a.jpg");
  EXPECT_EQ(prompts.shown, (std::vector<std::string> {"error:[msgInvalidFormat]\npipe.jpg\nfolder.jpg"}));
}

TEST_F(AlbumTest, OpenRetriesHandlesDamageAndSnapsTheResolution) {
  TempDir folder;
  mediatest::WritePhoto(folder / "a.jpg");
  mediatest::WritePhoto(folder / "b.jpg");
  // b.jpg's modification time differs from the OriginalCode the server lists for it, so Open
  // treats its source as changed.
  SetTime(folder / "b.jpg", 1600000000);
  const std::string photos =
      "<photos>"
      "<photo><photoID>1</photoID><fileName>a.jpg</fileName><public>1</public><width>1300</width>"
      "<height>975</height><isHdPhoto>1</isHdPhoto></photo>"
      "<photo><photoID>2</photoID><fileName>b.jpg</fileName><public>1</public><width>800</width>"
      "<OriginalCode>1500000000</OriginalCode></photo>"
      "<photo><photoID>3</photoID><fileName>c.jpg</fileName><public>0</public></photo>"
      "<photo><photoID>4</photoID><fileName>v.jpg</fileName><public>1</public><type>video</type></photo>"
      "</photos>";
  // The inventory lacks a.jpg's HD copy. The video folder is keyed by photoID, and it gives v.jpg
  // a video size of 999.
  const std::string inventory =
      "<imagesDir><serverFile><fileName>a.jpg</fileName><fileSize>10</fileSize></serverFile>"
      "<serverFile><fileName>b.jpg</fileName><fileSize>20</fileSize></serverFile>"
      "<serverFile><fileName>v.jpg</fileName><fileSize>5</fileSize></serverFile></imagesDir>"
      "<hdimagesDir></hdimagesDir>"
      "<thumbDir><serverFile><fileName>a.jpg</fileName><fileSize>1</fileSize></serverFile>"
      "<serverFile><fileName>b.jpg</fileName><fileSize>2</fileSize></serverFile>"
      "<serverFile><fileName>v.jpg</fileName><fileSize>3</fileSize></serverFile></thumbDir>"
      "<videoDir><serverFile><photoID>4</photoID><fileSize>999</fileSize></serverFile></videoDir>";

  // The same damaged album is opened with each answer to the three-way question, and the expected
  // results depend only on whether the answer is 0.
  for (int answer : {0, 1, -1}) {
    SCOPED_TRACE(answer);
    Album album;
    album.albumID = 12;
    album.serverDir = "trip";
    album.localPath = folder.path();
    album.folderMoved = 1;
    album.previousLocalPath = "/old";
    ScriptedServer server;
    // Two busy answers are followed by success, so Open gets the list on its third call without
    // asking whether to retry.
    server.photos = {CommandResult::Failure("busy"), CommandResult::Failure("busy"), CommandResult::Success(photos)};
    server.files = CommandResult::Success(inventory);
    server.missing = CommandResult::Success("<missingVideos><video><fileName>v.jpg</fileName></video></missingVideos>");
    ScriptedPrompts prompts;
    prompts.threeWay = answer;
    Album copy;
    // album12 is the work subfolder under the work directory, and copy receives the server's photo
    // list as it was sent.
    int result = album.Open(prompts, server, "album12", &copy);
    EXPECT_EQ(server.photoCalls, 3);
    EXPECT_EQ(server.askedDir, "trip");
    EXPECT_EQ(copy.photosXml, photos);
    EXPECT_EQ(album.workPath, GetWorkDir() + "album12/");
    // c.jpg is neither in the album nor on disk: dropped, the rest renumbered.
    ASSERT_EQ(album.items.size(), 3u);
    EXPECT_EQ(album.items[2]->fileName, "v.jpg");
    EXPECT_EQ(album.items[2]->index, 3);
    EXPECT_EQ(album.items[2]->videoSize, 999);
    EXPECT_TRUE(album.items[2]->video.resend);
    // a.jpg lacks its HD copy; v.jpg's video is missing (and its file too,
    // so the second option is not offered).
    EXPECT_EQ(prompts.shown.back(), "three:[msgCorruptedAlbum1] 2[msgCorruptedAlbum2]");
    EXPECT_EQ(prompts.threeWayOption2, "");
    EXPECT_TRUE(album.items[0]->reupload);
    EXPECT_TRUE(album.items[1]->reupload);  // its source changed since it was sent
    EXPECT_TRUE(album.modified);
    EXPECT_EQ(album.folderMoved, 0);
    // Answer 0 returns 2, takes the damaged a.jpg out of public view and leaves the image size at
    // the 1200 setting. Any other answer returns 1, keeps a.jpg public and sets the size to 1400.
    EXPECT_EQ(result, answer == 0 ? 2 : 1);
    EXPECT_EQ(album.items[0]->isPublic, answer != 0);
    EXPECT_EQ(album.maxSizeImage, answer == 0 ? 1200 : 1400);
    EXPECT_EQ(album.targetMaxSizeImage, album.maxSizeImage);
  }
}

TEST_F(AlbumTest, OpenCountsAnItemDamagedTwiceOnce) {
  Album album;
  album.albumID = 5;
  album.serverDir = "clips";
  ScriptedServer server;
  server.photos = {CommandResult::Success(
      "<photos><photo><photoID>4</photoID><fileName>v.jpg</fileName><public>1</public><type>video</type></photo>"
      "</photos>")};
  // Neither its still nor its video reached the server.
  server.files = CommandResult::Success("<imagesDir></imagesDir><thumbDir></thumbDir>");
  server.missing = CommandResult::Success("<missingVideos><video><fileName>v.jpg</fileName></video></missingVideos>");
  ScriptedPrompts prompts;
  EXPECT_EQ(album.Open(prompts, server, "album5"), 1);
  EXPECT_EQ(prompts.shown.back(), "three:[msgCorruptedAlbum1] 1[msgCorruptedAlbum2]");
  ASSERT_EQ(album.items.size(), 1u);
  EXPECT_TRUE(album.items[0]->reupload);
  EXPECT_TRUE(album.items[0]->video.resend);
}

TEST_F(AlbumTest, OpenGivesUpWhenTheServerDoesNotAnswer) {
  Album album;
  album.albumID = 3;
  ScriptedServer down;
  // A failure carrying the extra field ends Open at once with the unavailable warning and no retry
  // question.
  down.photos = {CommandResult::Failure("x"), CommandResult::Failure("no image server", "1")};
  ScriptedPrompts prompts;
  EXPECT_EQ(album.Open(prompts, down, "a"), 0);
  EXPECT_EQ(prompts.shown, (std::vector<std::string> {"warning:[msgImgServerUnavail]"}));

  ScriptedServer failing;
  failing.photos = {CommandResult::Failure("x")};
  ScriptedPrompts retryOnce;
  // Each round makes three calls before asking. The first "yes" starts a second round and the "no"
  // ends it, so there are six calls and two questions.
  retryOnce.yesNo = {true, false};
  EXPECT_EQ(album.Open(retryOnce, failing, "a"), 0);
  EXPECT_EQ(failing.photoCalls, 6);
  EXPECT_EQ(retryOnce.shown.size(), 2u);

  ScriptedServer later;
  later.photos = {CommandResult::Failure("x"), CommandResult::Failure("x"), CommandResult::Failure("x"),
                  CommandResult::Success("<photos></photos>")};
  ScriptedPrompts yes;
  yes.yesNo = {true};
  // After one failed round and a "yes", the fourth call succeeds and Open returns 1.
  EXPECT_EQ(album.Open(yes, later, "a"), 1);
  // For an album whose list holds no photos, the expected image size is 700.
  EXPECT_EQ(album.maxSizeImage, 700);
}

TEST_F(AlbumTest, DateIntervalAndItsText) {
  // A localizer that knows the twelve month names lets DateIntervalText use them.
  SetLocalizer([](const std::string& key) {
    return key == "monthNames" ? std::string("Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec")
                               : "[" + key + "]";
  });
  TempDir folder;
  std::string file = folder / "f.jpg";
  WriteFile(file, "x");
  SetTime(file, 1262304000);  // 2010-01-01 UTC
  Album album;
  album.createDate = "2015-05-05 10:00:00";
  album.items.push_back(Item("a.jpg", true));
  album.items.back()->dateTime = "2009-03-14 10:00:00";
  album.items.push_back(Item("b.jpg", true));
  album.items.back()->dateTime = "2009-07-01 08:00:00";
  album.items.push_back(Item("c.jpg", false));
  album.items.back()->dateTime = "2001-01-01 00:00:00";
  album.items.push_back(Item("d.jpg", true));
  album.items.back()->dateTime = "garbage";
  album.items.back()->path = file;
  // c.jpg is private, so its 2001 date is ignored. d.jpg has an unreadable date, so its file time
  // from 2010 is used instead.
  album.UpdateDateInterval(false);
  EXPECT_EQ(album.startDateInterval, "2009-03-14 10:00:00");
  EXPECT_EQ(album.endDateInterval.substr(0, 4), "2010");
  EXPECT_EQ(album.DateIntervalText(), "2009 - 2010");

  album.items.pop_back();
  // Passing false keeps an interval that is already valid; passing true recomputes it from the
  // remaining items.
  album.UpdateDateInterval(false);  // both valid: kept
  EXPECT_EQ(album.endDateInterval.substr(0, 4), "2010");
  album.UpdateDateInterval(true);
  EXPECT_EQ(album.endDateInterval, "2009-07-01 08:00:00");
  // The text shortens by how much the ends share: "2009 - 2010" for different years, "Mar - Jul
  // 2009" for one year, "Mar 2009" for one month and "14. 3. 2009" for one day. An empty end
  // counts as the start.
  EXPECT_EQ(album.DateIntervalText(), "Mar - Jul 2009");
  album.endDateInterval = "2009-03-20 00:00:00";
  EXPECT_EQ(album.DateIntervalText(), "Mar 2009");
  album.endDateInterval = "2009-03-14 23:00:00";
  EXPECT_EQ(album.DateIntervalText(), "14. 3. 2009");
  album.endDateInterval = "";
  EXPECT_EQ(album.DateIntervalText(), "14. 3. 2009");
  album.startDateInterval = "1970-01-01 00:00:00";
  // A start at the 1970 epoch gives no text.
  EXPECT_EQ(album.DateIntervalText(), "");

  Album none;
  none.createDate = "2015-05-05 10:00:00";
  // With no items, both ends fall back to the album's creation date.
  none.UpdateDateInterval(false);
  EXPECT_EQ(none.startDateInterval, "2015-05-05 10:00:00");
  EXPECT_EQ(none.endDateInterval, "2015-05-05 10:00:00");
  // A month list shorter than twelve names also gives no text.
  SetLocalizer([](const std::string&) { return std::string("Jan,Feb"); });
  Album shortNames;
  shortNames.startDateInterval = "2015-05-05 10:00:00";
  EXPECT_EQ(shortNames.DateIntervalText(), "");
}

TEST_F(AlbumTest, AlbumListFindsAndRefusesWhileLocked) {
  CAlbumList list(300);
  ASSERT_TRUE(list.SetFromXml("<albums><album><albumID>1</albumID><name>A</name><serverDir>Trip</serverDir></album>"
                              "<album><albumID>2</albumID><name>B</name><serverDir>other</serverDir></album>"
                              "<album><albumID>-1</albumID><name>C</name><serverDir>new</serverDir></album></albums>"));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.FindById(2)->name, "B");
  EXPECT_EQ(list.FindById(7), nullptr);
  // Server folder lookup ignores case and skips the album whose ID is passed.
  EXPECT_EQ(list.FindOtherByServerDir("TRIP", 5)->albumID, 1);
  EXPECT_EQ(list.FindOtherByServerDir("trip", 1), nullptr);
  EXPECT_TRUE(list.ExistsOtherWithServerDir("trip", 5));
  // Albums with ID -1 and empty folder names never count as taken. Name checks, unlike folder
  // checks, are case sensitive.
  EXPECT_FALSE(list.ExistsOtherWithServerDir("new", 5));  // that album is not on the server yet
  EXPECT_FALSE(list.ExistsOtherWithServerDir("", 5));
  EXPECT_TRUE(list.ExistsOtherWithName("A", 2));
  EXPECT_FALSE(list.ExistsOtherWithName("a", 2));
  // Albums read into the list are owned by the current user.
  EXPECT_EQ(list.FindById(1)->ownerName, "jan");

  std::thread holder([&list] {
    CAutoLock hold(list.Lock());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // While another thread holds the list's lock, SetFromXml returns false and leaves the three
  // albums in place.
  EXPECT_FALSE(list.SetFromXml("<album><albumID>9</albumID></album>"));
  holder.join();
  EXPECT_EQ(list.Count(), 3u);
}

// A reader must never see the list half replaced: each of the 100000 checks has to find the album
// while another thread keeps reloading it.
TEST_F(AlbumTest, AlbumListAnswersWhileAnotherThreadReplacesIt) {
  CAlbumList list;
  const std::string xml = "<album><albumID>1</albumID><name>A</name><serverDir>trip</serverDir></album>";
  ASSERT_TRUE(list.SetFromXml(xml));
  std::atomic<bool> stop {false};
  std::thread replacer([&] {
    while (!stop) list.SetFromXml(xml);
  });
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(list.ExistsOtherWithName("A", 2));
    ASSERT_TRUE(list.ExistsOtherWithServerDir("trip", 2));
  }
  stop = true;
  replacer.join();
}

// Tracking 22 loaded items frees the previews of the two oldest, so 20 stay loaded.
TEST(LoadedItems, KeepsTwentyPreviewsAndAsksForMissingOnes) {
  CKorvelLock lock;
  CLoadedItems loaded(lock);
  std::vector<AlbumItem*> requested;
  loaded.SetUrgentRequest([&](AlbumItem* item) { requested.push_back(item); });
  std::vector<std::unique_ptr<AlbumItem>> items;
  for (int i = 0; i < 22; ++i) {
    items.push_back(std::make_unique<AlbumItem>(kImageTypeJpeg));
    items.back()->preview = fipImage(FIT_BITMAP, 2, 2, 24);
    items.back()->thumbImage = fipImage(FIT_BITMAP, 1, 1, 24);
  }
  for (auto& item : items) loaded.TrackLoadedItem(item.get());
  EXPECT_FALSE(items[0]->preview.isValid());
  EXPECT_FALSE(items[1]->preview.isValid());
  EXPECT_TRUE(items[2]->preview.isValid());
  EXPECT_FALSE(loaded.IsItemLoaded(items[1].get()));
  EXPECT_TRUE(loaded.IsItemLoaded(items[21].get()));
  EXPECT_TRUE(requested.empty());
  // Making an unloaded item current sends one urgent request for it; loaded items trigger none.
  loaded.SetCurrentItem(items[0].get());
  EXPECT_EQ(requested, (std::vector<AlbumItem*> {items[0].get()}));
  EXPECT_EQ(loaded.CurrentItem(), items[0].get());
  // Releasing drops every loaded preview, including the newest.
  loaded.ReleaseLoadedItems();
  EXPECT_FALSE(items[21]->preview.isValid());
  EXPECT_FALSE(loaded.IsItemLoaded(items[21].get()));
}

TEST(ServerInventory, ParsesEveryList) {
  // A video entry with photoID 0 is skipped, so only photo 8 remains.
  ServerInventory inventory = ServerInventory::Parse(
      "<imagesDir><serverFile><fileName>a.jpg</fileName><fileSize>10</fileSize></serverFile></imagesDir>"
      "<diffDir><serverFile><fileName>a.jpg</fileName><fileSize>3</fileSize></serverFile></diffDir>"
      "<videoDir><serverFile><photoID>0</photoID><fileSize>1</fileSize></serverFile>"
      "<serverFile><photoID>8</photoID><fileSize>77</fileSize></serverFile></videoDir>");
  EXPECT_EQ(ServerInventory::SizeOf(inventory.images, "a.jpg"), 10);
  EXPECT_EQ(ServerInventory::SizeOf(inventory.diffs, "a.jpg"), 3);
  // A name absent from a list has size 0.
  EXPECT_EQ(ServerInventory::SizeOf(inventory.thumbs, "a.jpg"), 0);
  EXPECT_EQ(inventory.videos.size(), 1u);
  EXPECT_EQ(inventory.videos.at(8), 77);
}

}  // namespace
