/*
 * Converts between the client's album XML and the album and item structures. ParseAlbumSetting
 * reads the album's own elements from the text before the "photos" list and passes each "photo"
 * element to ParseItemXml. AlbumXml and ItemXml write stored records back under the same element
 * names. ParseItemXml strips "photoID" and "video" from the item XML it keeps, and ItemXml adds
 * them back from the record's id and videoXml, so an item goes back to the client with its current
 * number.
 */
#include "service/AlbumXml.h"

#include <set>

#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "service/SafeNames.h"

namespace service {

namespace {

// An absent or empty element gives fallback. Any other text is true when ParseDecimal of it is
// non-zero, so "0" reads as false and "2" as true.
bool ReadFlag(const std::string& xml, const char* name, bool fallback) {
  std::string text = GetTag(xml, name);
  return text.empty() ? fallback : ParseDecimal(text) != 0;
}

std::string Flag(bool value) { return value ? "1" : "0"; }

// Each album field begins with a tab, as the elements ItemXml writes do.
std::string Field(const char* name, const std::string& value) { return "\t" + MakeTag(name, value); }

}  // namespace

bool ParseItemXml(const std::string& xml, ItemInput& item, std::string* error) {
  bool wrapped = false;
  // wrapped tells whether a "photo" element was found. Without one, the whole text is taken as the
  // item's content, so both an element and its bare content are accepted.
  std::string inner = GetTag(xml, "photo", &wrapped);
  if (!wrapped) inner = xml;
  // Without a "photoID" element the number is -1, which AlbumStore::Apply treats as no number, so
  // the item is matched by file name or inserted.
  item.photoId = GetTag(inner, "photoID").empty() ? -1 : ParseDecimal(GetTag(inner, "photoID"));
  item.fileName = GetTag(inner, "fileName");
  item.name = GetTag(inner, "name");
  item.desc = GetTag(inner, "desc");
  item.index = GetTagInt(inner, "index");
  item.isPublic = ReadFlag(inner, "public", true);
  // Either a "type" of "video" or a true "isVideo" flag marks the item as a video.
  item.isVideo = GetTag(inner, "type") == "video" || ReadFlag(inner, "isVideo", false);
  item.xml = RemoveTag(RemoveTag(inner, "photoID"), "video");
  std::string reason;
  // The file name becomes part of paths in the album's kind folders, so it is checked here before
  // the item is accepted.
  if (!CheckNameComponent(item.fileName, &reason)) {
    if (error != nullptr) *error = "Item file name refused. " + reason;
    return false;
  }
  return true;
}

bool ParseAlbumSetting(const std::string& xml, AlbumSettings& s, std::vector<ItemInput>& items, std::string* error) {
  // The album's own elements come before "photos"; item elements reuse names
  // such as "name" and "desc", so only the part before the list is searched.
  size_t photosAt = xml.find("<photos>");
  std::string head = photosAt == std::string::npos ? xml : xml.substr(0, photosAt);
  s.name = GetTag(head, "name");
  s.desc = GetTag(head, "desc");
  s.localPath = GetTag(head, "localPath");
  s.serverDir = GetTag(head, "serverDir");
  s.maxSizeImage = GetTagInt(head, "maxSizeImage");
  s.maxSizeThumb = GetTagInt(head, "maxSizeThumb");
  s.visible = ReadFlag(head, "albumVisible", true);
  s.secure = ReadFlag(head, "albumSecure", false);
  s.secureName = GetTag(head, "albumSecureName");
  s.securePass = GetTag(head, "albumSecurePass");
  s.thumbName = GetTag(head, "thumbName");
  s.category = GetTag(head, "albumCategory");
  s.tags = GetTag(head, "albumTags");
  s.manualDates = ReadFlag(head, "manualDateInterval", false);
  s.startDate = GetTag(head, "startDateInterval");
  s.endDate = GetTag(head, "endDateInterval");
  // The capitalized "PublishOnFB" wins when present. Otherwise the lower-case spelling, the one
  // AlbumXml writes, is read, with false as the default.
  s.publishFb = ReadFlag(head, "PublishOnFB", ReadFlag(head, "publishOnFB", false));
  s.defaultWatermark = ReadFlag(head, "defaultWatermark", false);

  items.clear();
  // Without a "photos" list the album has no items, and items stays empty.
  if (photosAt == std::string::npos) return true;
  std::set<std::string> seen;
  for (const std::string& element : GetTagList(GetTag(xml.substr(photosAt), "photos"), "photo")) {
    // The count is checked before each item is parsed, so exactly kMaxItemsPerAlbum items pass and
    // the next one fails. On any failure, items and s stay partly filled.
    if (items.size() >= kMaxItemsPerAlbum) {
      if (error != nullptr) *error = "An album holds at most " + IntToString(kMaxItemsPerAlbum) + " items.";
      return false;
    }
    ItemInput item;
    if (!ParseItemXml(element, item, error)) return false;
    // File names must be unique within one album, because AlbumStore matches and stores items by
    // album and file name.
    if (!seen.insert(item.fileName).second) {
      if (error != nullptr) *error = "The item file name \"" + item.fileName + "\" appears twice in the album.";
      return false;
    }
    items.push_back(std::move(item));
  }
  return true;
}

std::string ItemXml(const ItemRecord& item) {
  // The element holds photoID first, then the stored content, then the "video" element only when
  // videoXml is not empty.
  std::string xml = "<photo>\t" + MakeTag("photoID", IntToString(item.id)) + item.xml;
  if (!item.videoXml.empty()) xml += "\t" + MakeTag("video", item.videoXml);
  xml += "</photo>\n";
  return xml;
}

std::string AlbumXml(const AlbumRecord& a, const std::string& photosUrl, const std::string& videosUrl,
                     const std::vector<ItemRecord>* items) {
  const AlbumSettings& s = a.settings;
  std::string xml = "<album>";
  xml += Field("albumID", IntToString(a.id));
  xml += Field("name", s.name);
  xml += Field("desc", s.desc);
  xml += Field("create", a.createDate);
  xml += Field("expiration", "");
  xml += Field("autorID", IntToString(a.userId));
  xml += Field("size", IntToString(a.size));
  xml += Field("localPath", s.localPath);
  xml += Field("photoCount", IntToString(a.photoCount));
  xml += Field("videoCount", IntToString(a.videoCount));
  // The record's serverDir is written, not the one in its settings.
  xml += Field("serverDir", a.serverDir);
  xml += Field("maxSizeImage", IntToString(s.maxSizeImage));
  xml += Field("maxSizeThumb", IntToString(s.maxSizeThumb));
  xml += Field("albumVisible", Flag(s.visible));
  xml += Field("albumSecure", Flag(s.secure));
  xml += Field("albumSecureName", s.secureName);
  xml += Field("albumSecurePass", s.securePass);
  xml += Field("thumbName", s.thumbName);
  xml += Field("photosUrl", photosUrl);
  xml += Field("videosUrl", videosUrl);
  xml += Field("albumCategory", s.category);
  xml += Field("albumTags", s.tags);
  xml += Field("manualDateInterval", Flag(s.manualDates));
  xml += Field("startDateInterval", s.startDate);
  xml += Field("endDateInterval", s.endDate);
  xml += Field("publishOnFB", Flag(s.publishFb));
  xml += Field("defaultWatermark", Flag(s.defaultWatermark));
  xml += Field("createDate", a.createDate);
  xml += Field("updateDate", a.updateDate);
  xml += Field("uploading", IntToString(a.uploading));
  xml += Field("viewCount", IntToString(a.viewCount));
  // A null items pointer leaves out the "photos" list entirely, while an empty vector writes an
  // empty list.
  if (items != nullptr) {
    xml += "<photos>\n";
    for (const ItemRecord& item : *items) xml += ItemXml(item);
    xml += "</photos>";
  }
  xml += "</album>";
  return xml;
}

}  // namespace service
