#pragma once
// What the server holds of an album: the files of each kind folder with
// their sizes (the GetUploadedFiles answer).
#include <map>
#include <string>
#include <string_view>

struct ServerInventory {
  std::map<std::string, long long> images;    // "imagesDir": file name -> bytes
  std::map<std::string, long long> hdimages;  // "hdimagesDir"
  std::map<std::string, long long> thumbs;    // "thumbDir"
  std::map<std::string, long long> diffs;     // "diffDir"
  std::map<int, long long> videos;            // "videoDir": photoID -> bytes

  // Reads the answer's payload; a missing list leaves its map empty.
  static ServerInventory Parse(std::string_view value);
  // The size of a file in a kind map, 0 when the server has no such file.
  static long long SizeOf(const std::map<std::string, long long>& kind, const std::string& fileName);
};
