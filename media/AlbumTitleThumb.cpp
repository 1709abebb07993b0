// The album's title thumbnail for the albums screen.
#include <unistd.h>

#include "app/Trace.h"
#include "media/Album.h"
#include "media/ImageLibrary.h"
#include "server/HttpConnect.h"

bool Album::LoadTitleThumb(CHttpConnect& connection, bool large, const std::string& downloadFolder) {
  if (thumbName.empty()) return false;
  EnsureImageLibrary();
  // Without photosUrl the web address is used; an empty web address leaves base as "/", and then
  // nothing is downloaded.
  std::string base = photosUrl.empty() ? WebAddress() + "/" : photosUrl;
  if (base == "/") return false;
  if (base.back() != '/') base += '/';
  std::string url = base + (large ? "images/" : "thumb/") + thumbName;
  // The name carries the album id and size, so a small and a large download of one album never
  // write the same file.
  std::string target = downloadFolder + (large ? "title_large_" : "title_") + std::to_string(albumID) + ".jpg";
  CommandResult result = connection.DownloadFile(url, target, nullptr, "");
  fipImage& image = large ? titleThumbLarge : titleThumb;
  bool loaded = result.Succeeded() && image.load(target.c_str());
  ::unlink(target.c_str());
  if (!loaded) {
    TraceText(kTraceWarning, "Title thumbnail " + url + " not loaded: " + result.errorText);
    return false;
  }
  // The state becomes 2 only after a successful load.
  titleThumbState = 2;
  return true;
}
