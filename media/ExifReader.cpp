/*
 * Reads a photo's EXIF metadata through the image library into an ExifBlock without decoding
 * pixels. ReadExifBlock walks the main, EXIF and GPS metadata directories and passes each tag to
 * DispatchTag, which files it into a block field by its ID using the ExifTags readers. The byte
 * order of the raw EXIF data is worked out once, when the first directory with tags is found, and
 * only UCS-2 user comments use it. For a TIFF file without a valid orientation, the file's first
 * directory is read directly; last, the embedded preview is copied and turned upright.
 */
#include "media/ExifReader.h"

#include <FreeImage.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/TextConvert.h"
#include "app/Utf8.h"
#include "media/AlbumItem.h"
#include "media/ExifTags.h"
#include "media/ImageLibrary.h"

namespace {

// Unknown makes DecodeUnicodeComment guess the order from where the zero bytes fall.
enum class ByteOrder { Unknown, Little, Big };

// The byte order of the EXIF data: the library keeps the JPEG's raw EXIF
// segment ("Exif\0\0" then "II" or "MM"); a TIFF file starts with it.
ByteOrder MetadataByteOrder(FIBITMAP* dib, const std::string& path, FREE_IMAGE_FORMAT fif) {
  FITAG* raw = nullptr;
  // The raw segment starts with the six bytes "Exif\0\0", so the byte-order mark sits at offsets 6
  // and 7; at least 8 bytes are required before reading them.
  if (FreeImage_GetMetadata(FIMD_EXIF_RAW, dib, "ExifRaw", &raw) && raw != nullptr &&
      FreeImage_GetTagValue(raw) != nullptr && FreeImage_GetTagLength(raw) >= 8) {
    const char* bytes = static_cast<const char*>(FreeImage_GetTagValue(raw));
    if (std::memcmp(bytes + 6, "II", 2) == 0) return ByteOrder::Little;
    if (std::memcmp(bytes + 6, "MM", 2) == 0) return ByteOrder::Big;
  }
  // Without a raw segment, only a TIFF file's own first two bytes can tell the order; other
  // formats stay Unknown.
  if (fif == FIF_TIFF) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char head[2] = {};
      size_t n = std::fread(head, 1, 2, f);
      std::fclose(f);
      if (n == 2 && head[0] == 'I' && head[1] == 'I') return ByteOrder::Little;
      if (n == 2 && head[0] == 'M' && head[1] == 'M') return ByteOrder::Big;
    }
  }
  return ByteOrder::Unknown;
}

// A "UNICODE" user comment is UCS-2 in the EXIF data's byte order. When that
// order is unknown, the half of the bytes holding more zeros is taken as the
// high bytes (true for the Latin texts cameras write).
std::string DecodeUnicodeComment(const uint8_t* p, size_t n, ByteOrder order) {
  // An odd trailing byte cannot form a UCS-2 unit and is dropped, so 9 bytes become 8.
  n &= ~static_cast<size_t>(1);
  // A byte-order mark overrides the order passed in and is skipped, not decoded as text.
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    order = ByteOrder::Big;
    p += 2;
    n -= 2;
  } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    order = ByteOrder::Little;
    p += 2;
    n -= 2;
  }
  if (order == ByteOrder::Unknown) {
    // Counts zeros at even and odd offsets: "Hi" stored as 00 48 00 69 gives zeroEven 2 and
    // zeroOdd 0, so Big is chosen; a tie picks Little.
    size_t zeroEven = 0, zeroOdd = 0;
    for (size_t i = 0; i < n; ++i)
      if (p[i] == 0) ++(i % 2 == 0 ? zeroEven : zeroOdd);
    order = zeroEven > zeroOdd ? ByteOrder::Big : ByteOrder::Little;
  }
  std::u16string text;
  for (size_t i = 0; i + 1 < n; i += 2) {
    char16_t c = order == ByteOrder::Big ? static_cast<char16_t>(p[i] << 8 | p[i + 1])
                                         : static_cast<char16_t>(p[i] | p[i + 1] << 8);
    // The text ends at the first zero unit; anything after it is ignored.
    if (c == 0) break;
    text.push_back(c);
  }
  return Utf16ToUtf8(text);
}

// Copies up to the first zero byte, or all n bytes when there is none.
std::string UntilZero(const uint8_t* p, size_t n) {
  const void* zero = std::memchr(p, 0, n);
  if (zero != nullptr) n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p);
  return std::string(reinterpret_cast<const char*>(p), n);
}

void ReadUserComment(FITAG* tag, ExifBlock& block, ByteOrder order) {
  const uint8_t* value = static_cast<const uint8_t*>(FreeImage_GetTagValue(tag));
  size_t length = FreeImage_GetTagLength(tag);
  // The first 8 bytes name the character code; a tag of 8 bytes or fewer has no text and leaves
  // the block unchanged.
  if (value == nullptr || length <= 8) return;
  const uint8_t* text = value + 8;
  size_t n = length - 8;
  // A UNICODE comment and one with any other unrecognised code fill comment (the latter copied
  // byte for byte, without conversion), while an ASCII one fills title.
  if (std::memcmp(value, "UNICODE", 7) == 0) {
    block.comment = Utf8ToAnsi(DecodeUnicodeComment(text, n, order));
  } else if (std::memcmp(value, "ASCII", 5) == 0) {
    block.title = Utf8ToAnsi(UntilZero(text, n));
  } else {
    block.comment = UntilZero(text, n);
  }
}

// Degrees, minutes and seconds as three unsigned fractions.
double ReadDegrees(FITAG* tag) {
  // Any other tag type gives 0 degrees.
  if (FreeImage_GetTagType(tag) != FIDT_RATIONAL && FreeImage_GetTagType(tag) != FIDT_SRATIONAL) return 0;
  const uint8_t* value = static_cast<const uint8_t*>(FreeImage_GetTagValue(tag));
  size_t length = FreeImage_GetTagLength(tag);
  if (value == nullptr) return 0;
  double parts[3] = {0, 0, 0};
  // Each part is an 8-byte numerator and denominator pair; missing parts stay 0 and a zero
  // denominator gives 0. Example: 48/1, 30/1, 1800/100 gives 48 + 0.5 + 0.005 = 48.505.
  for (size_t i = 0; i < 3 && (i + 1) * 8 <= length; ++i) {
    uint32_t fraction[2];
    std::memcpy(fraction, value + i * 8, 8);
    parts[i] = fraction[1] == 0 ? 0.0 : static_cast<double>(fraction[0]) / fraction[1];
  }
  return parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
}

// 0 when the tag has no value bytes.
char FirstChar(FITAG* tag) {
  const char* value = static_cast<const char*>(FreeImage_GetTagValue(tag));
  return value != nullptr && FreeImage_GetTagLength(tag) > 0 ? value[0] : 0;
}

// Inches per unit of a resolution unit; other values leave the field alone.
void SetUnit(FITAG* tag, double& field) {
  int unit = 0;
  // TagInt leaves unit at 0 when it fails, which falls to default and keeps the field unchanged;
  // units 1 and 2 give the same 1.0.
  TagInt(tag, unit);
  switch (unit) {
    case 1:
    case 2: field = 1.0; break;
    case 3: field = 0.3937007784843445; break;
    case 4: field = 0.03937007859349251; break;
    case 5: field = 3.937007932108827e-05; break;
    default: break;
  }
}

void DispatchTag(FITAG* tag, bool gpsModel, ExifBlock& block, ByteOrder order) {
  WORD id = FreeImage_GetTagID(tag);
  // IDs 1 to 4 are read as coordinates only in the GPS directory; the same IDs in other
  // directories, and other GPS IDs, go through the general switch below.
  if (gpsModel && id >= 1 && id <= 4) {
    switch (id) {
      case 0x0001: block.latitudeRef = FirstChar(tag); break;
      case 0x0002: block.latitude = ReadDegrees(tag); break;
      case 0x0003: block.longitudeRef = FirstChar(tag); break;
      case 0x0004: block.longitude = ReadDegrees(tag); break;
    }
    return;
  }
  double d = 0;
  switch (id) {
    // TagText cuts each text to its array size minus one, so version keeps at most 4 characters.
    case 0x9000: TagText(tag, block.version, sizeof block.version); break;
    case 0x010F: TagText(tag, block.make, sizeof block.make); break;
    case 0x0110: TagText(tag, block.model, sizeof block.model); break;
    case 0x0132: TagText(tag, block.dateTime, sizeof block.dateTime); break;
    case 0x9003: TagText(tag, block.dateTimeOriginal, sizeof block.dateTimeOriginal); break;
    case 0xA003: TagInt(tag, block.height); break;
    case 0xA002: TagInt(tag, block.width); break;
    case 0x0112:
      TagInt(tag, block.orientation);
      // An out-of-range orientation becomes 0, so the preview is not turned and, for a TIFF, the
      // file's own tag is tried.
      if (block.orientation < 1 || block.orientation > 8) block.orientation = 0;
      break;
    case 0x9209: TagInt(tag, block.flash); break;
    case 0x920A: TagDouble(tag, block.focalLength); break;
    case 0x829A: TagDouble(tag, block.exposureTime); break;
    case 0x9201:
      // Used only while no exposure time has been read: 1 / 2^d, so d = 5 gives 1/32 s. A later
      // 0x829A tag still overwrites it.
      if (block.exposureTime == 0 && TagDouble(tag, d)) block.exposureTime = 1.0 / std::exp(d * std::log(2.0));
      break;
    case 0x829D: TagDouble(tag, block.apertureFNumber); break;
    case 0x9202:
    case 0x9205:
      // Both tags fill the F-number only while none has been read: 2^(d / 2), so d = 4 gives 4.0.
      if (block.apertureFNumber == 0 && TagDouble(tag, d)) block.apertureFNumber = std::exp(d * std::log(2.0) * 0.5);
      break;
    case 0x9206: TagDouble(tag, block.distance); break;
    case 0x9204: TagDouble(tag, block.exposureBias); break;
    case 0x9208: TagInt(tag, block.lightSource); break;
    case 0x9207: TagInt(tag, block.meteringMode); break;
    case 0x8822: TagInt(tag, block.exposureProgram); break;
    case 0x8827:
      TagInt(tag, block.iso);
      // Some cameras store an ISO index rather than the speed. A negative
      // value is a damaged tag (and would overflow when scaled).
      if (block.iso < 0) block.iso = 0;
      // Values 1 to 49 are scaled by 200, so 2 becomes 400; 0 stays 0.
      if (block.iso < 50) block.iso *= 200;
      break;
    case 0x9102: TagDouble(tag, block.compressedBitsPerPixel); break;
    case 0xA20E: TagDouble(tag, block.focalPlaneXResolution); break;
    case 0xA20F: TagDouble(tag, block.focalPlaneYResolution); break;
    case 0xA210: SetUnit(tag, block.focalPlaneUnit); break;
    case 0x011A: TagDouble(tag, block.xResolution); break;
    case 0x011B: TagDouble(tag, block.yResolution); break;
    case 0x0128: SetUnit(tag, block.resolutionUnit); break;
    case 0x9203: TagDouble(tag, block.brightness); break;
    // Whichever of this tag and an ASCII user comment is dispatched later decides the title.
    case 0x010E: block.title = Utf8ToAnsi(TagString(tag)); break;
    case 0x9286: ReadUserComment(tag, block, order); break;
    case 0x0201: TagInt(tag, block.thumbnailOffset); break;
    case 0x0202: TagInt(tag, block.thumbnailLength); break;
    default: break;
  }
}

// The image library keeps a TIFF's own Orientation tag to itself; it is read
// from the file's first directory here. 0 when absent or unreadable.
int ReadTiffOrientation(const std::string& path) {
  // Reads only the TIFF header and the first directory's entries with seeks, without the image
  // library.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  auto get = [f](long offset, void* out, size_t n) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
  };
  int orientation = 0;
  uint8_t header[8];
  // The header holds the byte-order mark, the number 42 and the offset of the first directory.
  if (get(0, header, 8) && ((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
    const bool big = header[0] == 'M';
    // Both lambdas assemble numbers in the file's byte order, whatever the host's order is.
    auto u16 = [big](const uint8_t* p) { return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); };
    auto u32 = [big](const uint8_t* p) {
      return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                 : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    };
    uint32_t ifd = u32(header + 4);
    uint8_t countBytes[2];
    // The offset must lie past the 8-byte header and fit a long for fseek.
    if (u16(header + 2) == 42 && ifd >= 8 && ifd < 0x7FFFFFFF && get(static_cast<long>(ifd), countBytes, 2)) {
      int count = u16(countBytes);
      uint8_t entry[12];
      // Entries are 12 bytes each after the 2-byte count, so entry i starts at ifd + 2 + 12 * i
      // (with ifd = 8, entry 0 is at byte 10); at most 1000 are examined and a short read ends the
      // search.
      for (int i = 0; i < count && i < 1000; ++i) {
        if (!get(static_cast<long>(ifd + 2 + 12 * i), entry, 12)) break;
        if (u16(entry) == 0x0112) {
          // Only a SHORT-typed entry with at least one value is used, its value being in the first
          // two bytes of the value field; the search stops at the first Orientation entry either
          // way.
          if (u16(entry + 2) == 3 && u32(entry + 4) >= 1) orientation = u16(entry + 8);
          break;
        }
      }
    }
  }
  std::fclose(f);
  // Values outside 1..8 become 0, as for the orientation read through the library.
  return orientation >= 1 && orientation <= 8 ? orientation : 0;
}

}  // namespace

bool ReadExifBlock(const std::string& path, ExifBlock& block, fipImage* preview) {
  int type = DetectImageType(path);
  if (type == kImageTypeUnknown) return false;
  FREE_IMAGE_FORMAT fif = static_cast<FREE_IMAGE_FORMAT>(type);
  // FIF_LOAD_NOPIXELS loads only the header and metadata.
  FIBITMAP* dib = FreeImage_Load(fif, path.c_str(), FIF_LOAD_NOPIXELS);
  if (dib == nullptr) return false;

  ByteOrder order = ByteOrder::Unknown;
  // The byte order is looked up at most once, and only when some directory has tags.
  bool orderKnown = false;
  for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_GPS}) {
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(model, dib, &tag);
    if (search == nullptr) continue;
    // Any directory with at least one tag marks the block present.
    block.present = true;
    if (!orderKnown) {
      order = MetadataByteOrder(dib, path, fif);
      orderKnown = true;
    }
    do {
      // A tag ID met again in a later directory overwrites the value an earlier one set.
      if (tag != nullptr) DispatchTag(tag, model == FIMD_EXIF_GPS, block, order);
    } while (FreeImage_FindNextMetadata(search, &tag));
    FreeImage_FindCloseMetadata(search);
  }

  // Runs only when the library gave no valid orientation, so a library value wins over the file's
  // own tag.
  if (fif == FIF_TIFF && block.orientation == 0) {
    block.orientation = ReadTiffOrientation(path);
    if (block.orientation != 0) block.present = true;
  }

  // The preview is taken only when metadata was found.
  if (preview != nullptr && block.present) {
    // The thumbnail belongs to dib, which is unloaded below, so a copy is handed to preview.
    if (FIBITMAP* thumb = FreeImage_GetThumbnail(dib)) {
      *preview = FreeImage_Clone(thumb);
      // Orientation 1 is already upright; others go through their rotation code, so 6 maps to code
      // 1, one clockwise quarter turn.
      if (block.orientation > 1) ApplyRotationCode(*preview, OrientationToRotationCode(block.orientation));
    }
  }
  FreeImage_Unload(dib);
  // False both for a file the library cannot load and for one without any metadata.
  return block.present;
}

bool ReadExifBlock(AlbumItem& item) {
  // Emptied first so that a file without a preview leaves no old image behind and exifThumbSize
  // becomes zero.
  item.exifThumb.clear();
  bool present = ReadExifBlock(item.path, item.exif, &item.exifThumb);
  item.exifThumbSize = item.exifThumb.isValid()
                           ? PixelSize {static_cast<int>(item.exifThumb.getWidth()),
                                        static_cast<int>(item.exifThumb.getHeight())}
                           : PixelSize {};
  return present;
}
