// The EXIF reader against exiftool: fixtures written by the image library,
// tagged by exiftool, read through the item record, compared with what
// exiftool reports for the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/SizeTime.h"
#include "app/XmlTags.h"
#include "media/AlbumItem.h"
#include "media/ExifReader.h"
#include "media/ImageLibrary.h"
#include "tests/media/MediaFixtures.h"

namespace {

using mediatest::ExifJob;
using mediatest::ExifSegment;
using testsupport::TempDir;

// The fixtures, made once for the whole suite (exiftool is slow to start).
class ExifFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory is created before anything else because Path dereferences dir_, and every
    // fixture below, including the thumbnail source, lives inside it.
    dir_ = new TempDir;
    // The 16x12 thumbnail is written first so that it exists when the orientation jobs embed it
    // with "-ThumbnailImage<=". Its sides differ so that a quarter turn shows in the preview size.
    std::string thumb = Path("thumb.jpg");
    mediatest::WritePhoto(thumb, 16, 12);
    // Each call writes a plain 64x48 gradient photo and queues its exiftool arguments. Nothing is
    // tagged until the single RunExiftool call at the end.
    auto add = [](const std::string& name, std::vector<std::string> args) {
      std::string file = Path(name);
      mediatest::WritePhoto(file, 64, 48);
      jobs_.push_back({file, std::move(args)});
    };
    // The one fixture that sets nearly every tag the XML test compares. The "#" suffix makes
    // exiftool write the raw numeric value, so Orientation and Flash are stored as 1 and 16.
    add("full.jpg", {"-Make=Canon", "-Model=EOS 5D Mark II", "-DateTimeOriginal=2010:05:07 12:34:56",
                     "-ExifImageWidth=64", "-ExifImageHeight=48", "-Orientation#=1", "-EXIF:Flash#=16",
                     "-FocalLength=35", "-ExposureTime=1/60", "-FNumber=2.8", "-ISO=100", "-ExposureProgram#=2",
                     "-ImageDescription=A title", "-GPSLatitude=49.51", "-GPSLatitudeRef=N", "-GPSLongitude=16.6",
                     "-GPSLongitudeRef=E", "-BrightnessValue=5.5", "-ExifVersion=0230"});
    // The four hemisphere combinations, with one of them in little-endian ("II") order, so that
    // the reference letters are tested in both signs and both byte orders.
    add("south_west.jpg", {"-GPSLatitude=49.51", "-GPSLatitudeRef=S", "-GPSLongitude=16.5", "-GPSLongitudeRef=W"});
    add("north_west.jpg", {"-ExifByteOrder=II", "-GPSLatitude=10.25", "-GPSLatitudeRef=N", "-GPSLongitude=120.125",
                           "-GPSLongitudeRef=W"});
    add("south_east.jpg", {"-GPSLatitude=33.8675", "-GPSLatitudeRef=S", "-GPSLongitude=151.2070",
                           "-GPSLongitudeRef=E"});
    // These fixtures sit around the ISO rule the tests expect: values below 50 are multiplied by
    // 200 (1 becomes 200, 49 becomes 9800) and 50 is kept as it is.
    add("iso1.jpg", {"-ISO=1"});
    add("iso49.jpg", {"-ISO=49", "-ExifByteOrder=II"});
    add("iso50.jpg", {"-ISO=50"});
    add("shutter.jpg", {"-ShutterSpeedValue=1/32"});  // the APEX value 5
    // With both tags present, ExposureTime must win: the expected exposure is 1/60, not the 1/32
    // derived from the shutter speed.
    add("shutter_and_time.jpg", {"-ShutterSpeedValue=1/32", "-ExposureTime=1/60"});
    add("aperture.jpg", {"-ApertureValue=4"});  // the APEX value 4
    // With both tags present, FNumber must win: the expected f-number is 2.8, not the 4 from
    // ApertureValue.
    add("aperture_and_fnumber.jpg", {"-ApertureValue=4", "-FNumber=2.8"});
    // An ASCII user comment together with a description. The reader is expected to take "Hello" as
    // the title.
    add("comment_ascii.jpg", {"-UserComment=Hello", "-ImageDescription=Described"});
    // The same Unicode comment in both byte orders, which the charset option in RunExiftool stores
    // as UTF-8 input.
    add("comment_unicode_mm.jpg", {"-UserComment=Žluťoučký kůň"});
    add("comment_unicode_ii.jpg", {"-ExifByteOrder=II", "-UserComment=Žluťoučký kůň"});
    // This fixture has no DateTimeOriginal, so the XML test falls back to ModifyDate for it.
    add("date_plain.jpg", {"-ModifyDate=2001:02:03 04:05:06"});
    // Orientations 1 to 8, each with the embedded 16x12 thumbnail, for the upright-preview test.
    for (int o = 1; o <= 8; ++o)
      add("orientation" + std::to_string(o) + ".jpg", {"-Orientation#=" + std::to_string(o), "-ThumbnailImage<=" + thumb});
    std::string tiff = Path("tagged.tif");
    mediatest::WritePhoto(tiff, 64, 48);
    jobs_.push_back({tiff, {"-Make=Nikon", "-Model=D90", "-ISO=400", "-FNumber=8", "-Orientation#=3",
                            "-DateTimeOriginal=2012:01:02 03:04:05"}});
    // One exiftool process tags every queued file. A failure there fails the suite's setup.
    mediatest::RunExiftool(jobs_);
  }
  // jobs_ is cleared so that a later SetUpTestSuite starts from an empty list instead of appending
  // duplicates.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    jobs_.clear();
  }
  // This is only valid between SetUpTestSuite and TearDownTestSuite, while dir_ is non-null.
  static std::string Path(const std::string& name) { return *dir_ / name; }

  static TempDir* dir_;
  static std::vector<ExifJob> jobs_;
};

TempDir* ExifFixtures::dir_ = nullptr;
std::vector<ExifJob> ExifFixtures::jobs_;

// This reads a file the way an album item would: the type is detected from the file, and then
// ReadExif runs with a photo resolution of 1200.
std::unique_ptr<AlbumItem> ReadItem(const std::string& path) {
  auto item = std::make_unique<AlbumItem>(DetectImageType(path));
  item->path = path;
  item->isPublic = true;
  ExifValueOptions options;
  options.photoResolution = 1200;
  item->ReadExif(options);
  return item;
}

// Text that is not a number, including the empty string returned for a missing tag, gives 0.0.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Every fixture is read twice, once by exiftool in numeric table mode and once through
// AlbumItem::ToXml. The "exif" element of the XML is then compared tag by tag.
TEST_F(ExifFixtures, ItemXmlAgreesWithExiftoolForEveryFixture) {
  const std::vector<std::string> tags = {"Model", "Make", "DateTimeOriginal", "ModifyDate", "ExifVersion",
                                         "ExifImageWidth", "ExifImageHeight", "Orientation", "Flash", "FocalLength",
                                         "ExposureTime", "ShutterSpeedValue", "FNumber", "ApertureValue", "ISO",
                                         "ExposureProgram", "GPS:GPSLatitude", "GPSLatitudeRef", "GPS:GPSLongitude",
                                         "GPSLongitudeRef", "BrightnessValue"};
  std::vector<std::string> files;
  for (const ExifJob& job : jobs_) files.push_back(job.file);
  // One exiftool run for all files. Each row holds the cells in the order of tags.
  std::vector<std::vector<std::string>> table = mediatest::ExiftoolTable(files, tags);
  ASSERT_EQ(table.size(), files.size());

  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    ASSERT_EQ(table[i].size(), tags.size());
    std::map<std::string, std::string> tool;
    // "-" is exiftool's marker for a missing tag, so it is left out and tool.count reports
    // absence. Note that tool[...] on a missing key inserts "", which the camera checks below rely
    // on.
    for (size_t t = 0; t < tags.size(); ++t)
      if (table[i][t] != "-") tool[tags[t]] = table[i][t];
    auto item = ReadItem(files[i]);
    std::string xml = item->ToXml();
    std::string exif = GetTag(xml, "exif");
    auto mine = [&](const char* name) { return GetTag(exif, name); };

    // Make and Model are always compared. A file without them expects an empty element.
    EXPECT_EQ(mine("CameraModel"), tool["Model"]);
    EXPECT_EQ(mine("CameraMake"), tool["Make"]);
    // DateTimeOriginal takes precedence. When neither date is present the string is empty and the
    // date is not checked.
    std::string date = tool.count("DateTimeOriginal") ? tool["DateTimeOriginal"] : tool["ModifyDate"];
    if (!date.empty()) { EXPECT_EQ(mine("DateTime"), NormalizeExifDate(date)); }
    if (tool.count("ExifVersion")) { EXPECT_EQ(mine("Version"), tool["ExifVersion"]); }
    if (tool.count("ExifImageWidth")) { EXPECT_EQ(mine("SourceWidth"), tool["ExifImageWidth"]); }
    if (tool.count("ExifImageHeight")) { EXPECT_EQ(mine("SourceHeight"), tool["ExifImageHeight"]); }
    // Orientation 1 is skipped, so the reader's value for upright files is not checked here.
    if (tool.count("Orientation") && tool["Orientation"] != "1") { EXPECT_EQ(mine("Orientation"), tool["Orientation"]); }
    // Without a Flash tag, the reader must report "0". The full fixture expects "16".
    EXPECT_EQ(mine("FlashUsed"), tool.count("Flash") ? tool["Flash"] : "0");
    if (tool.count("FocalLength")) { EXPECT_NEAR(Number(mine("FocalLength")), Number(tool["FocalLength"]), 0.05); }
    // The reader's exposure rule is that ExposureTime takes precedence over ShutterSpeedValue, and
    // the same order is followed here.
    if (tool.count("ExposureTime")) {
      EXPECT_NEAR(Number(mine("ExposureTime")), Number(tool["ExposureTime"]), 1e-6);
    } else if (tool.count("ShutterSpeedValue")) {
      // exiftool -n shows the shutter speed value as seconds already.
      EXPECT_NEAR(Number(mine("ExposureTime")), Number(tool["ShutterSpeedValue"]), 1e-6);
    }
    // FNumber takes precedence, otherwise ApertureValue. Here ApertureValue is compared as the
    // f-number itself, since exiftool -n reports it that way.
    if (tool.count("FNumber")) {
      EXPECT_NEAR(Number(mine("ApertureFNumber")), Number(tool["FNumber"]), 0.05);
    } else if (tool.count("ApertureValue")) {
      EXPECT_NEAR(Number(mine("ApertureFNumber")), Number(tool["ApertureValue"]), 0.05);
    }
    if (tool.count("ISO")) {
      int iso = std::atoi(tool["ISO"].c_str());
      // Below 50 the reader scales by 200. For example, 49 gives 9800 and 1 gives 200, while 50
      // and 100 are kept.
      EXPECT_EQ(mine("ISO"), std::to_string(iso < 50 ? iso * 200 : iso));
    }
    if (tool.count("ExposureProgram")) { EXPECT_EQ(mine("ExposureProgram"), tool["ExposureProgram"]); }
    if (tool.count("BrightnessValue")) { EXPECT_NEAR(Number(mine("Brightness")), Number(tool["BrightnessValue"]), 0.05); }
    std::string gps = GetTag(xml, "GPS");
    if (tool.count("GPS:GPSLatitude")) {
      // The reader stores signed degrees. For example, south_west.jpg has 49.51 S and 16.5 W,
      // which become -49.51 and -16.5.
      double lat = Number(tool["GPS:GPSLatitude"]) * (tool["GPSLatitudeRef"] == "S" ? -1 : 1);
      double lon = Number(tool["GPS:GPSLongitude"]) * (tool["GPSLongitudeRef"] == "W" ? -1 : 1);
      EXPECT_NEAR(item->latitude, lat, 1e-6);
      EXPECT_NEAR(item->longitude, lon, 1e-6);
      // rfind with position 0 only matches at the start, so this checks that the GPS element
      // begins with "POINT(".
      EXPECT_EQ(gps.rfind("POINT(", 0), 0u) << gps;
    } else {
      // A file without GPS coordinates must produce an empty GPS element.
      EXPECT_EQ(gps, "");
    }
  }
}

// These checks use ReadExifBlock directly. In this block, 0 means a value that was not set.
TEST_F(ExifFixtures, SpecialValuesFollowTheReaderRules) {
  struct Case {
    const char* file;
    double exposure, fnumber;
    int iso;
  };
  const Case cases[] = {
      {"iso1.jpg", 0, 0, 200},           {"iso49.jpg", 0, 0, 9800},
      {"iso50.jpg", 0, 0, 50},           {"shutter.jpg", 1.0 / 32, 0, 0},
      {"shutter_and_time.jpg", 1.0 / 60, 0, 0}, {"aperture.jpg", 0, 4.0, 0},
      {"aperture_and_fnumber.jpg", 0, 2.8, 0},
  };
  for (const Case& c : cases) {
    ExifBlock block;
    EXPECT_TRUE(ReadExifBlock(Path(c.file), block, nullptr)) << c.file;
    EXPECT_NEAR(block.exposureTime, c.exposure, 1e-9) << c.file;
    EXPECT_NEAR(block.apertureFNumber, c.fnumber, 1e-9) << c.file;
    EXPECT_EQ(block.iso, c.iso) << c.file;
  }
  // Unlike the item's signed latitude, the block keeps the unsigned degrees and the reference
  // letter separately.
  ExifBlock gps;
  ReadExifBlock(Path("south_west.jpg"), gps, nullptr);
  EXPECT_NEAR(gps.latitude, 49.51, 1e-9);
  EXPECT_EQ(gps.latitudeRef, 'S');
  EXPECT_EQ(gps.longitudeRef, 'W');
}

TEST_F(ExifFixtures, UserCommentsInEveryCoding) {
  ExifBlock ascii;
  ReadExifBlock(Path("comment_ascii.jpg"), ascii, nullptr);
  EXPECT_EQ(ascii.title, "Hello");  // wins over the ImageDescription
  // The ASCII comment went to the title, so the comment itself stays empty.
  EXPECT_EQ(ascii.comment, "");
  for (const char* file : {"comment_unicode_mm.jpg", "comment_unicode_ii.jpg"}) {
    ExifBlock unicode;
    ReadExifBlock(Path(file), unicode, nullptr);
    EXPECT_EQ(unicode.comment, "Žluťoučký kůň") << file;
  }

  // Codings exiftool does not write: built by hand.
  TempDir dir;
  // This builds a little-endian segment. IFD0 at 8 holds 2 entries (8 to 37), the description
  // occupies 38 to 47, and the EXIF directory at 48 holds 1 entry plus its next link (48 to 65),
  // so the comment starts at 66.
  auto commentFile = [&](const std::string& name, const std::string& comment) {
    ExifSegment s(false);
    s.Header();
    s.Put16(2);
    s.Entry(0x010E, 2, 10, 38);                               // ImageDescription
    s.Entry(0x8769, 4, 1, 48);                                // EXIF directory
    s.Put32(0);
    // The 10 bytes include the terminating NUL, which matches the count of 10 in the entry.
    s.PutBytes(std::string("Described\0", 10));               // at 38
    s.Put16(1);                                               // at 48
    // Format 7 (UNDEFINED) holds the 8-byte coding header followed by the text.
    s.Entry(0x9286, 7, static_cast<uint32_t>(comment.size()), 66);
    s.Put32(0);
    s.PutBytes(comment);                                      // at 66
    std::string path = dir / name;
    mediatest::WriteJpegWithSegments(path, {{0xE1, s.Bytes()}});
    return path;
  };
  ExifBlock block;
  // An 8-byte "ASCII" coding header followed by "Hello" makes the comment the title, just as the
  // exiftool fixture did.
  ReadExifBlock(commentFile("ascii.jpg", std::string("ASCII\0\0\0Hello", 13)), block, nullptr);
  EXPECT_EQ(block.title, "Hello");
  block.Clear();
  // A JIS-coded comment keeps only "abc", the text before the NUL. The title stays the
  // description.
  ReadExifBlock(commentFile("jis.jpg", std::string("JIS\0\0\0\0\0abc\0def", 15)), block, nullptr);
  EXPECT_EQ(block.comment, "abc");
  EXPECT_EQ(block.title, "Described");
  block.Clear();
  // A comment that is only its coding header leaves both the title and the comment as if it were
  // absent.
  ReadExifBlock(commentFile("header_only.jpg", std::string("ASCII\0\0\0", 8)), block, nullptr);
  EXPECT_EQ(block.title, "Described");
  EXPECT_EQ(block.comment, "");
}

TEST_F(ExifFixtures, PreviewIsTurnedUprightByTheOrientation) {
  for (int o = 1; o <= 8; ++o) {
    auto item = ReadItem(Path("orientation" + std::to_string(o) + ".jpg"));
    // The preview comes from the embedded 16x12 thumbnail.
    ASSERT_TRUE(item->exifThumb.isValid()) << o;
    // Orientations 5 to 8 include a quarter turn, so the width and height swap to 12x16.
    bool quarter = o >= 5;
    EXPECT_EQ(item->exifThumbSize.width, quarter ? 12 : 16) << o;
    EXPECT_EQ(item->exifThumbSize.height, quarter ? 16 : 12) << o;
    // The stored orientation stays as read, even though the preview has been turned.
    EXPECT_EQ(item->exif.orientation, o);
  }
  // The gradient's dark corner (x = 0, y = 0 in the stored thumbnail, the
  // image library's bottom-left row) ends where the orientation says.
  auto darkest = [](fipImage& image) {
    int best = 1 << 30, bx = -1, by = -1;
    for (unsigned y = 0; y < image.getHeight(); ++y)
      for (unsigned x = 0; x < image.getWidth(); ++x) {
        RGBQUAD c;
        image.getPixelColor(x, y, &c);
        int v = c.rgbBlue + c.rgbGreen;
        if (v < best) best = v, bx = static_cast<int>(x), by = static_cast<int>(y);
      }
    // Each coordinate becomes 0 for the first half and 1 for the second. For example, on a width
    // of 16, x = 0 gives 0 and x = 15 gives 30 / 16 = 1.
    return std::make_pair(bx * 2 / static_cast<int>(image.getWidth()), by * 2 / static_cast<int>(image.getHeight()));
  };
  auto upright = ReadItem(Path("orientation1.jpg"));
  auto turned = ReadItem(Path("orientation6.jpg"));
  auto a = darkest(upright->exifThumb);
  auto b = darkest(turned->exifThumb);
  // Orientation 6 turns the picture a quarter clockwise: the corner moves.
  EXPECT_NE(a, b);
}

TEST_F(ExifFixtures, TiffMetadataIsReadToo) {
  auto item = ReadItem(Path("tagged.tif"));
  // The type comes from DetectImageType in ReadItem, not from the extension alone.
  EXPECT_EQ(item->imageType, kImageTypeTiff);
  EXPECT_TRUE(item->exif.present);
  EXPECT_EQ(item->cameraMake, "Nikon");
  EXPECT_EQ(item->iso, "400");
  EXPECT_EQ(item->orientation, "3");
  // The EXIF date "2012:01:02 03:04:05" is reported with dashes in the date part.
  EXPECT_EQ(item->dateTime, "2012-01-02 03:04:05");
}

TEST(ExifReader, OrientationOutsideTheRangeIsStoredAsZeroAndNotApplied) {
  TempDir dir;
  // Both 0 and 9 fall outside the valid orientations 1 to 8.
  for (uint32_t orientation : {0u, 9u}) {
    ExifSegment s(true);
    s.Header();
    s.Put16(1);
    // A single SHORT, so Entry puts the value in the first two value bytes.
    s.Entry(0x0112, 3, 1, orientation);
    s.Put32(0);
    std::string path = dir / "o.jpg";
    mediatest::WriteJpegWithSegments(path, {{0xE1, s.Bytes()}});
    ExifBlock block;
    EXPECT_TRUE(ReadExifBlock(path, block, nullptr));
    EXPECT_EQ(block.orientation, 0);
  }
}

TEST(ExifReader, NegativeIsoIsDamagedAndStoredAsZero) {
  TempDir dir;
  // As signed 32-bit values these are the most negative LONG and -5.
  for (uint32_t iso : {0x80000000u, 0xFFFFFFFBu}) {
    ExifSegment s(false);
    s.Header();
    s.Put16(1);
    s.Entry(0x8827, 9, 1, iso);  // a signed LONG
    s.Put32(0);
    std::string path = dir / "iso.jpg";
    mediatest::WriteJpegWithSegments(path, {{0xE1, s.Bytes()}});
    ExifBlock block;
    EXPECT_TRUE(ReadExifBlock(path, block, nullptr));
    EXPECT_EQ(block.iso, 0) << iso;
  }
}

TEST(ExifReader, UnreadableFilesGiveFalseAndAnEmptyBlock) {
  TempDir dir;
  std::string good = dir / "good.jpg";
  mediatest::WritePhoto(good);
  std::string bytes = testsupport::ReadFile(good);
  std::vector<std::pair<std::string, std::string>> files = {
      {"empty.jpg", ""},
      {"text.jpg", "just text\n"},
      {"truncated.jpg", bytes.substr(0, bytes.size() / 3)},
      {"header_only.jpg", bytes.substr(0, 2)},
  };
  for (const auto& [name, content] : files) {
    std::string path = dir / name;
    testsupport::WriteFile(path, content);
    ExifBlock block;
    fipImage preview;
    // Besides returning false, a failed read must leave the block unmarked, the ISO at 0, and the
    // preview invalid.
    EXPECT_FALSE(ReadExifBlock(path, block, &preview)) << name;
    EXPECT_FALSE(block.present) << name;
    EXPECT_EQ(block.iso, 0) << name;
    EXPECT_FALSE(preview.isValid()) << name;
  }
  ExifBlock block;
  EXPECT_FALSE(ReadExifBlock(dir / "missing.jpg", block, nullptr));
}

// Each segment is malformed differently. The only requirement is that the read returns and the
// orientation stays within 0 to 8.
TEST(ExifReader, DamagedExifDirectoriesAreSurvived) {
  TempDir dir;
  std::vector<std::string> segments;
  {
    ExifSegment s(false);
    s.Header();
    // This claims 500 entries, but only one follows.
    s.Put16(500);
    s.Entry(0x0112, 3, 1, 6);
    segments.push_back(s.Bytes());
  }
  {
    ExifSegment s(true);
    s.Header();
    s.Put16(2);
    // A Make count far past the segment, and an EXIF link near the top of the 32-bit range.
    s.Entry(0x010F, 2, 0x7FFFFFFF, 26);
    s.Entry(0x8769, 4, 1, 0x7FFFFFF0);
    s.Put32(0);
    segments.push_back(s.Bytes());
  }
  {
    ExifSegment s(false);
    s.Header();
    s.Put16(1);
    // IFD0 at 8 links the EXIF directory at 26 and names itself as the next directory. The
    // directory at 26 links back to 8 as GPS and to 26 as next, so the links form a loop.
    s.Entry(0x8769, 4, 1, 26);
    s.Put32(8);
    s.Put16(1);
    s.Entry(0x8825, 4, 1, 8);
    s.Put32(26);
    segments.push_back(s.Bytes());
  }
  {
    ExifSegment s(true);
    s.Header();
    s.Put16(1);
    // With a count of 4, the comment fits inline and has no room for its 8-byte coding header.
    s.Entry(0x9286, 7, 4, 0);  // a comment shorter than its header
    s.Put32(0);
    segments.push_back(s.Bytes());
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string path = dir / ("damaged" + std::to_string(i) + ".jpg");
    mediatest::WriteJpegWithSegments(path, {{0xE1, segments[i]}});
    ExifBlock block;
    fipImage preview;
    ReadExifBlock(path, block, &preview);  // whatever it finds, it must not crash
    EXPECT_TRUE(block.orientation >= 0 && block.orientation <= 8) << i;
  }
}

}  // namespace
