#pragma once
// Rewrites the EXIF Orientation value of a JPEG file in place to 1 (upright),
// after its pixels have been turned, so that viewers do not turn the picture
// a second time. A small walker of its own: the JPEG sections up to the
// EXIF segment, then the TIFF directories inside it, with every offset and
// count checked against the segment. Only the Orientation value's own bytes
// are ever written; on any error the file is left untouched.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class COrientationReset {
 public:
  // True when an Orientation tag was found in the EXIF segment (whatever
  // its value); it has been set to 1 when it was above 1. On failure the
  // reason is kept in LastError() (empty when the file simply has no EXIF
  // segment before the image data).
  bool Reset(const std::string& path);
  const std::string& LastError() const { return error_; }

 private:
  struct Segment {
    const uint8_t* data;   // the section's data (after the length bytes)
    int64_t size;          // bytes of data
    int64_t filePosition;  // file offset of data[0]
    bool bigEndian;
  };

  bool ProcessExif(const std::vector<uint8_t>& data, int64_t filePosition);
  bool ProcessDirectory(const Segment& segment, int64_t start, int depth);
  bool WriteOrientation(const Segment& segment, int64_t valueOffset, int format);
  bool Fail(const char* message);

  unsigned Get16(const Segment& s, int64_t offset) const;
  uint32_t Get32(const Segment& s, int64_t offset) const;

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string error_;
  int directoriesVisited_ = 0;
};

// One-shot form; error (optional) receives the walker's message.
bool ResetOrientation(const std::string& path, std::string* error = nullptr);
