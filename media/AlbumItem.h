#pragma once
// One photo or video of an album: where its source is, what the user set
// for it, what was read from its EXIF data, the prepared files made from it
// and their sizes, and what the server holds of it. Owned by its Album.
#include <FreeImagePlus.h>

#include <string>
#include <string_view>

#include "app/AutoLock.h"
#include "app/Geometry.h"
#include "media/ExifBlock.h"
#include "media/ZorvoVideo.h"

// The user's rotation: the picture is turned by -90 degrees x (code mod 4)
// in the image library's convention (counter-clockwise positive) and codes
// above 3 are mirrored horizontally. serverCode is the code last read from
// the album XML (what the server holds).
struct RotationRecord {
  int code = 0;
  int serverCode = 0;
  // The angle in degrees, counter-clockwise positive, that the video tool
  // and the image library take.
  int Angle() const { return -90 * (code % 4); }
};

// The kind folders of prepared files inside the user's work folder.
enum class PreparedKind { Images, Thumb, HdImages, Diff, Video, Download };
const char* PreparedKindFolder(PreparedKind kind);

// What ApplyExifValues takes from the block besides the plain values.
struct ExifValueOptions {
  int photoResolution = 0;  // for the size estimate of an item not yet prepared
  bool useExifName = false;
  bool useExifDesc = false;
  bool forceGps = false;    // take the position even when the item has one
};

// The record's values; AlbumItem adds its lock and its operations.
struct AlbumItemData {
  int photoID = -1;
  int originalCode = 0;
  std::string path;
  std::string fileName;
  std::string name;
  std::string savedName;
  std::string desc;
  bool reupload = false;
  bool pathChanged = false;
  int width = 0, height = 0;
  int hdwidth = 0, hdheight = 0;
  int thumbWidth = 0, thumbHeight = 0;
  std::string photosUrl;
  std::string videoUrl;
  int index = 0;
  // Byte counts: a source video easily passes 2 GB.
  long long fileSize = 0;
  long long thumbSize = 0, hdSize = 0, imageSize = 0, diffSize = 0, videoSize = 0;
  long long fileSizeOriginal = 0;
  RotationRecord rotation;
  bool isPublic = false;
  bool localFilePresent = true;
  fipImage thumbImage;
  fipImage exifThumb;
  PixelSize exifThumbSize;
  fipImage preview;
  fipImage watermarkPatch;
  bool isVideo = false;
  bool isHdPhoto = false;
  CZorvoVideo video;
  std::string cameraModel, cameraMake, dateTime, version, sourceWidth, sourceHeight, orientation, flashUsed,
      focalLength, exposureTime, shutterSpeedValue, brightness, apertureFNumber, apertureValue, iso,
      exposureProgram;
  double longitude = 0, latitude = 0;
  bool downgrade = false;
  std::string exifXml;
  ExifBlock exif;
  int imageType = -1;
  std::string cachedThumbPath, cachedImagePath, cachedPatchPath;
  int cachedMaxSize = 0;
  int cachedRotation = 0;
  int cachedFileTime = 0;
  PixelSize cachedThumbSize, cachedImageSize, cachedPatchSize;
  bool hasWatermark = false;
  bool hadWatermark = false;
};

class AlbumItem : public AlbumItemData {
 public:
  // imageType: the image library's file type of a photo (2 JPEG, 18 TIFF,
  // 34 camera RAW); for a video the value the creator passes.
  explicit AlbumItem(int type);
  // Copies the values (under the other item's lock); the copy has its own lock.
  AlbumItem(const AlbumItem& other);
  AlbumItem& operator=(const AlbumItem& other);

  // Guards the images, the EXIF block and the size fields.
  mutable CKorvelLock lock;

  // The item XML ("<photo>...</photo>\n"); rebuilds exifXml first.
  std::string ToXml();
  // Reads an item XML; missing elements give empty texts and zeros.
  void ReadXml(std::string_view xml);

  // The EXIF-as-XML text built from the EXIF strings.
  std::string BuildExifXml() const;
  bool HasPosition() const { return longitude != 0 || latitude != 0; }
  // "POINT(lon lat)" or "" without a position.
  std::string GpsText() const;
  // Takes a position from a GPS text; false (and nothing changed) when the
  // text is not a usable point.
  bool ReadGpsText(std::string_view text);

  // Reads the source's EXIF block (under the item's lock) and turns it into
  // the EXIF strings. True when the file has metadata.
  bool ReadExif(const ExifValueOptions& options);
  // Turns the EXIF block into the EXIF strings, the size estimate, the name,
  // description and position (caller holds the lock).
  void ApplyExifValues(const ExifValueOptions& options);

  // A prepared file: userDir + kind folder + "/" + prefix + fileName.
  std::string PreparedPath(const std::string& userDir, PreparedKind kind, const std::string& prefix = {}) const;
  // The prefix of the cached prepared photo (empty for a resolution below 1).
  static std::string CachedPrefix(int albumId, int resolution, long long sourceTime, int rotationCode);

  // Moves the path from previousFolder to newFolder when the source is
  // missing and lay directly in previousFolder. True when it moved.
  bool Relocate(const std::string& previousFolder, const std::string& newFolder);
  // Public, present, with a recorded time that differs from the source's
  // by anything but 0 or one hour either way. withoutCodeCheck drops the
  // "recorded time non-zero" condition.
  bool SourceChanged(bool withoutCodeCheck = false) const;
  // Sets reupload when SourceChanged(); true when it did.
  bool CheckSourceChanged();
  // Whether the cached prepared photo can stand in for resolution R.
  bool CachedPhotoUsable(int resolution) const;
  // Whether the source's time stamp can be read.
  bool UpdateLocalFilePresent();

  std::string DisplayName(bool withoutExtension) const;
  std::string DefaultName() const { return DisplayName(true); }

};

// The source's modification time in seconds, -1 when it cannot be read.
long long SourceTime(const std::string& path);

// A valid date text: holds a digit 1-9, does not begin with "1970-01-01"
// and reads as "YYYY-MM-DD HH:MM:SS".
bool IsValidDateText(std::string_view text, std::time_t* time = nullptr);

// Makes name unique: base + extension, base + "1" + extension, ... until
// taken(candidate) is false.
template <typename Taken>
std::string MakeUniqueFileName(const std::string& name, Taken taken) {
  size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  if (!taken(name)) return name;
  for (long n = 1;; ++n) {
    std::string candidate = base + std::to_string(n) + extension;
    if (!taken(candidate)) return candidate;
  }
}
