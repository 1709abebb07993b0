/*
 * Keeps one album's settings in memory and moves them to and from the album setting XML. The
 * constructor and Reset take the sizes from the current media parameters and the watermark default
 * from the current user. ReadXml fills the settings and empties the item list, and BuildSettingXml
 * writes them back followed by the XML of each public item. Copies carry only the AlbumData part,
 * and lookups scan the item list in order.
 */
#include "media/Album.h"

#include <filesystem>

#include "app/TextConvert.h"
#include "app/TextFormat.h"
#include "media/MediaParameters.h"
#include "media/MediaUser.h"
#include "server/Hosts.h"

namespace {

// The setting XML's elements each start with a TAB.
std::string Element(std::string_view name, std::string_view value) { return "\t" + MakeTag(name, value); }

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

Album::Album() {
  maxSizeImage = MediaParameters().PhotoResolution();
  maxSizeThumb = MediaParameters().ThumbSize();
  targetMaxSizeImage = maxSizeImage;
  defaultWatermark = CurrentMediaUser().defaultWatermark;
}

// Only the AlbumData base is copied: the item list holds unique_ptr and cannot be copied, so the
// copy's lists are default-constructed empty.
Album::Album(const Album& other) : AlbumData(other) {}

// Emptying the lists keeps the target from holding items of its previous album, and monthNames is
// cleared so DateIntervalText loads it again.
Album& Album::operator=(const Album& other) {
  if (this != &other) {
    static_cast<AlbumData&>(*this) = other;
    items.clear();
    chosenFiles.clear();
    pendingFiles.clear();
    monthNames.clear();
  }
  return *this;
}

// Fields not set here, such as albumID and the URLs, keep their values until ReadXml overwrites
// them for the next album.
void Album::Reset() {
  name.clear();
  desc.clear();
  serverDir.clear();
  localPath.clear();
  ownerName.clear();
  thumbName.clear();
  size = 0;
  titleThumb.clear();
  titleThumbLarge.clear();
  titleThumbState = 0;
  maxSizeImage = MediaParameters().PhotoResolution();
  maxSizeThumb = MediaParameters().ThumbSize();
  localFolderPresent = false;
  albumVisible = true;
  albumSecure = false;
  albumSecureName.clear();
  albumSecurePass.clear();
  albumCategory.clear();
  startDateInterval.clear();
  endDateInterval.clear();
  manualDateInterval = false;
  publishOnFB = false;
  modified = false;
  itemCapacity = 1000;
  defaultWatermark = CurrentMediaUser().defaultWatermark;
  items.clear();
}

// photoCount counts every item while only public items are written: five items, two of them not
// public, give photoCount 5 and three photo elements.
std::string Album::BuildSettingXml(bool withPublishFlag) {
  std::string xml = "<album>";
  xml += Element("albumID", IntToString(albumID));
  xml += Element("name", name);
  xml += Element("desc", desc);
  xml += "\t<create></create>";
  xml += "\t<expiration></expiration>";
  xml += "\t<autorID></autorID>";
  xml += "\t<size></size>";
  xml += Element("localPath", ReplaceAll(localPath, "\\", "/"));
  xml += Element("photoCount", IntToString(static_cast<long long>(items.size())));
  xml += Element("serverDir", serverDir);
  xml += Element("maxSizeImage", IntToString(maxSizeImage));
  xml += Element("maxSizeThumb", IntToString(maxSizeThumb));
  xml += Element("albumVisible", Flag(albumVisible));
  xml += Element("albumSecure", Flag(albumSecure));
  xml += Element("albumSecureName", albumSecureName);
  xml += Element("albumSecurePass", albumSecurePass);
  xml += Element("thumbName", thumbName);
  xml += Element("photosUrl", photosUrl);
  xml += Element("videosUrl", videosUrl);
  xml += Element("albumCategory", albumCategory);
  xml += Element("albumTags", albumTags);
  xml += Element("manualDateInterval", Flag(manualDateInterval));
  xml += Element("startDateInterval", startDateInterval);
  xml += Element("endDateInterval", endDateInterval);
  if (withPublishFlag && CurrentMediaUser().canPublishOnFB) xml += Element("PublishOnFB", Flag(publishOnFB));
  xml += Element("defaultWatermark", Flag(defaultWatermark));
  xml += "<photos>\n";
  for (const auto& item : items) {
    // The lock is held across the isPublic check and ToXml, which also rebuilds the item's
    // exifXml.
    CAutoLock hold(item->lock);
    if (item->isPublic) xml += item->ToXml();
  }
  xml += "</photos>";
  xml += "</album>";
  return xml;
}

// Missing tags give empty texts or zeros; the item list is emptied so that it can be rebuilt from
// photosXml afterwards.
void Album::ReadXml(std::string_view xml) {
  items.clear();
  name = GetTag(xml, "name");
  desc = LfToCrLf(NormalizeToLf(GetTag(xml, "desc"), false, false, false));
  albumID = GetTagInt(xml, "albumID");
  size = GetTagInt(xml, "size");
  // Local paths use "/" here, which is also how they travel.
  localPath = GetTag(xml, "localPath");
  // Network paths are never probed: a folder on an absent server would
  // stall the screen.
  if (localPath.size() >= 2 && localPath[0] != '\\' && localPath[1] != '\\') {
    // A path shorter than two characters or starting with a backslash skips this check and leaves
    // localFolderPresent as it was; the error_code overload turns a failing check into false
    // rather than an exception.
    std::error_code ec;
    localFolderPresent = std::filesystem::is_directory(localPath, ec);
  }
  photoCount = GetTagInt(xml, "photoCount");
  // Example: photoCount 2500 gives itemCapacity 2500, while 40 or a missing tag gives 1000.
  itemCapacity = photoCount > 1000 ? photoCount : 1000;
  videoCount = GetTagInt(xml, "videoCount");
  serverDir = GetTag(xml, "serverDir");
  // The resolution the album was made with gives way to the current setting.
  maxSizeImage = MediaParameters().PhotoResolution();
  targetMaxSizeImage = maxSizeImage;
  int thumb = GetTagInt(xml, "maxSizeThumb");
  maxSizeThumb = thumb > 0 ? thumb : MediaParameters().ThumbSize();
  std::string visible = GetTag(xml, "albumVisible");
  albumVisible = visible.empty() ? true : ParseDecimal(visible) != 0;
  std::string secure = GetTag(xml, "albumSecure");
  albumSecure = secure.empty() ? false : ParseDecimal(secure) != 0;
  albumSecureName = GetTag(xml, "albumSecureName");
  albumSecurePass = GetTag(xml, "albumSecurePass");
  thumbName = GetTag(xml, "thumbName");
  photosUrl = GetTag(xml, "photosUrl");
  videosUrl = GetTag(xml, "videosUrl");
  createDate = GetTag(xml, "createDate");
  updateDate = GetTag(xml, "updateDate");
  manualDateInterval = GetTagInt(xml, "manualDateInterval") != 0;
  publishOnFB = GetTagInt(xml, "publishOnFB") != 0;
  startDateInterval = GetTag(xml, "startDateInterval");
  endDateInterval = GetTag(xml, "endDateInterval");
  albumCategory = GetTag(xml, "albumCategory");
  albumTags = GetTag(xml, "albumTags");
  uploading = GetTagInt(xml, "uploading");
  defaultWatermark = GetTagInt(xml, "defaultWatermark") != 0;
  // The owner is always the current user, not a value from the XML, and WebAddress builds on it.
  ownerName = CurrentMediaUser().name;
}

AlbumItem* Album::FindItemByFileName(std::string_view fileName) const {
  for (const auto& item : items)
    if (item->fileName == fileName) return item.get();
  return nullptr;
}

// Example: with "a.jpg" already an item, "a1.jpg" is tried next and returned when free; each
// candidate costs a full scan of the list.
std::string Album::UniqueFileName(const std::string& fileName) const {
  return MakeUniqueFileName(fileName, [this](const std::string& candidate) {
    return FindItemByFileName(candidate) != nullptr;
  });
}

// Comparisons are case-sensitive and apply to the sanitised name: "index.php" becomes "index_php",
// "_www_root_" becomes "_www_root_0", "trip.rch" becomes "trip_rch", and ".." becomes "dotdot".
void Album::DeriveServerDir() {
  std::string dir = SanitizeFileName(name);
  // Names the web server would treat specially get a harmless form.
  if (dir == "index.php") {
    dir = "index_php";
  } else if (dir == "_www_root_") {
    dir += "0";
  } else if (dir.size() >= 4 && dir.compare(dir.size() - 4, 4, ".rch") == 0) {
    dir.replace(dir.size() - 4, 4, "_rch");
  } else if (dir == "." || dir == ".." || dir == ".htaccess") {
    dir = ReplaceAll(dir, ".", "dot");
  }
  serverDir = dir;
}

std::string Album::WebAddress() const {
  if (serverDir.empty()) return {};
  return UserPageUrl(ownerName) + serverDir;
}
