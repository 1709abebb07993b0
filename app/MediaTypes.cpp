/*
 * Builds semicolon-separated wildcard lists of photo and video extensions and tests file
 * extensions against them. IsSupportedMediaFile cuts the extension from a path and asks IsOfKind,
 * which lowers it and scans the lower-case filter from GetFilter one entry at a time.
 */
#include "app/MediaTypes.h"

#include <cctype>

namespace {

constexpr std::string_view kPhotoFilter =
    "*.jpg;*.tif;*.tiff;*.3fr;*.arw;*.bay;*.bmq;*.cap;*.cine;*.cr2;*.crw;*.cs1;*.dc2;*.dcr;*.dng;"
    "*.drf;*.dsc;*.erf;*.fff;*.hdr;*.ia;*.iiq;*.k25;*.kc2;*.kdc;*.mdc;*.mef;*.mos;*.mrw;*.nef;"
    "*.nrw;*.orf;*.pef;*.ptx;*.pxn;*.qtk;*.raf;*.raw;*.rdc;*.rw2;*.rwz;*.sr2;*.srf;*.sti;*.x3f";
constexpr std::string_view kVideoFilter =
    "*.avi;*.mov;*.mp4;*.wmv;*.3gp;*.m4v;*.mpg;*.mpeg;*.mod;*.divx;*.mts";

// Works byte by byte; the unsigned char cast keeps bytes above 127 in the range std::tolower
// accepts.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string GetFilter(bool upperCaseToo, int kinds) {
  std::string filter;
  if (kinds & kMediaPhotos) filter = kPhotoFilter;
  if (kinds & kMediaVideos) {
    if (!filter.empty()) filter += ";";
    filter += kVideoFilter;
  }
  // With neither kind bit set the filter stays empty and gets no upper-case copy.
  if (upperCaseToo && !filter.empty()) {
    std::string upper = filter;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    filter += ";" + upper;
  }
  return filter;
}

bool IsOfKind(std::string_view extension, int kinds) {
  std::string ext = AsciiLower(extension);
  if (ext.empty()) return false;
  std::string filter = GetFilter(false, kinds);
  std::string_view rest = filter;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view entry = rest.substr(0, semi);
    size_t at = entry.find(ext);
    // at > 0 puts the match after the entry's leading '*': ".jpg" is found in "*.jpg" at position
    // 1.
    if (at != std::string_view::npos && at > 0) return true;
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
  }
  return false;
}

bool IsSupportedMediaFile(std::string_view path, bool allowVideo, bool* isVideo) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot);
  if (IsOfKind(ext, kMediaPhotos)) return true;
  if (allowVideo && IsOfKind(ext, kMediaVideos)) {
    // isVideo is only ever set to true here, so a photo leaves it as the caller set it.
    if (isVideo != nullptr) *isVideo = true;
    return true;
  }
  return false;
}
