// Pieces of the service checked without a server: the name checks every
// request passes, the album setting reader, the watermark template and the
// command line.
#include <FreeImage.h>

#include "service/AlbumXml.h"
#include "service/Credentials.h"
#include "service/SafeNames.h"
#include "service/SampleImages.h"
#include "service/ServiceOptions.h"
#include "tests/service/ServiceHarness.h"

namespace servicetest {
namespace {

// Each case checks both the verdict and that a reason is filled exactly when the name is rejected.
// Names with leading dots, runs of dots or non-ASCII letters pass. Names that are empty, made only
// of dots, or contain separators or a tab fail.
TEST(ServiceNamesTest, PathComponentsNeverLeaveTheirFolder) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {{"photo.jpg", true},  {"Trip...to_Rome", true}, {".hidden.jpg", true}, {"Žluťoučký.jpg", true},
                        {"", false},          {".", false},             {"..", false},         {"a/b", false},
                        {"/etc", false},      {"a\\b", false},          {"c:\\x", false},      {"tab\there", false},
                        {"bad\xff.jpg", false}};
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(service::CheckNameComponent(c.name, &reason), c.ok) << c.name;
    EXPECT_EQ(reason.empty(), c.ok) << c.name;
  }
  std::string dir, kind, reason;
  // An upload directory must be exactly folder/kind. A kind of video, a third component or any ..
  // part is refused.
  EXPECT_TRUE(service::SplitUploadDirectory("Trip/hdimages", &dir, &kind, &reason));
  EXPECT_EQ(dir, "Trip");
  EXPECT_EQ(kind, "hdimages");
  for (const char* bad : {"Trip", "Trip/video", "Trip/images/x", "../images", "Trip/../images"})
    EXPECT_FALSE(service::SplitUploadDirectory(bad, &dir, &kind, &reason)) << bad;
}

TEST(ServiceNamesTest, AccountNamesAreHostLabels) {
  for (const char* ok : {"demo", "jan-novak", "A1"}) EXPECT_TRUE(service::IsValidUserName(ok)) << ok;
  // The rejected names cover a single letter, dashes at either end, spaces, dots, the reserved
  // names www and katalog, and a 26-letter name.
  for (const char* bad : {"a", "-dash", "dash-", "with space", "dot.name", "www", "katalog", "abcdefghijklmnopqrstuvwxyz"})
    EXPECT_FALSE(service::IsValidUserName(bad)) << bad;
  // Password text accepts Czech letters and spaces but not the euro sign, and 129 characters is
  // over the limit.
  EXPECT_TRUE(service::IsValidPasswordText("řeřicha 12"));
  EXPECT_FALSE(service::IsValidPasswordText("euro €"));
  EXPECT_FALSE(service::IsValidPasswordText(std::string(129, 'a')));
}

TEST(ServiceAlbumXmlTest, SettingTextSeparatesAlbumFieldsFromItems) {
  service::AlbumSettings settings;
  std::vector<service::ItemInput> items;
  std::string error;
  // One item carries photoID 7 and the other is a video with the default -1. The extra XML leaves
  // albumVisible empty and sets albumSecure to 1.
  std::string xml = AlbumSettingXml("Album name", "Dir", {ItemXml("a.jpg", 7), ItemXml("v.jpg", -1, true)},
                                    "\t<albumVisible></albumVisible>\t<albumSecure>1</albumSecure>");
  ASSERT_TRUE(service::ParseAlbumSetting(xml, settings, items, &error)) << error;
  EXPECT_EQ(settings.name, "Album name");
  EXPECT_TRUE(settings.visible);  // an empty element reads as visible
  EXPECT_TRUE(settings.secure);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].photoId, 7);
  // The parsed item keeps its XML without the photoID element, whose value moves to photoId.
  EXPECT_EQ(items[0].xml.find("<photoID>"), std::string::npos);
  EXPECT_TRUE(items[1].isVideo);
  // Two items with the same file name make the whole setting fail, with an error that mentions
  // twice.
  EXPECT_FALSE(service::ParseAlbumSetting(AlbumSettingXml("x", "x", {ItemXml("a.jpg"), ItemXml("a.jpg")}), settings,
                                          items, &error));
  EXPECT_NE(error.find("twice"), std::string::npos);
}

TEST(ServiceCredentialsTest, StoredHashIsSaltedAndSlowNeverTheDigest) {
  ASSERT_TRUE(service::InitCrypto());
  const std::string digest = Md5("password");
  std::string first = service::HashPasswordDigest(digest);
  std::string second = service::HashPasswordDigest(digest);
  // rfind with position 0 matches only at the start, so this checks for the argon2id prefix.
  EXPECT_EQ(first.rfind("$argon2id$", 0), 0u) << first;
  EXPECT_NE(first.find("m=65536"), std::string::npos) << first;  // 64 MiB of work memory
  EXPECT_NE(first, second);                                        // salted
  // The stored text must not contain the digest itself, and verification accepts only the matching
  // digest.
  EXPECT_EQ(first.find(digest), std::string::npos);
  EXPECT_TRUE(service::VerifyPasswordDigest(first, digest));
  EXPECT_FALSE(service::VerifyPasswordDigest(first, Md5("other")));
  // Plain text and a string of 32 uppercase 'A's are both refused as digests.
  EXPECT_FALSE(service::IsPasswordDigest("password"));
  EXPECT_FALSE(service::IsPasswordDigest(std::string(32, 'A')));
}

TEST(ServiceImagesTest, WatermarkTemplateLoadsWithItsStatedSizeAndTransparency) {
  std::string png = service::WatermarkPng();
  // The PNG is read from the in-memory string. The bitmap is unloaded before the memory handle is
  // closed.
  FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()));
  ASSERT_EQ(FreeImage_GetFileTypeFromMemory(memory, 0), FIF_PNG);
  FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_PNG, memory, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(bitmap)), service::kWatermarkWidth);
  EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(bitmap)), service::kWatermarkHeight);
  ASSERT_EQ(FreeImage_GetBPP(bitmap), 32u);
  RGBQUAD corner {}, middle {};
  FreeImage_GetPixelColor(bitmap, 0, 0, &corner);
  // This sample sits one pixel right of the centre and must be more transparent than the frame
  // corner.
  FreeImage_GetPixelColor(bitmap, service::kWatermarkWidth / 2 + 1, service::kWatermarkHeight / 2, &middle);
  EXPECT_EQ(corner.rgbReserved, 170);  // the frame is translucent
  EXPECT_EQ(corner.rgbRed, 255);
  EXPECT_LT(middle.rgbReserved, 170);
  FreeImage_Unload(bitmap);
  FreeImage_CloseMemory(memory);
}

TEST(ServiceOptionsTest, CommandLineSetsFolderAddressAccountsAndKnobs) {
  // --add-user gets only an email and a password here, which leaves the account name empty.
  const char* argv[] = {"zorvo-service", "--data", "/tmp/d", "--listen", "127.0.0.1:0", "--add-user", "a@b.cz", "pw",
                        "--seed-demo", "--retry", "3", "--status", "503", "--status-command", "files.dat"};
  service::ServiceOptions options;
  std::string message;
  ASSERT_TRUE(service::ParseServiceOptions(static_cast<int>(std::size(argv)), argv, options, &message, nullptr)) << message;
  // The data folder gains a trailing slash, and the update folder is derived under it as
  // stahnout/.
  EXPECT_EQ(options.dataDir, "/tmp/d/");
  EXPECT_EQ(options.listenPort, 0);
  ASSERT_EQ(options.addUsers.size(), 1u);
  EXPECT_TRUE(options.addUsers[0].name.empty());
  EXPECT_TRUE(options.seedDemo);
  EXPECT_EQ(options.knobs.retryCount, 3);
  EXPECT_EQ(options.knobs.statusCode, 503);
  EXPECT_EQ(options.updateDir, "/tmp/d/stahnout/");
  // A listen address without a port fails, with a message naming the HOST:PORT form.
  const char* bad[] = {"zorvo-service", "--listen", "localhost"};
  EXPECT_FALSE(service::ParseServiceOptions(3, bad, options, &message, nullptr));
  EXPECT_NE(message.find("HOST:PORT"), std::string::npos);
}

}  // namespace
}  // namespace servicetest
