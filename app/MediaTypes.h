#pragma once
// Which files the program takes as photos and videos, by extension.
#include <string>
#include <string_view>

enum MediaKind { kMediaPhotos = 1, kMediaVideos = 2 };

// The file-dialog filter for kinds ("*.jpg;*.tif;..."), optionally followed by
// an upper-case copy.
std::string GetFilter(bool upperCaseToo, int kinds);
// True when the extension (with its dot) appears inside an entry of the filter
// after the entry's first character; so ".ti" matches "*.tiff".
bool IsOfKind(std::string_view extension, int kinds);
// The extension is taken from the file name's last "."; a name that starts with
// its only "." has none.
bool IsSupportedMediaFile(std::string_view path, bool allowVideo, bool* isVideo = nullptr);
