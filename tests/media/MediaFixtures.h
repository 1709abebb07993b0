#pragma once
// Fixtures for the media tests, made on the spot: tiny photos written by the
// image library, EXIF tags set by exiftool, short videos made by ffmpeg, and
// JPEGs with hand-built EXIF segments for the malformed cases.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace mediatest {

// A width x height JPEG (or TIFF when the name ends in ".tif") with a
// gradient, no metadata.
void WritePhoto(const std::string& path, int width = 64, int height = 48);

// Runs exiftool once over several jobs: each job is a file and the tag
// arguments for it ("-Orientation#=6", ...). Fails the test on error.
struct ExifJob {
  std::string file;
  std::vector<std::string> args;
};
void RunExiftool(const std::vector<ExifJob>& jobs);

// exiftool's numeric values of tags for many files in one run: one row per
// file, in the order given, one column per tag ("-" when missing).
std::vector<std::vector<std::string>> ExiftoolTable(const std::vector<std::string>& files,
                                                    const std::vector<std::string>& tags);

// Runs ffmpeg with the arguments (after "-y -v error"); fails the test on error.
void RunFfmpeg(const std::string& args);

// An EXIF APP1 segment ("Exif\0\0" + TIFF data) built field by field.
class ExifSegment {
 public:
  explicit ExifSegment(bool bigEndian) : bigEndian_(bigEndian) {}
  void Put16(uint16_t v);
  void Put32(uint32_t v);
  void PutBytes(const std::string& bytes);
  // The TIFF header with the first directory at offset 8.
  void Header(uint32_t firstOffset = 8);
  // One 12-byte entry.
  void Entry(uint16_t tag, uint16_t format, uint32_t count, uint32_t value);
  // An entry whose value is given as the entry's 4 raw value bytes.
  void EntryBytes(uint16_t tag, uint16_t format, uint32_t count, const std::string& four);
  size_t Size() const { return tiff_.size(); }
  // Overwrites 16 or 32 bits at a TIFF offset.
  void Patch16(size_t offset, uint16_t v);
  void Patch32(size_t offset, uint32_t v);
  std::string Bytes() const { return std::string("Exif\0\0", 6) + tiff_; }

 private:
  bool bigEndian_;
  std::string tiff_;
};

// A JPEG made by the image library with extra APPn segments inserted right
// after its start-of-image marker (each: marker, data without length).
struct Segment {
  uint8_t marker;
  std::string data;
};
void WriteJpegWithSegments(const std::string& path, const std::vector<Segment>& segments);
// The same JPEG bytes without writing: SOI + segments + rest of a plain JPEG.
std::string JpegWithSegments(const std::vector<Segment>& segments);

// Offsets of the bytes that differ between two equally long texts.
std::vector<size_t> DifferingBytes(const std::string& a, const std::string& b);

}  // namespace mediatest
