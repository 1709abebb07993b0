// The item record: its XML both ways, the EXIF-as-XML and GPS texts, the
// EXIF values, file naming and the checks on the source file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <set>
#include <string>

#include "app/Files.h"
#include "app/SizeTime.h"
#include "app/XmlTags.h"
#include "media/AlbumItem.h"
#include "media/ImageLibrary.h"
#include "tests/media/MediaFixtures.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Sets both access and modification time, so checks that read a file's time see a known value.
void SetTime(const std::string& path, long long seconds) {
  utimbuf times {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Every element is preceded by a tab and the record ends with "\n". autorID is always written,
// even when empty. The exif element holds only the set values, in the order CameraModel,
// FlashUsed, ISO. type is "photo" for a JPEG, and hdwidth is absent because isHdPhoto is false.
TEST(AlbumItemXml, WritesEveryElementInOrder) {
  AlbumItem item(kImageTypeJpeg);
  item.photoID = 17;
  item.name = "Sunset";
  item.desc = "line1\r\nline2";
  item.fileName = "IMG_1.jpg";
  item.fileSize = 1000;
  item.fileSizeOriginal = 5000;
  item.width = 1200;
  item.height = 900;
  item.index = 3;
  item.cameraModel = "EOS";
  item.iso = "100";
  item.flashUsed = "0";
  // GPS puts longitude first, with seven decimals: 16.5 and -49.25 become "POINT(16.5000000
  // -49.2500000)".
  item.longitude = 16.5;
  item.latitude = -49.25;
  item.isPublic = true;
  item.rotation.code = 1;
  item.originalCode = 1234;
  item.path = "/home/u/Photos/IMG 1.JPG";
  item.hasWatermark = true;
  EXPECT_EQ(item.ToXml(),
            "<photo>\t<photoID>17</photoID>\t<name>Sunset</name>\t<desc>line1\r\nline2</desc>"
            "\t<fileName>IMG_1.jpg</fileName>\t<autorID></autorID>\t<fileSize>1000</fileSize>"
            "\t<fileSizeOriginal>5000</fileSizeOriginal>\t<width>1200</width>\t<height>900</height>"
            "\t<index>3</index>\t<exif><CameraModel>EOS</CameraModel><FlashUsed>0</FlashUsed><ISO>100</ISO></exif>"
            "\t<GPS>POINT(16.5000000 -49.2500000)</GPS>\t<public>1</public>\t<rotate>1</rotate>"
            "\t<OriginalCode>1234</OriginalCode>\t<fileFullName>/home/u/Photos/IMG 1.JPG</fileFullName>"
            "\t<type>photo</type>\t<isVideo>0</isVideo>\t<isHdPhoto>0</isHdPhoto>\t<hasWatermark>1</hasWatermark>"
            "</photo>\n");
}

// Defaults written: photoID -1 and public 0. OriginalCode is written as 0 while the item is not
// public, although 99 is set.
TEST(AlbumItemXml, HdSizesOnlyForHdPhotosAndOriginalCodeOnlyWhenPublic) {
  AlbumItem item(kImageTypeJpeg);
  item.originalCode = 99;
  item.hdwidth = 4000;
  item.hdheight = 3000;
  std::string xml = item.ToXml();
  EXPECT_EQ(xml.find("hdwidth"), std::string::npos);
  EXPECT_NE(xml.find("\t<OriginalCode>0</OriginalCode>"), std::string::npos);
  EXPECT_NE(xml.find("\t<public>0</public>"), std::string::npos);
  EXPECT_NE(xml.find("<photoID>-1</photoID>"), std::string::npos);
  // Once the item is an HD photo, hdwidth and hdheight sit between height and index. Making it
  // public lets the real OriginalCode through.
  item.isHdPhoto = true;
  item.isPublic = true;
  xml = item.ToXml();
  EXPECT_NE(xml.find("\t<height>0</height>\t<hdwidth>4000</hdwidth>\t<hdheight>3000</hdheight>\t<index>"),
            std::string::npos);
  EXPECT_NE(xml.find("<OriginalCode>99</OriginalCode>"), std::string::npos);
}

TEST(AlbumItemXml, ReadsBackWhatItWroteAndTheServerExtras) {
  AlbumItem original(kImageTypeJpeg);
  original.photoID = 5;
  original.name = "N";
  original.desc = "a\r\nb";
  original.fileName = "f.jpg";
  original.index = 2;
  original.isPublic = true;
  original.isVideo = true;
  original.isHdPhoto = true;
  original.hdwidth = 10;
  original.hdheight = 20;
  original.width = 30;
  original.height = 40;
  original.fileSize = 50;
  // 6000000060 is also above the 32-bit unsigned range, so it must come back without truncation.
  original.fileSizeOriginal = 6000000060LL;  // a source video beyond 2 GB
  original.hasWatermark = true;
  original.rotation.code = 3;
  original.originalCode = 777;
  original.path = "/p/f.mov";
  original.cameraMake = "Make";
  original.dateTime = "2011-02-03 04:05:06";
  original.longitude = 14.4;
  original.latitude = 50.1;
  std::string xml = original.ToXml();
  // The server adds the video description inside the photo element.
  xml.insert(xml.find("</photo>"), "<video> <thumbpos>2.5</thumbpos> <acodec>libvo_aacenc</acodec></video>");

  AlbumItem read(kImageTypeJpeg);
  // Both flags are set beforehand to show that ReadXml clears them.
  read.reupload = read.pathChanged = true;
  read.ReadXml(xml);
  EXPECT_EQ(read.photoID, 5);
  EXPECT_EQ(read.name, "N");
  EXPECT_EQ(read.desc, "a\r\nb");
  EXPECT_EQ(read.fileName, "f.jpg");
  EXPECT_EQ(read.index, 2);
  EXPECT_TRUE(read.isPublic);
  EXPECT_TRUE(read.isVideo);
  EXPECT_TRUE(read.isHdPhoto);
  EXPECT_EQ(read.hdwidth, 10);
  EXPECT_EQ(read.width, 30);
  EXPECT_EQ(read.fileSize, 50);
  EXPECT_EQ(read.fileSizeOriginal, 6000000060LL);
  EXPECT_TRUE(read.hasWatermark);
  // Reading also fills hadWatermark and rotation.serverCode from the same values.
  EXPECT_TRUE(read.hadWatermark);
  EXPECT_EQ(read.rotation.code, 3);
  EXPECT_EQ(read.rotation.serverCode, 3);
  EXPECT_EQ(read.originalCode, 777);
  EXPECT_EQ(read.path, "/p/f.mov");
  EXPECT_EQ(read.cameraMake, "Make");
  EXPECT_EQ(read.dateTime, "2011-02-03 04:05:06");
  EXPECT_DOUBLE_EQ(read.longitude, 14.4);
  EXPECT_DOUBLE_EQ(read.latitude, 50.1);
  EXPECT_DOUBLE_EQ(read.video.thumbpos, 2.5);
  EXPECT_EQ(read.video.acodec, "aac");  // the retired encoder is not kept
  EXPECT_FALSE(read.reupload);
  EXPECT_FALSE(read.pathChanged);

  AlbumItem lf(kImageTypeJpeg);
  // A bare "\n" in desc becomes CR LF, while an existing CR LF is not doubled. The C++ literal
  // holds "C:\\Photos", with the backslashes doubled, which is read as C:\Photos.
  lf.ReadXml("<photo><desc>x\ny\r\nz</desc><fileFullName>C:\\\\Photos\\\\a.jpg</fileFullName></photo>");
  EXPECT_EQ(lf.desc, "x\r\ny\r\nz");
  EXPECT_EQ(lf.path, "C:\\Photos\\a.jpg");
}

TEST(AlbumItemXml, GpsTextIsTakenOnlyWhenItIsAUsablePoint) {
  struct Case {
    const char* text;
    bool taken;
    double lon, lat;
  };
  // A zero in either coordinate is refused. So are a leading space, a space before the
  // parenthesis, a missing ")", empty text, non-numbers and any keyword but POINT. A refused text
  // leaves both coordinates at 0.
  const Case cases[] = {
      {"POINT(16.5 49.2)", true, 16.5, 49.2},       {"POINT(-122.4194 37.7749)", true, -122.4194, 37.7749},
      {"POINT(0 49.2)", false, 0, 0},               {"POINT(16.5 0)", false, 0, 0},
      {" POINT(16.5 49.2)", false, 0, 0},           {"POINT (16.5 49.2)", false, 0, 0},
      {"POINT(16.5 49.2", false, 0, 0},             {"", false, 0, 0},
      {"POINT(abc def)", false, 0, 0},              {"LINE(1 2)", false, 0, 0},
  };
  for (const Case& c : cases) {
    AlbumItem item(kImageTypeJpeg);
    EXPECT_EQ(item.ReadGpsText(c.text), c.taken) << c.text;
    EXPECT_DOUBLE_EQ(item.longitude, c.lon) << c.text;
    EXPECT_DOUBLE_EQ(item.latitude, c.lat) << c.text;
  }
  AlbumItem none(kImageTypeJpeg);
  EXPECT_EQ(none.GpsText(), "");
}

TEST(AlbumItemXml, ExifXmlWritesOnlyMeaningfulValues) {
  // Placeholder values are all dropped, so the first result is empty. shutterSpeedValue and
  // apertureValue appear in neither result.
  AlbumItem item(kImageTypeJpeg);
  item.dateTime = "1970-01-01 01:00:00";
  item.version = "0000";
  item.sourceWidth = "0";
  item.orientation = "0";
  item.focalLength = "0.0";
  item.exposureTime = "0.000000";
  item.shutterSpeedValue = "5";
  item.apertureValue = "4";
  EXPECT_EQ(item.BuildExifXml(), "");
  // FlashUsed "0" is kept, unlike the zero-valued fields. The output order is DateTime, Version,
  // FlashUsed, ExposureTime.
  item.flashUsed = "0";
  item.dateTime = "2009-03-14 10:00:00";
  item.version = "0230";
  item.exposureTime = "0.016667";
  EXPECT_EQ(item.BuildExifXml(),
            "<DateTime>2009-03-14 10:00:00</DateTime><Version>0230</Version><FlashUsed>0</FlashUsed>"
            "<ExposureTime>0.016667</ExposureTime>");
  item.dateTime = "2009-03-14";  // no time: not a date the program reads
  EXPECT_EQ(item.BuildExifXml().find("DateTime"), std::string::npos);
}

TEST(AlbumItemExif, ValuesNamesPositionAndSizeEstimate) {
  TempDir dir;
  std::string path = dir / "p.jpg";
  mediatest::WritePhoto(path);
  SetTime(path, 1300000000);
  AlbumItem item(kImageTypeJpeg);
  item.path = path;
  item.name = "keep";
  item.exif.width = 4000;
  item.exif.height = 3000;
  item.exif.flash = kExifFlashUnknown;
  item.exif.focalLength = 35.04;
  item.exif.exposureTime = 1.0 / 60;
  item.exif.apertureFNumber = 2.8;
  item.exif.iso = 400;
  item.exif.latitude = 49.51;
  item.exif.latitudeRef = 'S';
  item.exif.longitude = 16.5;
  item.exif.longitudeRef = 'W';
  item.exif.title = "  Title  ";
  item.exif.comment = "";
  // An all-zero original date is ignored, so the date comes from dateTime with its colons turned
  // into dashes.
  std::snprintf(item.exif.dateTimeOriginal, sizeof item.exif.dateTimeOriginal, "0000:00:00 00:00:00");
  std::snprintf(item.exif.dateTime, sizeof item.exif.dateTime, "2008:07:06 05:04:03");
  ExifValueOptions options;
  options.photoResolution = 1200;
  options.useExifName = true;
  options.useExifDesc = true;
  // Expected results: flash unknown gives an empty text; 35.04 gives one decimal, "35.0"; 1/60
  // gives six decimals, "0.016667"; and 4000×3000 scaled to a 1200 resolution gives 1200×900,
  // since 3000 × 1200 / 4000 = 900. The title is trimmed and, with useExifName, replaces "keep".
  // The 'S' and 'W' references make the coordinates negative.
  item.ApplyExifValues(options);
  EXPECT_EQ(item.dateTime, "2008-07-06 05:04:03");
  EXPECT_EQ(item.flashUsed, "");
  EXPECT_EQ(item.focalLength, "35.0");
  EXPECT_EQ(item.exposureTime, "0.016667");
  EXPECT_EQ(item.apertureFNumber, "2.8");
  EXPECT_EQ(item.iso, "400");
  EXPECT_EQ(item.width, 1200);
  EXPECT_EQ(item.height, 900);
  EXPECT_EQ(item.name, "Title");
  EXPECT_EQ(item.desc, "");
  EXPECT_DOUBLE_EQ(item.latitude, -49.51);
  EXPECT_DOUBLE_EQ(item.longitude, -16.5);

  // A position the item already has stays unless asked; a missing date
  // becomes the file's time.
  item.exif.latitude = 10;
  // New EXIF coordinates of 10 and 20, together with an empty dateTime, test the two rules stated
  // above.
  item.exif.longitude = 20;
  item.exif.latitudeRef = 'N';
  item.exif.longitudeRef = 'E';
  item.exif.dateTime[0] = '\0';
  item.ApplyExifValues(options);
  EXPECT_DOUBLE_EQ(item.latitude, -49.51);
  EXPECT_EQ(item.dateTime, FormatClock(1300000000));
  // With forceGps set, the EXIF position replaces the one the item already has.
  options.forceGps = true;
  item.ApplyExifValues(options);
  EXPECT_DOUBLE_EQ(item.latitude, 10);
}

TEST(AlbumItemFiles, PreparedNamesUniqueNamesAndDisplayNames) {
  AlbumItem item(kImageTypeJpeg);
  item.fileName = "a.jpg";
  // A prepared path is the user folder, the kind's folder, then the prefix and fileName.
  EXPECT_EQ(item.PreparedPath("/w/user/", PreparedKind::Thumb), "/w/user/thumb/a.jpg");
  // Each argument is written in upper-case hex followed by '_': 0x1A is "1A", 1200 is "4B0",
  // 0x5F000000 is "5F000000" and 3 is "3".
  std::string prefix = AlbumItem::CachedPrefix(0x1A, 1200, 0x5F000000, 3);
  EXPECT_EQ(prefix, "1A_4B0_5F000000_3_");
  EXPECT_EQ(item.PreparedPath("/w/user/", PreparedKind::Images, prefix), "/w/user/images/1A_4B0_5F000000_3_a.jpg");
  EXPECT_EQ(AlbumItem::CachedPrefix(1, 0, 5, 0), "");
  EXPECT_STREQ(PreparedKindFolder(PreparedKind::HdImages), "hdimages");
  EXPECT_STREQ(PreparedKindFolder(PreparedKind::Diff), "diff");

  // A number is tried before the extension, counting up past names already taken. "a.jpg" and
  // "a1.jpg" are taken, giving "a2.jpg". "b" has no extension, giving "b1". A free name stays as
  // it is.
  std::set<std::string> taken = {"a.jpg", "a1.jpg", "b"};
  auto isTaken = [&](const std::string& n) { return taken.count(n) != 0; };
  EXPECT_EQ(MakeUniqueFileName("a.jpg", isTaken), "a2.jpg");
  EXPECT_EQ(MakeUniqueFileName("b", isTaken), "b1");
  EXPECT_EQ(MakeUniqueFileName("c.jpg", isTaken), "c.jpg");

  item.path = "/x/y/IMG_0001.JPG";
  EXPECT_EQ(item.DisplayName(false), "IMG_0001.JPG");
  EXPECT_EQ(item.DefaultName(), "IMG_0001");
  // With no path, DisplayName(true) falls back to fileName, and "a.jpg" gives "a".
  item.path.clear();
  EXPECT_EQ(item.DisplayName(true), "a");
}

TEST(AlbumItemFiles, FileNamesFromTheServerStayInsideTheWorkFolder) {
  struct Case {
    const char* fileName;
    const char* kept;
  };
  // Slashes and backslashes become '_' and a leading '/' is dropped. A bare ".." becomes "dotdot",
  // and "." or "./" becomes "dot".
  const Case cases[] = {
      {"IMG_1.jpg", "IMG_1.jpg"},
      {"../../.profile", ".._.._.profile"},
      {"/etc/passwd", "etc_passwd"},
      {"a\\..\\..\\b.jpg", "a_.._.._b.jpg"},
      {"..", "dotdot"},
      {".", "dot"},
      {"./", "dot"},
  };
  for (const Case& c : cases) {
    AlbumItem item(kImageTypeJpeg);
    item.ReadXml(std::string("<photo>\t<fileName>") + c.fileName + "</fileName></photo>");
    EXPECT_EQ(item.fileName, c.kept) << c.fileName;
    std::string prepared = item.PreparedPath("/w/user/", PreparedKind::Images);
    // The last '/' must fall right after "/w/user/images", at index 14, so the name adds no folder
    // level.
    EXPECT_EQ(prepared.rfind('/'), std::string("/w/user/images").size()) << prepared;
  }
}

TEST(AlbumItemFiles, RelocationSourceChangeAndCachedPhoto) {
  TempDir dir;
  std::string moved = dir / "new";
  ASSERT_TRUE(CreateFolder(moved));
  WriteFile(moved + "/a.jpg", "x");
  AlbumItem item(kImageTypeJpeg);
  item.path = "/old/folder/a.jpg";
  // The path does not start with "/other", so nothing moves. With "/old/folder/", including its
  // trailing slash, the path moves to the folder where a.jpg exists and pathChanged is set.
  EXPECT_FALSE(item.Relocate("/other", moved));
  EXPECT_TRUE(item.Relocate("/old/folder/", moved));
  EXPECT_EQ(item.path, moved + "/a.jpg");
  EXPECT_TRUE(item.pathChanged);
  EXPECT_FALSE(item.Relocate(moved, "/elsewhere"));  // present files stay

  SetTime(item.path, 1600000000);
  item.isPublic = true;
  struct Case {
    int recorded;
    bool changed;
  };
  // originalCode is the recorded time against a file time of 1600000000. Differences of 0 or
  // exactly ±3600 s count as unchanged, while +1 s or -7200 s count as changed. A recorded 0 is
  // not a change, and reupload follows each result.
  for (Case c : {Case {1600000000, false}, Case {1600000000 - 3600, false}, Case {1600000000 + 3600, false},
                 Case {1600000000 + 1, true}, Case {1600000000 - 7200, true}, Case {0, false}}) {
    item.originalCode = c.recorded;
    item.reupload = false;
    EXPECT_EQ(item.CheckSourceChanged(), c.changed) << c.recorded;
    EXPECT_EQ(item.reupload, c.changed) << c.recorded;
  }
  item.originalCode = 0;
  // With the argument true, a public item with no recorded code counts as changed. A private item
  // is not changed, even with code 5.
  EXPECT_TRUE(item.SourceChanged(true));
  item.isPublic = false;
  item.originalCode = 5;
  EXPECT_FALSE(item.SourceChanged());

  std::string image = dir / "cached.jpg", thumb = dir / "cached_t.jpg";
  WriteFile(image, "i");
  WriteFile(thumb, "t");
  SetTime(image, 1500000000);
  item.cachedImagePath = image;
  item.cachedThumbPath = thumb;
  item.cachedFileTime = 1500000000;
  item.cachedMaxSize = 1200;
  item.cachedRotation = 1;
  item.rotation.code = 1;
  // The cache is usable only when the size matches (a larger request, 1400, is refused), the
  // rotation matches, the image's time equals cachedFileTime and the thumbnail still exists.
  EXPECT_TRUE(item.CachedPhotoUsable(1200));
  EXPECT_FALSE(item.CachedPhotoUsable(1400));
  item.rotation.code = 2;
  EXPECT_FALSE(item.CachedPhotoUsable(1200));
  item.rotation.code = 1;
  SetTime(image, 1500000001);
  EXPECT_FALSE(item.CachedPhotoUsable(1200));
  SetTime(image, 1500000000);
  std::remove(thumb.c_str());
  EXPECT_FALSE(item.CachedPhotoUsable(1200));
}

TEST(AlbumItemFiles, ACopyCarriesTheValuesAndImages) {
  AlbumItem item(kImageTypeTiff);
  item.name = "n";
  item.preview = fipImage(FIT_BITMAP, 4, 3, 24);
  // The copy carries imageType and its own preview. Clearing the copy's preview leaves the
  // original's image valid.
  AlbumItem copy(item);
  EXPECT_EQ(copy.name, "n");
  EXPECT_EQ(copy.imageType, kImageTypeTiff);
  EXPECT_EQ(copy.preview.getWidth(), 4u);
  copy.preview.clear();
  EXPECT_TRUE(item.preview.isValid());
}

}  // namespace
