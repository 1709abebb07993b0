#pragma once
// One album of the service in memory: its settings, its place on the server
// and on the local disk, and its ordered items. Exchanged with the server as
// the album setting XML; there is no album file on the local disk.
#include <FreeImagePlus.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/XmlTags.h"
#include "media/AlbumItem.h"
#include "media/ServerInventory.h"

class AlbumPrompts;
class AlbumServer;
class CHttpConnect;

// The album's values that a copy carries (everything but the item list and
// the working lists).
struct AlbumData {
  std::string ownerName;
  std::string name;
  std::string serverDir;
  std::string desc;  // line breaks CR LF
  std::string localPath;
  std::string workPath;
  std::string photosUrl;
  std::string videosUrl;
  std::string albumCategory;
  std::string albumTags;
  int maxSizeImage = 0;
  int maxSizeThumb = 0;
  int photoCount = 0;
  int videoCount = 0;
  bool localFolderPresent = false;
  std::string photosXml;
  std::string thumbName;
  std::string createDate, updateDate;
  std::string startDateInterval, endDateInterval;
  bool albumVisible = true;
  bool albumSecure = false;
  std::string albumSecureName;
  std::string albumSecurePass;
  int lastAddedPosition = 0;
  int folderMoved = 0;
  std::string previousLocalPath;
  int uploading = 0;
  fipImage titleThumb, titleThumbLarge;
  int titleThumbState = 0;  // 0 none, 2 loaded
  bool manualDateInterval = false;
  bool publishOnFB = false;
  int targetMaxSizeImage = 0;
  int mapZoom = 6;
  double mapLongitude = 16.5381789;
  double mapLatitude = 49.213152;
  int size = 0;
  int albumID = 0;
  bool modified = false;
  int itemCapacity = 1000;
  bool defaultWatermark = false;
  // The server's files of the album as last read (GetUploadedFiles).
  ServerInventory serverInventory;
};

class Album : public AlbumData {
 public:
  using ItemList = std::vector<std::unique_ptr<AlbumItem>>;

  Album();
  // A copy carries the values; its item list and working lists are empty.
  Album(const Album& other);
  Album& operator=(const Album& other);

  ItemList items;
  StringList chosenFiles;
  StringList pendingFiles;
  StringList monthNames;

  // Back to a fresh album before another is loaded.
  void Reset();

  // The album setting XML; the publish flag is written only with
  // withPublishFlag and when the account publishes to its social page.
  std::string BuildSettingXml(bool withPublishFlag);
  // Fills the settings from an album XML (GetAlbumPhotos answer or one
  // album of the GetAlbums list). Clears the item list.
  void ReadXml(std::string_view xml);
  void SetPhotosXml(std::string xml) { photosXml = std::move(xml); }

  // Appends the supported files of the folder as new items (sorted by name);
  // with selectedNames (file names) only those start included. True when
  // any item was appended.
  bool ScanFolder(const std::string& path, const StringList* selectedNames = nullptr);
  // Rebuilds the item list from photosXml and the local folder.
  bool MergeWithFolder(const std::string& path);
  // Rebuilds the item list from photosXml alone (the folder is missing).
  void LoadItemsFromXml();
  // Turns pendingFiles into items and empties the list; reports refused and
  // already present files through prompts (when given).
  void AddFiles(AlbumPrompts* prompts);

  // The open-album flow. workSubfolder names the album's folder inside the
  // work folder; secondCopy (optional) receives the answer too. Returns 0
  // (not loaded), 1 (loaded) or 2 (loaded, damaged items handled).
  int Open(AlbumPrompts& prompts, AlbumServer& server, const std::string& workSubfolder, Album* secondCopy = nullptr);
  // Puts the server's sizes into the items (by file name, or photoID for
  // videos) and keeps the inventory.
  void ApplyInventory(const ServerInventory& inventory);

  AlbumItem* FindItemByFileName(std::string_view fileName) const;
  // fileName made unique among the album's items.
  std::string UniqueFileName(const std::string& fileName) const;

  void DeriveServerDir();
  // "http://" + owner + "." + web host (first "www." removed) + serverDir;
  // "" without a server directory.
  std::string WebAddress() const;

  void UpdateDateInterval(bool force);
  std::string DateIntervalText();

  // Downloads the title thumbnail (small: the "thumb" file, large: the
  // "images" file of thumbName) through the connection into downloadFolder,
  // loads it and deletes the file.
  bool LoadTitleThumb(CHttpConnect& connection, bool large, const std::string& downloadFolder);

 private:
  struct FileEntry {
    std::string name;
    std::string path;
  };
  // The supported files of a folder, sorted by name; false when the folder
  // cannot be read.
  bool ListSupportedFiles(const std::string& path, std::vector<FileEntry>& files) const;
  // A new item for a file, when the file is a photo or video the program
  // takes; null otherwise.
  std::unique_ptr<AlbumItem> MakeItem(const FileEntry& file) const;
  void ReadItemsFromPhotosXml(int& largestIndex);
};

// Whether videos are offered (the video tool is installed).
bool VideoToolAvailable();
