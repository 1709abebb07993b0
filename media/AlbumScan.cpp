// Building an album's items from a local folder and from the server's list.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "app/Application.h"
#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/MediaTypes.h"
#include "app/TextConvert.h"
#include "app/Trace.h"
#include "media/Album.h"
#include "media/AlbumPrompts.h"
#include "media/ImageLibrary.h"
#include "media/MediaUser.h"

namespace {

// Strips trailing slashes but keeps a lone "/", so "/photos//" becomes "/photos"; the result
// compares equal to the directory part of a full path.
std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Lowercases byte by byte; the cast keeps bytes above 127 from reaching tolower as negative
// values.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The name an item of this file has on the server: sanitised, ".jpg".
std::string ServerNameOf(const std::string& fileName) {
  // This key links a local file to the server item made from it; MergeWithFolder and AddFiles
  // match on it.
  return ChangeExtension(SanitizeFileName(fileName), ".jpg");
}

}  // namespace

// Videos count as supported only with a video tool: the application's answer when it exists,
// otherwise whether "ffmpeg" can be found.
bool VideoToolAvailable() {
  if (CzorvoApp* app = CzorvoApp::Instance()) return app->VideoToolPresent();
  return !FindProgram("ffmpeg").empty();
}

// Returns false only when the folder cannot be opened, leaving files empty. An error partway
// through keeps what was listed so far and still returns true.
bool Album::ListSupportedFiles(const std::string& path, std::vector<FileEntry>& files) const {
  namespace fs = std::filesystem;
  files.clear();
  const bool allowVideo = VideoToolAvailable();
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    TraceText(kTraceWarning, "Folder scan: cannot read " + path + ": " + ec.message());
    return false;
  }
  const std::string folder = WithoutTrailingSlash(path);
  // increment(ec) reports errors instead of throwing, and the walk stops at the first one.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    // Only regular files: a pipe or device named like a photo would block
    // the reader.
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (!IsSupportedMediaFile(name, allowVideo)) continue;
    // With the folder stripped of trailing slashes, "/a/" and "x.jpg" give "/a/x.jpg", never
    // "/a//x.jpg".
    files.push_back({name, folder + "/" + name});
  }
  if (ec) {
    // The folder went away or became unreadable while it was read.
    TraceText(kTraceWarning, "Folder scan: reading " + path + " stopped: " + ec.message());
  }
  // Sorting by name gives a stable order, and so stable indexes, whatever order the directory
  // returns; byte order puts "B.jpg" before "a.jpg".
  std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  return true;
}

// Returns null for a video the probe cannot read and for a file that is not a readable photo;
// every caller skips those.
std::unique_ptr<AlbumItem> Album::MakeItem(const FileEntry& file) const {
  bool isVideo = false;
  IsSupportedMediaFile(file.name, VideoToolAvailable(), &isVideo);
  std::unique_ptr<AlbumItem> item;
  if (isVideo) {
    CZorvoVideo video;
    if (!video.Probe(file.path)) return nullptr;
    item = std::make_unique<AlbumItem>(kImageTypeUnknown);
    item->isVideo = true;
    item->video = video;
  } else {
    int type = DetectImageType(file.path);
    int width = 0, height = 0;
    if (!IsPhotoImageType(type) || !ReadImageSize(file.path, type, width, height)) {
      TraceText(kTraceNotice, "Folder scan: skipped " + file.path + " (not a photo the program reads)");
      return nullptr;
    }
    item = std::make_unique<AlbumItem>(type);
  }
  item->fileName = UniqueFileName(ServerNameOf(file.name));
  item->path = file.path;
  // Videos never carry the watermark; photos take the album's default.
  item->hasWatermark = isVideo ? false : defaultWatermark;
  return item;
}

// Appends without clearing items and numbers new items 1, 2, … in sorted order with no gaps for
// skipped files. An absent or empty selection makes every file public. Returns true once any item
// was added.
bool Album::ScanFolder(const std::string& path, const StringList* selectedNames) {
  std::vector<FileEntry> files;
  if (!ListSupportedFiles(path, files)) return false;
  bool added = false;
  int index = 1;
  for (const FileEntry& file : files) {
    std::unique_ptr<AlbumItem> item = MakeItem(file);
    if (!item) continue;
    item->index = index++;
    if (selectedNames != nullptr && !selectedNames->empty())
      item->isPublic = ListContains(*selectedNames, file.name);
    else
      item->isPublic = true;
    items.push_back(std::move(item));
    added = true;
  }
  return added;
}

// Appends the server's items. largestIndex is their highest index, or 0 for an empty list, so
// local files can be numbered after it.
void Album::ReadItemsFromPhotosXml(int& largestIndex) {
  largestIndex = 0;
  for (const std::string& photo : GetTagList(GetTag(photosXml, "photos"), "photo")) {
    auto item = std::make_unique<AlbumItem>(kImageTypeJpeg);
    item->ReadXml(photo);
    // After the folder moved, item paths are rewritten from the previous local path to the current
    // one.
    if (folderMoved) item->Relocate(previousLocalPath, localPath);
    largestIndex = std::max(largestIndex, item->index);
    items.push_back(std::move(item));
  }
}

// Server items come first; local files they do not describe follow. With server indexes 1, 2 and
// 5, two new files get 6 and 7.
bool Album::MergeWithFolder(const std::string& path) {
  items.clear();
  std::vector<FileEntry> files;
  // The result is ignored: an unreadable folder leaves files empty, so only the server's items
  // remain.
  ListSupportedFiles(path, files);
  std::map<std::string, std::string> byServerName;
  // emplace keeps the first entry, so when two files map to one server name, the one first in
  // sorted order wins.
  for (const FileEntry& file : files) byServerName.emplace(ServerNameOf(file.name), file.path);

  int largestIndex = 0;
  ReadItemsFromPhotosXml(largestIndex);

  // The names and paths the server's list already describes.
  std::set<std::string> described;
  const std::string folder = WithoutTrailingSlash(localPath);
  for (const auto& item : items) {
    // An item with a path is known by that path. An item without one gets the matching local file,
    // or a path in the album folder built from its name, and is known by the name.
    if (!item->path.empty()) {
      described.insert(item->path);
    } else {
      auto found = byServerName.find(item->fileName);
      item->path = found != byServerName.end() ? found->second : folder + "/" + item->fileName;
      described.insert(item->fileName);
    }
    item->UpdateLocalFilePresent();
    item->videoUrl = videosUrl;
    if (item->isVideo && item->localFilePresent) item->video.Probe(item->path);
  }

  int index = largestIndex + 1;
  for (const FileEntry& file : files) {
    if (described.count(ServerNameOf(file.name)) != 0 || described.count(file.path) != 0) continue;
    std::unique_ptr<AlbumItem> item = MakeItem(file);
    if (!item) continue;
    item->index = index++;
    item->isPublic = true;
    items.push_back(std::move(item));
  }
  // True when either source produced at least one item.
  return !items.empty();
}

// Unlike MergeWithFolder, this also sets photosUrl and adds no local files.
void Album::LoadItemsFromXml() {
  items.clear();
  int largestIndex = 0;
  ReadItemsFromPhotosXml(largestIndex);
  for (const auto& item : items) {
    item->UpdateLocalFilePresent();
    item->videoUrl = videosUrl;
    item->photosUrl = photosUrl;
    if (item->isVideo && item->localFilePresent) item->video.Probe(item->path);
  }
}

void Album::AddFiles(AlbumPrompts* prompts) {
  StringList paths;
  // Swapping empties pendingFiles before any work, so each pending path is handled once.
  paths.swap(pendingFiles);
  StringList invalid, alreadyPresent;
  const MediaUser user = CurrentMediaUser();
  // Paths compare exactly: this platform's file names are case-sensitive.
  // Server file names compare without regard to case.
  const std::string folder = WithoutTrailingSlash(localPath);

  for (const std::string& fullPath : paths) {
    size_t slash = fullPath.rfind('/');
    FileEntry file {slash == std::string::npos ? fullPath : fullPath.substr(slash + 1), fullPath};
    const std::string key = ServerNameOf(file.name);
    const std::string dir = slash == std::string::npos ? std::string() : fullPath.substr(0, slash);
    // The directory compares exactly with the slash-free folder. A bare name has an empty
    // directory, which matches only an empty localPath.
    const bool inAlbumFolder = dir == folder;

    AlbumItem* match = nullptr;
    // Without a match, the loop runs to the end, so nextIndex becomes one above the highest index:
    // with indexes 1 and 4, the new item gets 5. Items added earlier in this call are counted too.
    int nextIndex = 1;
    for (const auto& item : items) {
      nextIndex = std::max(nextIndex, item->index + 1);
      bool same = false;
      // Items without a path came from the server and match by name, regardless of case, by the
      // original or the server name, but only for files in the album folder. Items with a path
      // match only the exact path.
      if (inAlbumFolder && item->path.empty())
        same = Lower(item->fileName) == Lower(file.name) || Lower(item->fileName) == Lower(key);
      if (!same && !item->path.empty()) same = item->path == fullPath;
      if (same) {
        match = item.get();
        break;
      }
    }

    if (match != nullptr) {
      // A public duplicate is reported; a hidden one is made public again and marked for upload.
      if (match->isPublic) {
        alreadyPresent.push_back(file.name);
      } else {
        match->isPublic = true;
        match->reupload = true;
        modified = true;
      }
      // lastAddedPosition is zero-based: an item with index 3 gives 2.
      lastAddedPosition = match->index - 1;
      continue;
    }

    // Only regular files: opening a pipe or device named like a photo would
    // block the screen that added it.
    std::error_code typeError;
    std::unique_ptr<AlbumItem> item =
        std::filesystem::is_regular_file(fullPath, typeError) ? MakeItem(file) : nullptr;
    if (!item) {
      invalid.push_back(file.name);
      continue;
    }
    item->index = nextIndex;
    item->isPublic = true;
    if (!item->isVideo) {
      ExifValueOptions options;
      options.photoResolution = targetMaxSizeImage;
      options.useExifName = user.useExifName;
      options.useExifDesc = user.useExifDesc;
      item->ReadExif(options);
    }
    item->reupload = true;
    items.push_back(std::move(item));
    modified = true;
    lastAddedPosition = nextIndex - 1;
  }

  // Without prompts, the invalid and duplicate names are dropped without a message.
  if (prompts == nullptr) return;
  auto listText = [](const std::string& key, const StringList& names) {
    std::string text = LocalizeText(key);
    for (const std::string& name : names) text += "\n" + name;
    return text;
  };
  if (!invalid.empty()) prompts->ShowMessage(AlbumPrompts::BoxKind::Error, listText("msgInvalidFormat", invalid));
  if (!alreadyPresent.empty())
    prompts->ShowMessage(AlbumPrompts::BoxKind::Warning, listText("msgAlreadyPresent", alreadyPresent));
}
