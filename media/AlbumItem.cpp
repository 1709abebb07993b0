/*
 * Implements an album item's exchange with the album XML, its EXIF strings and position, the paths
 * of its prepared files and the checks on its source file. ReadXml fills the item from server XML,
 * and ToXml writes it back after rebuilding exifXml through BuildExifXml. ReadExif takes the
 * item's lock, reads the EXIF block and has ApplyExifValues turn it into strings, a size estimate,
 * a name, a description and a position. Copy and assignment copy the AlbumItemData values under
 * the items' locks, never the lock itself. The free helpers IsValidDateText and SourceTime also
 * serve the album's date interval.
 */
#include "media/AlbumItem.h"

#include <mutex>

#include "app/Files.h"
#include "app/SizeTime.h"
#include "app/TextConvert.h"
#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "media/ExifReader.h"
#include "media/NumberText.h"

namespace {

// Values such as "", "0" or "0.0" count as empty, so BuildExifXml leaves zero EXIF values out.
bool HasNonZeroDigit(std::string_view text) { return text.find_first_of("123456789") != std::string_view::npos; }

std::string Trimmed(std::string_view text) { return TrimLeft(TrimRight(text, " \t\r\n"), " \t\r\n"); }

// The item XML's elements each start with a TAB.
std::string Element(std::string_view name, std::string_view value) { return "\t" + MakeTag(name, value); }

// The item's file name names one file inside each kind folder of the work
// folder. A name from the server's list with a path separator or made of
// dots alone would reach outside it, so such a name is taken sanitised.
std::string PlainFileName(const std::string& name) {
  // A plain name is returned unchanged; "a/b.jpg" is sanitised, and a result of "." or ".."
  // becomes "dot" or "dotdot".
  if (name.find_first_of("/\\") == std::string::npos && name != "." && name != "..") return name;
  std::string plain = SanitizeFileName(name);
  return plain == "." || plain == ".." ? ReplaceAll(plain, ".", "dot") : plain;
}

// Keeps a lone "/": "/a/b//" becomes "/a/b" and "/" stays "/".
std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// Any value outside the enum falls back to "images".
const char* PreparedKindFolder(PreparedKind kind) {
  switch (kind) {
    case PreparedKind::Images: return "images";
    case PreparedKind::Thumb: return "thumb";
    case PreparedKind::HdImages: return "hdimages";
    case PreparedKind::Diff: return "diff";
    case PreparedKind::Video: return "video";
    case PreparedKind::Download: return "download";
  }
  return "images";
}

long long SourceTime(const std::string& path) { return FileTimeText(path, false, nullptr); }

// Rejects text with no non-zero digit, such as "0000-00-00 00:00:00", and text starting with
// "1970-01-01"; DisplayDate leaving t at -1 marks text it cannot read. time is written only on
// success.
bool IsValidDateText(std::string_view text, std::time_t* time) {
  if (!HasNonZeroDigit(text) || text.substr(0, 10) == "1970-01-01") return false;
  std::time_t t = -1;
  DisplayDate(text, &t);
  if (t == -1) return false;
  if (time != nullptr) *time = t;
  return true;
}

AlbumItem::AlbumItem(int type) { imageType = type; }

// Assigning only the AlbumItemData part keeps the lock member out of the copy, and holding the
// other item's lock keeps its fields from changing halfway through.
AlbumItem::AlbumItem(const AlbumItem& other) : AlbumItemData() {
  CAutoLock hold(other.lock);
  static_cast<AlbumItemData&>(*this) = other;
}

AlbumItem& AlbumItem::operator=(const AlbumItem& other) {
  if (this != &other) {
    // scoped_lock takes both locks without deadlock, whatever order two threads pass the items in;
    // the self check avoids locking one lock twice.
    std::scoped_lock both(lock, other.lock);
    static_cast<AlbumItemData&>(*this) = other;
  }
  return *this;
}

std::string AlbumItem::BuildExifXml() const {
  std::string xml;
  auto add = [&](const char* name, const std::string& value, bool when) {
    if (when) xml += MakeTag(name, value);
  };
  add("CameraModel", cameraModel, !cameraModel.empty());
  add("CameraMake", cameraMake, !cameraMake.empty());
  add("DateTime", dateTime, IsValidDateText(dateTime));
  add("Version", version, HasNonZeroDigit(version));
  add("SourceWidth", sourceWidth, HasNonZeroDigit(sourceWidth));
  add("SourceHeight", sourceHeight, HasNonZeroDigit(sourceHeight));
  add("Orientation", orientation, HasNonZeroDigit(orientation));
  add("FlashUsed", flashUsed, !flashUsed.empty());
  add("FocalLength", focalLength, HasNonZeroDigit(focalLength));
  add("ExposureTime", exposureTime, HasNonZeroDigit(exposureTime));
  add("Brightness", brightness, HasNonZeroDigit(brightness));
  add("ApertureFNumber", apertureFNumber, HasNonZeroDigit(apertureFNumber));
  add("ISO", iso, HasNonZeroDigit(iso));
  add("ExposureProgram", exposureProgram, HasNonZeroDigit(exposureProgram));
  return xml;
}

// Longitude comes first, then latitude, the order ReadGpsText reads them in.
std::string AlbumItem::GpsText() const {
  if (!HasPosition()) return {};
  return "POINT(" + FixedText(longitude, 7) + " " + FixedText(latitude, 7) + ")";
}

bool AlbumItem::ReadGpsText(std::string_view text) {
  // The first blank in the whole text must lie between "(" and ")": "POINT(16.5 49.2)" is read,
  // while "POINT (16.5 49.2)" is refused because its first blank comes before "(". A zero
  // coordinate also makes the text count as unusable.
  if (text.substr(0, 5) != "POINT") return false;
  size_t open = text.find('(');
  size_t blank = text.find(' ');
  size_t close = text.find(')');
  if (open == std::string_view::npos || blank == std::string_view::npos || close == std::string_view::npos ||
      !(open < blank && blank < close))
    return false;
  double lon = ParseNumber(text.substr(open + 1, blank - open - 1));
  double lat = ParseNumber(text.substr(blank + 1, close - blank - 1));
  if (lon == 0 || lat == 0) return false;
  longitude = lon;
  latitude = lat;
  return true;
}

// The HD size elements appear only for HD photos, and a non-public item always writes OriginalCode
// 0.
std::string AlbumItem::ToXml() {
  exifXml = BuildExifXml();
  std::string xml = "<photo>";
  xml += Element("photoID", IntToString(photoID));
  xml += Element("name", name);
  xml += Element("desc", desc);
  xml += Element("fileName", fileName);
  xml += "\t<autorID></autorID>";
  xml += Element("fileSize", IntToString(fileSize));
  xml += Element("fileSizeOriginal", IntToString(fileSizeOriginal));
  xml += Element("width", IntToString(width));
  xml += Element("height", IntToString(height));
  if (isHdPhoto) {
    xml += Element("hdwidth", IntToString(hdwidth));
    xml += Element("hdheight", IntToString(hdheight));
  }
  xml += Element("index", IntToString(index));
  xml += Element("exif", exifXml);
  xml += Element("GPS", GpsText());
  xml += Element("public", isPublic ? "1" : "0");
  xml += Element("rotate", IntToString(rotation.code));
  xml += isPublic ? Element("OriginalCode", IntToString(originalCode)) : "\t<OriginalCode>0</OriginalCode>";
  xml += Element("fileFullName", ReplaceAll(path, "\\", "/"));
  xml += Element("type", isVideo ? "video" : "photo");
  xml += Element("isVideo", isVideo ? "1" : "0");
  xml += Element("isHdPhoto", isHdPhoto ? "1" : "0");
  xml += Element("hasWatermark", hasWatermark ? "1" : "0");
  xml += "</photo>\n";
  return xml;
}

// hasWatermark and hadWatermark, and both rotation codes, start from the XML so later edits can be
// told apart from what the server holds. The video part is read only when a video element is
// present and otherwise keeps its value. isVideo comes from the type element, and reupload and
// pathChanged start false.
void AlbumItem::ReadXml(std::string_view xml) {
  photoID = GetTagInt(xml, "photoID");
  name = GetTag(xml, "name");
  desc = LfToCrLf(NormalizeToLf(GetTag(xml, "desc"), false, false, false));
  fileName = PlainFileName(GetTag(xml, "fileName"));
  index = GetTagInt(xml, "index");
  isPublic = GetTagInt(xml, "public") != 0;
  isVideo = GetTag(xml, "type") == "video";
  fileSize = GetTagInt64(xml, "fileSize");
  fileSizeOriginal = GetTagInt64(xml, "fileSizeOriginal");
  width = GetTagInt(xml, "width");
  height = GetTagInt(xml, "height");
  isHdPhoto = GetTagInt(xml, "isHdPhoto") != 0;
  hdwidth = GetTagInt(xml, "hdwidth");
  hdheight = GetTagInt(xml, "hdheight");
  hasWatermark = hadWatermark = GetTagInt(xml, "hasWatermark") != 0;
  bool found = false;
  std::string videoXml = GetTag(xml, "video", &found);
  if (found) video.FromXml(videoXml);
  exifXml = GetTag(xml, "exif");
  cameraModel = GetTag(exifXml, "CameraModel");
  cameraMake = GetTag(exifXml, "CameraMake");
  dateTime = GetTag(exifXml, "DateTime");
  version = GetTag(exifXml, "Version");
  sourceWidth = GetTag(exifXml, "SourceWidth");
  sourceHeight = GetTag(exifXml, "SourceHeight");
  orientation = GetTag(exifXml, "Orientation");
  flashUsed = GetTag(exifXml, "FlashUsed");
  focalLength = GetTag(exifXml, "FocalLength");
  exposureTime = GetTag(exifXml, "ExposureTime");
  shutterSpeedValue = GetTag(exifXml, "ShutterSpeedValue");
  brightness = GetTag(exifXml, "Brightness");
  apertureFNumber = GetTag(exifXml, "ApertureFNumber");
  apertureValue = GetTag(exifXml, "ApertureValue");
  iso = GetTag(exifXml, "ISO");
  exposureProgram = GetTag(exifXml, "ExposureProgram");
  ReadGpsText(GetTag(xml, "GPS"));
  rotation.code = rotation.serverCode = GetTagInt(xml, "rotate");
  originalCode = GetTagInt(xml, "OriginalCode");
  // Paths travel with "/"; doubled backslashes written by old versions are
  // single ones. Local paths here use "/", so nothing else changes.
  path = ReplaceAll(GetTag(xml, "fileFullName"), "\\\\", "\\");
  reupload = false;
  pathChanged = false;
}

void AlbumItem::ApplyExifValues(const ExifValueOptions& options) {
  cameraModel = exif.model;
  cameraMake = exif.make;
  std::string taken = exif.dateTimeOriginal;
  // The original capture date is preferred; an empty one, or one starting with '0', gives way to
  // the plain EXIF date.
  if (taken.empty() || taken[0] == '0') taken = exif.dateTime;
  // EXIF writes "2010:05:07 12:00:00"; the program's dates use "-".
  dateTime = taken.empty() ? std::string() : NormalizeExifDate(taken);
  version = exif.version;
  sourceWidth = IntToString(exif.width);
  sourceHeight = IntToString(exif.height);
  orientation = IntToString(exif.orientation);
  // An unknown flash value leaves the text empty, so BuildExifXml omits it.
  flashUsed = exif.flash == kExifFlashUnknown ? std::string() : IntToString(exif.flash);
  focalLength = FixedText(exif.focalLength, 1);
  exposureTime = FixedText(exif.exposureTime, 6);
  brightness = FixedText(exif.brightness, 1);
  apertureFNumber = FixedText(exif.apertureFNumber, 1);
  iso = IntToString(exif.iso);
  exposureProgram = IntToString(exif.exposureProgram);

  // The size is estimated only for an item with no size yet, by fitting the long side of the EXIF
  // size to the photo resolution.
  if (width == 0 && height == 0 && exif.width > 0 && exif.height > 0 && options.photoResolution > 0) {
    PixelSize fitted = FitLongSide(exif.width, exif.height, options.photoResolution, false);
    width = fitted.width;
    height = fitted.height;
  }
  if (options.useExifName) {
    std::string text = Trimmed(exif.title);
    if (!text.empty()) name = text;
  }
  if (options.useExifDesc) {
    std::string text = Trimmed(exif.comment);
    if (!text.empty()) desc = text;
  }
  // A position is taken only when both EXIF coordinates are non-zero; an 'S' or 'W' reference
  // makes the value negative.
  if ((!HasPosition() || options.forceGps) && exif.latitude != 0 && exif.longitude != 0) {
    latitude = exif.latitudeRef == 'S' ? -exif.latitude : exif.latitude;
    longitude = exif.longitudeRef == 'W' ? -exif.longitude : exif.longitude;
  }
  // Without a valid date, the file's time is used when it can be read.
  if (!IsValidDateText(dateTime)) {
    std::string fileTime;
    if (FileTimeText(path, false, &fileTime) >= 0) dateTime = fileTime;
  }
}

bool AlbumItem::ReadExif(const ExifValueOptions& options) {
  CAutoLock hold(lock);
  exif.Clear();
  bool present = ReadExifBlock(*this);
  ApplyExifValues(options);
  return present;
}

// userDir must end with a separator, since none is added before the kind folder: "/u/", Thumb and
// "a.jpg" give "/u/thumb/a.jpg".
std::string AlbumItem::PreparedPath(const std::string& userDir, PreparedKind kind, const std::string& prefix) const {
  return userDir + PreparedKindFolder(kind) + "/" + prefix + fileName;
}

// All numbers but the rotation are written in hex, the time cut to its low 32 bits: album 255,
// resolution 1600, time 16 and rotation 1 give "FF_640_10_1_".
std::string AlbumItem::CachedPrefix(int albumId, int resolution, long long sourceTime, int rotationCode) {
  if (resolution < 1) return {};
  return FormatString("%X_%X_%X_%d_", static_cast<unsigned>(albumId), static_cast<unsigned>(resolution),
                      static_cast<unsigned>(sourceTime), rotationCode);
}

// Only a missing source whose folder part, up to the last "/", equals previousFolder is moved, so
// files in its subfolders stay. Example: "/old/a.jpg" with "/old/" and "/new" becomes
// "/new/a.jpg".
bool AlbumItem::Relocate(const std::string& previousFolder, const std::string& newFolder) {
  if (path.empty() || FileExists(path)) return false;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  if (path.substr(0, slash) != WithoutTrailingSlash(previousFolder)) return false;
  path = WithoutTrailingSlash(newFolder) + path.substr(slash);
  pathChanged = true;
  return true;
}

bool AlbumItem::SourceChanged(bool withoutCodeCheck) const {
  if (!isPublic || !localFilePresent) return false;
  if (originalCode == 0 && !withoutCodeCheck) return false;
  long long current = SourceTime(path);
  if (current < 0) return false;
  // The time is cut to 32 bits to match the int originalCode. A difference of exactly one hour
  // either way counts as unchanged: with originalCode 1000, a time of 4600 is unchanged and 4601
  // is changed.
  long long difference = static_cast<long long>(static_cast<int32_t>(current)) - originalCode;
  return difference != 0 && difference != 3600 && difference != -3600;
}

bool AlbumItem::CheckSourceChanged() {
  if (!SourceChanged()) return false;
  reupload = true;
  return true;
}

// Every condition must hold: a recorded cache, the same resolution and rotation, an unchanged
// cached image time and an existing cached thumbnail.
bool AlbumItem::CachedPhotoUsable(int resolution) const {
  return cachedFileTime > 0 && resolution == cachedMaxSize && rotation.code == cachedRotation &&
         SourceTime(cachedImagePath) == cachedFileTime && FileExists(cachedThumbPath);
}

bool AlbumItem::UpdateLocalFilePresent() {
  // An unreadable time (-1) marks the source as missing.
  localFilePresent = SourceTime(path) >= 0;
  return localFilePresent;
}

// The last part of path after either separator wins over fileName; "C:/p/a.b.jpg" without its
// extension gives "a.b".
std::string AlbumItem::DisplayName(bool withoutExtension) const {
  std::string display = fileName;
  if (!path.empty()) {
    size_t slash = path.find_last_of("/\\");
    display = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  if (withoutExtension) {
    size_t dot = display.rfind('.');
    if (dot != std::string::npos) display.erase(dot);
  }
  return display;
}
