#pragma once
// The album texts exchanged with the client: the album setting XML it sends
// with CreateAlbum, EmptyAlbum and SetAlbumUploading (read here), and the
// album XML the service answers with in GetAlbums and GetAlbumPhotos.
#include <cstdint>
#include <string>
#include <vector>

namespace service {

// What the client's album setting XML says about the album itself.
struct AlbumSettings {
  std::string name;
  std::string desc;
  std::string localPath;
  std::string serverDir;
  std::string secureName;
  std::string securePass;
  std::string thumbName;
  std::string category;
  std::string tags;
  std::string startDate;
  std::string endDate;
  int maxSizeImage = 0;
  int maxSizeThumb = 0;
  bool visible = true;
  bool secure = false;
  bool manualDates = false;
  bool publishFb = false;
  bool defaultWatermark = false;
};

// One "photo" element of the setting XML or of an upload's "setting" field.
struct ItemInput {
  int64_t photoId = -1;
  std::string fileName;
  std::string xml;  // the element's content without "photoID" and "video"
  std::string name;
  std::string desc;
  int index = 0;
  bool isPublic = true;
  bool isVideo = false;
};

constexpr size_t kMaxItemsPerAlbum = 10000;

// Reads the album part and the "photos" list. False with a reason when an
// item's file name is unsafe, repeated, or the list is too long.
bool ParseAlbumSetting(const std::string& xml, AlbumSettings& settings, std::vector<ItemInput>& items,
                       std::string* error);
// Reads one item's XML (with or without its "photo" element). False with a
// reason when the file name is missing or unsafe.
bool ParseItemXml(const std::string& xml, ItemInput& item, std::string* error);

// An album as the service stores it.
struct AlbumRecord {
  int64_t id = 0;
  int64_t userId = 0;
  std::string serverDir;
  AlbumSettings settings;
  int uploading = 0;
  int64_t size = 0;
  int64_t viewCount = 0;
  std::string createDate;
  std::string updateDate;
  int photoCount = 0;  // items, videos included
  int videoCount = 0;
};

// A stored item, ready to be written back in the client's item XML.
struct ItemRecord {
  int64_t id = 0;
  std::string fileName;
  std::string xml;
  std::string name;
  std::string desc;
  std::string videoXml;   // content of the "video" element
  std::string videoFile;  // file name in the album's video folder, "" when none
  int index = 0;
  bool isPublic = true;
  bool isVideo = false;
};

std::string ItemXml(const ItemRecord& item);

// The album element; photosUrl and videosUrl end with "/". With items, the
// "photos" list follows the album's own elements.
std::string AlbumXml(const AlbumRecord& album, const std::string& photosUrl, const std::string& videosUrl,
                     const std::vector<ItemRecord>* items);

}  // namespace service
