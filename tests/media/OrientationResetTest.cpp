// Rewriting the EXIF orientation in place: exactly the two value bytes for
// orientations above 1, nothing at all otherwise and on every damaged file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/OrientationReset.h"
#include "tests/media/MediaFixtures.h"

namespace {

using mediatest::DifferingBytes;
using mediatest::ExifSegment;
using mediatest::Segment;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Builds 16 files, each orientation in both byte orders. It resets each one and requires that at
// most the orientation's value changed and that the file kept its size.
TEST(OrientationReset, RewritesExactlyTheValueForEveryOrientationAndByteOrder) {
  TempDir dir;
  std::vector<mediatest::ExifJob> jobs;
  for (const char* order : {"II", "MM"}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      std::string file = dir / (std::string(order) + std::to_string(orientation) + ".jpg");
      mediatest::WritePhoto(file);
      // Other tags around the orientation, so that a write in the wrong
      // place shows.
      jobs.push_back({file,
                      {"-ExifByteOrder=" + std::string(order), "-Orientation#=" + std::to_string(orientation),
                       "-Make=Maker", "-Model=Camera", "-XResolution=72", "-ISO=100"}});
    }
  }
  // All 16 files are tagged in one exiftool process.
  mediatest::RunExiftool(jobs);

  std::vector<std::string> files;
  std::vector<std::string> befores;
  for (const mediatest::ExifJob& job : jobs) {
    files.push_back(job.file);
    // Snapshots are taken before any reset, so each comparison sees the untouched exiftool output.
    befores.push_back(ReadFile(job.file));
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    const mediatest::ExifJob& job = jobs[i];
    const std::string& before = befores[i];
    std::string error;
    EXPECT_TRUE(ResetOrientation(job.file, &error)) << job.file << ": " << error;
    const std::string after = ReadFile(job.file);
    ASSERT_EQ(before.size(), after.size()) << job.file;
    std::vector<size_t> changed = DifferingBytes(before, after);
    // The file name starts with its byte order, right after the directory's slash.
    bool bigEndian = job.file.find("/MM") != std::string::npos;
    // The digit just before ".jpg". For example, ".../MM6.jpg" gives 6.
    int orientation = job.file[job.file.size() - 5] - '0';
    if (orientation == 1) {
      // Orientation 1 must still report success while writing nothing.
      EXPECT_TRUE(changed.empty()) << job.file;
    } else {
      // Only the value's low-order byte differs from 1; the other byte of
      // the two written is already 0.
      ASSERT_EQ(changed.size(), 1u) << job.file;
      size_t at = changed[0];
      // In big-endian order the changed low byte is the second of the two, so the value starts one
      // byte earlier.
      size_t value = bigEndian ? at - 1 : at;
      EXPECT_EQ(after.substr(value, 2), bigEndian ? std::string("\0\1", 2) : std::string("\1\0", 2)) << job.file;
    }
  }
  // Every file reads upright afterwards, with its other tags intact.
  std::vector<std::vector<std::string>> table = mediatest::ExiftoolTable(files, {"Orientation", "Make", "ISO"});
  ASSERT_EQ(table.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(table[i], (std::vector<std::string> {"1", "Maker", "100"})) << files[i];
  }
}

// A segment with IFD0 holding Make (pointer) and Orientation.
std::string GoodSegment(bool bigEndian, uint16_t orientation) {
  // IFD0 at 8 has 2 entries and a next link (8 to 37), so the six bytes of "Maker\0" start at 38.
  ExifSegment s(bigEndian);
  s.Header();
  s.Put16(2);
  s.Entry(0x010F, 2, 6, 38);  // Make, stored after the directory
  s.Entry(0x0112, 3, 1, orientation);
  s.Put32(0);
  s.PutBytes(std::string("Maker\0", 6));
  return s.Bytes();
}

TEST(OrientationReset, SkipsXmpAndApp0AndFindsTheExifSegmentAfterThem) {
  TempDir dir;
  std::string path = dir / "xmp.jpg";
  // An XMP APP1 segment and an APP0 segment come first, so the EXIF APP1 segment is found only as
  // the third segment.
  mediatest::WriteJpegWithSegments(path, {{0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"},
                                          {0xE0, std::string("JFXX\0\x10", 6)},
                                          {0xE1, GoodSegment(false, 6)}});
  std::string before = ReadFile(path);
  EXPECT_TRUE(ResetOrientation(path));
  std::vector<size_t> changed = DifferingBytes(before, ReadFile(path));
  // Orientation 6 becomes 1, and only the low byte differs.
  ASSERT_EQ(changed.size(), 1u);
}

TEST(OrientationReset, FileWithoutExifOrWithoutOrientationIsLeftAlone) {
  TempDir dir;
  std::string plain = dir / "plain.jpg";
  mediatest::WritePhoto(plain);
  std::string before = ReadFile(plain);
  // The error is preset so that the check proves a file without EXIF clears it.
  std::string error = "x";
  EXPECT_FALSE(ResetOrientation(plain, &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadFile(plain), before);

  ExifSegment s(true);
  s.Header();
  s.Put16(1);
  // The only entry is a 4-byte Make stored inline, so the segment has no orientation.
  s.Entry(0x010F, 2, 4, 0);
  s.Put32(0);
  std::string noOrientation = dir / "none.jpg";
  mediatest::WriteJpegWithSegments(noOrientation, {{0xE1, s.Bytes()}});
  before = ReadFile(noOrientation);
  EXPECT_FALSE(ResetOrientation(noOrientation, &error));
  EXPECT_EQ(ReadFile(noOrientation), before);
}

struct BadCase {
  const char* name;
  std::string bytes;  // the whole file
  const char* error;  // expected message ("" = none)
};

std::string WithSegment(const std::string& data) { return mediatest::JpegWithSegments({{0xE1, data}}); }

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  cases.push_back({"empty", "", ""});
  cases.push_back({"text named jpg", "this is not a photo\n", ""});
  std::string good = WithSegment(GoodSegment(false, 6));
  cases.push_back({"cut inside the EXIF segment", good.substr(0, 40), "Premature end of file?"});
  cases.push_back({"cut after the start marker", good.substr(0, 2), "Premature end of file?"});
  // Start of image, followed by eight FF fill bytes before the marker.
  cases.push_back({"padding", std::string("\xFF\xD8\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xE1", 10), "too many padding unsigned chars!"});
  // A length field of 1, which is less than the two bytes the field itself takes.
  cases.push_back({"length below 2", std::string("\xFF\xD8\xFF\xE1\x00\x01", 6), "invalid marker"});
  {
    std::vector<Segment> many;
    // 21 APP2 segments come before the EXIF segment.
    for (int i = 0; i < 21; ++i) many.push_back({0xE2, "icc"});
    many.push_back({0xE1, GoodSegment(false, 6)});
    cases.push_back({"too many sections", mediatest::JpegWithSegments(many), "Too many sections in jpg file"});
  }
  // The sixth header byte is wrong, and the TIFF data after it is intact.
  cases.push_back({"bad header", WithSegment(std::string("Exif\0X", 6) + GoodSegment(false, 6).substr(6)),
                   "Incorrect Exif header"});
  {
    std::string seg = GoodSegment(false, 6);
    // Index 6 is the first byte-order letter, right after "Exif\0\0".
    seg[6] = 'X';
    cases.push_back({"bad byte order", WithSegment(seg), "Invalid Exif alignment marker."});
  }
  {
    std::string seg = GoodSegment(true, 6);
    // In big-endian order, index 9 is the low byte of 42.
    seg[9] = 41;
    cases.push_back({"not 42", WithSegment(seg), "Invalid Exif start ( 1 )"});
  }
  {
    ExifSegment s(true);
    // The first directory is declared at 64, while the data ends at 10.
    s.Header(64);
    s.Put16(0);
    cases.push_back({"first offset", WithSegment(s.Bytes()), "Suspicious offset of first IFD value"});
  }
  {
    ExifSegment s(false);
    s.Header();
    s.Put16(500);  // entries run past the segment
    s.Entry(0x0112, 3, 1, 6);
    cases.push_back({"entry count", WithSegment(s.Bytes()), "Illegally sized directory"});
  }
  {
    ExifSegment s(false);
    s.Header();
    s.Put16(1);
    // 13 is beyond the TIFF format codes 1 to 12.
    s.Entry(0x0112, 13, 1, 6);
    s.Put32(0);
    cases.push_back({"format code", WithSegment(s.Bytes()), "Illegal format code in EXIF dir"});
  }
  {
    ExifSegment s(true);
    s.Header();
    s.Put16(2);
    s.Entry(0x010F, 2, 1000, 26);  // 1000 bytes do not fit
    s.Entry(0x0112, 3, 1, 6);
    s.Put32(0);
    cases.push_back({"value offset", WithSegment(s.Bytes()), "Illegal pointer offset value in EXIF."});
  }
  {
    ExifSegment s(true);
    s.Header();
    s.Put16(2);
    s.Entry(0x010F, 2, 0x7FFFFFFF, 26);  // a byte count that overflows 32 bits when scaled
    s.Entry(0x0112, 3, 1, 6);
    s.Put32(0);
    cases.push_back({"huge count", WithSegment(s.Bytes()), "Illegal pointer offset value in EXIF."});
  }
  {
    ExifSegment s(false);
    s.Header();
    s.Put16(1);
    // An EXIF directory link far beyond the segment's end.
    s.Entry(0x8769, 4, 1, 0x100000);
    s.Put32(0);
    cases.push_back({"sub-directory outside", WithSegment(s.Bytes()), "Illegal subdirectory link"});
  }
  {
    // IFD0 links to an EXIF directory that links back to IFD0.
    ExifSegment s(false);
    // IFD0 at 8 links the EXIF directory at 26, and that directory's GPS link points back at 8.
    s.Header();
    s.Put16(1);
    s.Entry(0x8769, 4, 1, 26);
    s.Put32(0);
    s.Put16(1);
    s.Entry(0x8825, 4, 1, 8);
    s.Put32(0);
    cases.push_back({"loop of links", WithSegment(s.Bytes()), "Maximum directory nesting exceeded"});
  }
  {
    // IFD0's next-directory link points at itself.
    ExifSegment s(true);
    s.Header();
    s.Put16(1);
    s.Entry(0x010F, 2, 4, 0);
    // The next-directory offset 8 is IFD0's own offset.
    s.Put32(8);
    cases.push_back({"next link loop", WithSegment(s.Bytes()), "Maximum directory nesting exceeded"});
  }
  {
    ExifSegment s(true);
    s.Header();
    s.Put16(1);
    s.Entry(0x010F, 2, 4, 0);
    // A next-directory link far past the end of the data.
    s.Put32(0x7FFFFFF0);
    cases.push_back({"next link outside", WithSegment(s.Bytes()), "Illegal subdirectory link"});
  }
  {
    std::string seg = GoodSegment(false, 6);
    // Sixteen bytes hold the Exif header, the TIFF header and the entry count of 2, but none of
    // the entries.
    cases.push_back({"segment cut before the directory", WithSegment(seg.substr(0, 16)), "Illegally sized directory"});
  }
  return cases;
}

TEST(OrientationReset, DamagedFilesAreRefusedWithTheirMessageAndNotChanged) {
  TempDir dir;
  for (const BadCase& c : BadCases()) {
    // One path is rewritten for each case, so each file holds exactly that case's bytes.
    std::string path = dir / "bad.jpg";
    WriteFile(path, c.bytes);
    std::string error;
    EXPECT_FALSE(ResetOrientation(path, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // A refused file must keep every byte as written.
    EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
  }
}

TEST(OrientationReset, OrientationInANestedDirectoryAndOtherIntegerWidths) {
  TempDir dir;
  // Orientation found through a sub-directory link (EXIF directory).
  ExifSegment s(true);
  s.Header();
  s.Put16(1);
  // IFD0 at 8 has one entry and a next link (8 to 25), so the EXIF directory holding orientation 8
  // starts at 26.
  s.Entry(0x8769, 4, 1, 26);
  s.Put32(0);
  s.Put16(1);
  s.Entry(0x0112, 3, 1, 8);
  s.Put32(0);
  std::string path = dir / "nested.jpg";
  mediatest::WriteJpegWithSegments(path, {{0xE1, s.Bytes()}});
  std::string before = ReadFile(path);
  EXPECT_TRUE(ResetOrientation(path));
  EXPECT_EQ(DifferingBytes(before, ReadFile(path)).size(), 1u);

  // A LONG orientation (big-endian) becomes 00 00 00 01, not 00 01 00 06.
  ExifSegment l(true);
  l.Header();
  l.Put16(1);
  // Format 4 is LONG, so the reset must write all four value bytes.
  l.Entry(0x0112, 4, 1, 6);
  l.Put32(0);
  std::string longPath = dir / "long.jpg";
  mediatest::WriteJpegWithSegments(longPath, {{0xE1, l.Bytes()}});
  before = ReadFile(longPath);
  EXPECT_TRUE(ResetOrientation(longPath));
  std::string after = ReadFile(longPath);
  std::vector<size_t> changed = DifferingBytes(before, after);
  ASSERT_EQ(changed.size(), 1u);
  // The one changed byte is the last of the four, so the whole value starts three bytes before it.
  EXPECT_EQ(after.substr(changed[0] - 3, 4), std::string("\0\0\0\1", 4));
}

}  // namespace
