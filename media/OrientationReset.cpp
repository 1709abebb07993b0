/*
 * Opens the JPEG for update and reads its marker sections one by one until it reaches the APP1
 * segment that starts with "Exif". That segment's bytes are then read as a TIFF block whose byte
 * order comes from its "II" or "MM" header. ProcessDirectory walks the directory chain and the
 * Exif, GPS and interoperability subdirectories until it meets the Orientation tag, counting
 * visits and depth in the walker's state. WriteOrientation then seeks to that value's file offset,
 * computed from the segment's recorded file position, and writes 1 over it. Fail stores the
 * message that LastError returns, and file_ is set only while ProcessExif runs.
 */
#include "media/OrientationReset.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Counts only the sections stored in the table: APP0 and non-EXIF APP1 sections are skipped
// without being counted.
constexpr size_t kMaxSections = 20;
// A directory chain longer than this is a loop of links, not a photo.
constexpr int kMaxDirectories = 32;
// Depth grows by one both for a subdirectory and for the next directory in a chain.
constexpr int kMaxDepth = 8;

// Bytes per component of the TIFF formats 1..12.
constexpr int kBytesPerFormat[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

enum Format {
  kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
  kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12,
};

// Lets the unique_ptr close the file on every return path of Reset.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool COrientationReset::Fail(const char* message) {
  error_ = message;
  return false;
}

// Reads two bytes at offset in the segment's byte order and does no bounds check of its own, so
// callers check the range first. Example: bytes 0x2A 0x00 give 42 little-endian and 10752
// big-endian.
unsigned COrientationReset::Get16(const Segment& s, int64_t offset) const {
  const uint8_t* p = s.data + offset;
  return s.bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

uint32_t COrientationReset::Get32(const Segment& s, int64_t offset) const {
  const uint8_t* p = s.data + offset;
  return s.bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                     : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

// Each call starts from a clean error, path and visit count, so one walker may be reused for
// several files.
bool COrientationReset::Reset(const std::string& path) {
  path_ = path;
  error_.clear();
  directoriesVisited_ = 0;
  // Opened "r+b" so that the same stream reads the sections and later overwrites the value in
  // place without truncating the file.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r+b"));
  if (!file) return false;
  std::FILE* f = file.get();
  // A file that does not begin with the start-of-image marker FF D8 returns false with an empty
  // error.
  if (std::fgetc(f) != 0xFF || std::fgetc(f) != 0xD8) return false;

  // Sections before the EXIF segment are held (as the walker's table) so
  // that their count stays bounded.
  std::vector<std::vector<uint8_t>> sections;
  for (;;) {
    if (sections.size() >= kMaxSections) return Fail("Too many sections in jpg file");
    int marker = -1;
    int padding = 0;
    // Skips up to six 0xFF fill bytes before the marker code; a seventh 0xFF leaves marker at -1.
    for (int i = 0; i < 7; ++i) {
      int c = std::fgetc(f);
      if (c == EOF) return Fail("Premature end of file?");
      if (c != 0xFF) {
        marker = c;
        break;
      }
      ++padding;
    }
    if (marker < 0 || padding >= 6) return Fail("too many padding unsigned chars!");

    int high = std::fgetc(f);
    int low = std::fgetc(f);
    if (high == EOF || low == EOF) return Fail("Premature end of file?");
    // The big-endian length counts its own two bytes, so 0x00 0x10 means 14 bytes of data follow.
    int length = high << 8 | low;
    if (length < 2) return Fail("invalid marker");

    std::vector<uint8_t> data;
    try {
      data.resize(static_cast<size_t>(length - 2));
    } catch (const std::bad_alloc&) {
      return Fail("Could not allocate memory");
    }
    // Taken before the data is read, this is the file offset of data[0], from which every write
    // position is computed.
    long position = std::ftell(f);
    if (position < 0) return Fail("Premature end of file?");
    if (!data.empty() && std::fread(data.data(), 1, data.size(), f) != data.size())
      return Fail("Premature end of file?");

    switch (marker) {
      case 0xD9:  // end of image
      case 0xDA:  // start of scan: no EXIF segment before the image data
        // With no EXIF before the image data, the result is false with an empty error, which
        // callers can tell apart from a broken file.
        return false;
      case 0xE0:
        break;
      case 0xE1:
        if (data.size() >= 4 && std::memcmp(data.data(), "Exif", 4) == 0) {
          // file_ is the stream WriteOrientation writes to; it points at the open file only for
          // this call and is restored before the file closes.
          std::FILE* previous = file_;
          file_ = f;
          bool result = ProcessExif(data, position);
          file_ = previous;
          return result;
        }
        break;  // XMP or another APP1 use: skipped
      default:
        sections.push_back(std::move(data));
        break;
    }
  }
}

bool COrientationReset::ProcessExif(const std::vector<uint8_t>& data, int64_t filePosition) {
  // The six-byte "Exif\0\0" header must be present, and the TIFF block after it needs at least its
  // two-byte order mark.
  if (data.size() < 6 || std::memcmp(data.data(), "Exif\0\0", 6) != 0) return Fail("Incorrect Exif header");
  if (data.size() < 8) return Fail("Invalid Exif alignment marker.");
  Segment segment {};
  // Offsets inside the segment count from the TIFF header after "Exif\0\0".
  segment.data = data.data() + 6;
  segment.size = static_cast<int64_t>(data.size()) - 6;
  // Shifted by the six header bytes, so filePosition plus any TIFF offset gives the file offset of
  // that byte.
  segment.filePosition = filePosition + 6;
  if (std::memcmp(segment.data, "II", 2) == 0) {
    segment.bigEndian = false;
  } else if (std::memcmp(segment.data, "MM", 2) == 0) {
    segment.bigEndian = true;
  } else {
    return Fail("Invalid Exif alignment marker.");
  }
  // 42 is the TIFF identifier that follows the order mark in either byte order.
  if (segment.size < 4 || Get16(segment, 2) != 42) return Fail("Invalid Exif start ( 1 )");
  if (segment.size < 8) return Fail("Suspicious offset of first IFD value");
  uint32_t first = Get32(segment, 4);
  // Only a first directory offset from 8 to 16 is accepted; 8 is the first byte after the
  // eight-byte TIFF header.
  if (first < 8 || first > 16) return Fail("Suspicious offset of first IFD value");
  // The directory lies where the header says, not always right after it.
  return ProcessDirectory(segment, first, 0);
}

bool COrientationReset::ProcessDirectory(const Segment& s, int64_t start, int depth) {
  // The visit count covers the whole walk and not just this branch, so a chain of links that loops
  // stops after 32 directories.
  if (++directoriesVisited_ > kMaxDirectories || depth > kMaxDepth)
    return Fail("Maximum directory nesting exceeded");
  if (start < 0 || start + 2 > s.size) return Fail("Illegally sized directory");
  int64_t entries = Get16(s, start);
  // Each entry is 12 bytes after the two-byte count: 10 entries at start 8 end at 8 + 2 + 120 =
  // 130, where the next directory's offset lies.
  int64_t end = start + 2 + 12 * entries;
  if (end > s.size) return Fail("Illegally sized directory");

  for (int64_t i = 0; i < entries; ++i) {
    int64_t entry = start + 2 + 12 * i;
    unsigned tag = Get16(s, entry);
    unsigned format = Get16(s, entry + 2);
    uint32_t count = Get32(s, entry + 4);
    if (format < 1 || format > 12) return Fail("Illegal format code in EXIF dir");
    // Values of at most four bytes sit in the entry itself at entry + 8. Longer ones lie at the
    // offset stored there, which must fall wholly inside the segment. Example: a SHORT with count
    // 1 is 2 bytes and is stored inline.
    int64_t byteCount = static_cast<int64_t>(count) * kBytesPerFormat[format];
    int64_t value = entry + 8;
    if (byteCount > 4) {
      int64_t offset = Get32(s, entry + 8);
      if (offset + byteCount > s.size) return Fail("Illegal pointer offset value in EXIF.");
      value = offset;
    }

    if (tag == 0x0112) {
      double number = 0;
      if (count > 0) {
        switch (format) {
          case kByte: number = s.data[value]; break;
          case kShort: number = Get16(s, value); break;
          case kLong: number = Get32(s, value); break;
          case kSByte: number = static_cast<int8_t>(s.data[value]); break;
          case kSShort: number = static_cast<int16_t>(Get16(s, value)); break;
          case kSLong: number = static_cast<int32_t>(Get32(s, value)); break;
          case kRational:
          case kSRational: {
            int32_t num = static_cast<int32_t>(Get32(s, value));
            int32_t den = static_cast<int32_t>(Get32(s, value + 4));
            number = den == 0 ? 0.0 : static_cast<double>(num) / den;
            break;
          }
          case kFloat: {
            uint32_t bits = Get32(s, value);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            number = f;
            break;
          }
          case kDouble: {
            uint64_t bits = s.bigEndian ? (uint64_t(Get32(s, value)) << 32 | Get32(s, value + 4))
                                        : (uint64_t(Get32(s, value + 4)) << 32 | Get32(s, value));
            std::memcpy(&number, &bits, sizeof number);
            break;
          }
          default: break;  // ASCII and UNDEFINED carry no number
        }
      }
      // Only a value above 1 is rewritten; 0, 1 or 1.5 (truncated to 1) leave the file as it is.
      // The walk still ends with true, because the tag was found.
      if (number > 1 && number < 2147483648.0 && static_cast<int>(number) > 1)
        return WriteOrientation(s, value, static_cast<int>(format));
      return true;
    }

    // These are the Exif, GPS and interoperability subdirectory pointers; the walk descends into
    // each before going on with later entries.
    if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005) {
      int64_t sub = Get32(s, entry + 8);
      if (sub >= s.size) return Fail("Illegal subdirectory link");
      if (ProcessDirectory(s, sub, depth + 1)) return true;
      // A subdirectory that did not find the tag, or failed, lets the walk go on with the
      // remaining entries; only exceeding the visit count stops it here.
      if (directoriesVisited_ > kMaxDirectories) return false;
    }
  }

  // The four bytes after the entries hold the offset of the next directory; 0, or too few bytes
  // left, ends the chain without the tag.
  if (end + 4 > s.size) return false;
  int64_t next = Get32(s, end);
  if (next == 0) return false;
  if (next >= s.size) return Fail("Illegal subdirectory link");
  return ProcessDirectory(s, next, depth + 1);
}

bool COrientationReset::WriteOrientation(const Segment& s, int64_t valueOffset, int format) {
  // The value 1 in the tag's own width and byte order. Orientation is a SHORT
  // in every camera file; the other integer widths are written whole so
  // that no neighbouring byte changes meaning.
  uint8_t bytes[4] = {};
  // width is the number of bytes one value of the tag's format takes.
  size_t width = 0;
  switch (format) {
    case kShort:
    case kSShort: width = 2; break;
    case kLong:
    case kSLong: width = 4; break;
    case kByte:
    case kSByte: width = 1; break;
    default:
      // Rational, floating and text formats are not rewritten; the message is kept, but the result
      // stays true.
      error_ = "Orientation value of an unexpected format left unchanged";
      return true;
  }
  // Puts 1 in the least significant byte, so a big-endian SHORT is written 00 01 and a
  // little-endian one 01 00.
  if (s.bigEndian) bytes[width - 1] = 1;
  else bytes[0] = 1;
  // The write is flushed here so that a failure is reported before the file is closed.
  if (std::fseek(file_, static_cast<long>(s.filePosition + valueOffset), SEEK_SET) != 0 ||
      std::fwrite(bytes, 1, width, file_) != width || std::fflush(file_) != 0)
    return Fail("Could not write the Orientation value");
  return true;
}

bool ResetOrientation(const std::string& path, std::string* error) {
  COrientationReset walker;
  bool result = walker.Reset(path);
  if (error != nullptr) *error = walker.LastError();
  return result;
}
