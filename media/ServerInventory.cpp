/*
 * Parses the GetUploadedFiles payload with the tag helpers. ReadFiles makes one pass per kind of
 * named file, and a separate loop reads the videos, which are keyed by photo ID.
 */
#include "media/ServerInventory.h"

#include "app/XmlTags.h"

namespace {

void ReadFiles(std::string_view value, std::string_view list, std::map<std::string, long long>& out) {
  for (const std::string& file : GetTagList(GetTag(value, list), "serverFile")) {
    std::string name = GetTag(file, "fileName");
    // Entries without a file name are dropped, and emplace keeps the first size when a name
    // repeats.
    if (!name.empty()) out.emplace(name, GetTagInt64(file, "fileSize"));
  }
}

}  // namespace

ServerInventory ServerInventory::Parse(std::string_view value) {
  ServerInventory inventory;
  ReadFiles(value, "imagesDir", inventory.images);
  ReadFiles(value, "hdimagesDir", inventory.hdimages);
  ReadFiles(value, "thumbDir", inventory.thumbs);
  ReadFiles(value, "diffDir", inventory.diffs);
  for (const std::string& file : GetTagList(GetTag(value, "videoDir"), "serverFile")) {
    int photoId = GetTagInt(file, "photoID");
    // Only positive photo IDs are kept, and a repeated ID keeps its first size.
    if (photoId > 0) inventory.videos.emplace(photoId, GetTagInt64(file, "fileSize"));
  }
  return inventory;
}

long long ServerInventory::SizeOf(const std::map<std::string, long long>& kind, const std::string& fileName) {
  auto found = kind.find(fileName);
  return found == kind.end() ? 0 : found->second;
}
