// Files served as they are: the language files of the client folder, the
// update folder (files.dat, photovideoparams.xml, archives and their
// signatures), partner logos and banners (drawn on first request).
#include "app/Files.h"
#include "app/TextFormat.h"
#include "platform/AtomicFile.h"
#include "service/Catalogue.h"
#include "service/SafeNames.h"
#include "service/SampleImages.h"
#include "service/ServiceLog.h"
#include "service/WebPages.h"

namespace service {

namespace {

// Up to date for the program itself and nothing else offered: the client
// reads an empty "files" element as a broken description, so one entry is
// always listed.
const char* const kDefaultFilesDat =
    "<files>\n"
    "  <file>\n"
    "    <version>267</version>\n"
    "    <name>zorvo.ver</name>\n"
    "    <quietUpdate>false</quietUpdate>\n"
    "    <nameZip>zorvo-267.zip</nameZip>\n"
    "    <sizeZip>0</sizeZip>\n"
    "    <autoExtract>false</autoExtract>\n"
    "  </file>\n"
    "</files>\n";

// Written into each update folder by EnsureUpdateFolders when that folder has no
// photovideoparams.xml.
const char* const kDefaultMediaParameters =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<photoVideoParams>\n"
    "  <PhotoResolution>1200</PhotoResolution>\n"
    "  <PhotoResolutionVip>1400</PhotoResolutionVip>\n"
    "  <SizeThumb>100</SizeThumb>\n"
    "  <ThumbQuality>85</ThumbQuality>\n"
    "  <PhotoQuality>85</PhotoQuality>\n"
    "  <PhotoQualityVip>85</PhotoQualityVip>\n"
    "  <VideoQuality>25</VideoQuality>\n"
    "  <VideoQualityVip>20</VideoQualityVip>\n"
    "  <VideoResolution>640</VideoResolution>\n"
    "  <VideoResolutionVip>640</VideoResolutionVip>\n"
    "  <VideoMaxArea>307200</VideoMaxArea>\n"
    "  <VideoBitrate>560</VideoBitrate>\n"
    "  <VideoBitrateVip>650</VideoBitrateVip>\n"
    "</photoVideoParams>\n";

// An empty tail always matches.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A picture drawn once into the data folder and served from there after.
std::optional<HttpReply> DrawnPicture(ServiceContext& ctx, const std::string& name, int width, int height, int pattern) {
  // Pictures live in <dataDir>web/, so dataDir must end with a separator.
  std::string folder = ctx.options.dataDir + "web/";
  std::string path = folder + name;
  // The lock is held across the check, the drawing and the rename, so two requests for the same
  // missing picture never draw into the same temporary file.
  std::lock_guard<std::mutex> lock(ctx.picturesMutex);
  if (Storage::FileLength(path) < 0) {
    Storage::MakeFolder(folder);
    // Drawing into a temporary name in the same folder and renaming it means a reader sees either
    // no picture or a complete one.
    std::string temp = folder + "drawing-" + name;
    std::string error;
    if (!MakeSampleJpeg(temp, width, height, pattern, &error) || ::rename(temp.c_str(), path.c_str()) != 0) {
      // Shows the drawing error when there is one, otherwise a generic message; the visitor gets
      // the not-found page.
      LogWarning(error.empty() ? "Cannot draw " + name : error);
      return NotFoundPage(ctx.WebBase());
    }
  }
  return HttpReply::File(path, "image/jpeg");
}

}  // namespace

// Default files are written only where none exist, so existing ones are never overwritten; the
// first failure stops the loop and returns the error.
bool EnsureUpdateFolders(const ServiceContext& ctx, std::string* error) {
  for (const char* sub : {"update/", "update_test/"}) {
    std::string folder = ctx.options.updateDir + sub;
    if (!Storage::MakeFolder(folder)) {
      if (error != nullptr) *error = "Cannot create the update folder " + folder;
      return false;
    }
    if (Storage::FileLength(folder + "files.dat") < 0 &&
        !platform::WriteFileAtomically(folder + "files.dat", folder + "files.dat.tmp", kDefaultFilesDat, 0644, error))
      return false;
    if (Storage::FileLength(folder + "photovideoparams.xml") < 0 &&
        !platform::WriteFileAtomically(folder + "photovideoparams.xml", folder + "photovideoparams.xml.tmp",
                                       kDefaultMediaParameters, 0644, error))
      return false;
  }
  return true;
}

// nullopt means the path is not one of these prefixes, so the caller can try other handlers; a
// path under a known prefix always gets a reply, either the file or the not-found page.
std::optional<HttpReply> HandleStaticFile(ServiceContext& ctx, const WebRequest& req) {
  const std::string& p = req.path;
  auto fileBelow = [&](const std::string& prefix, const std::string& folder) -> std::optional<HttpReply> {
    if (p.rfind(prefix, 0) != 0) return std::nullopt;
    std::string name = p.substr(prefix.size());
    // The rest of the path must pass CheckNameComponent and name an existing regular file.
    if (!CheckNameComponent(name, nullptr) || Storage::FileLength(folder + name) < 0)
      return NotFoundPage(ctx.WebBase());
    return HttpReply::File(folder + name, ContentTypeFor(name));
  };
  if (p.rfind("/client14/lang/", 0) == 0) {
    // Only .lng files are served from the language folder.
    if (!EndsWith(p, ".lng")) return NotFoundPage(ctx.WebBase());
    return fileBelow("/client14/lang/", ctx.options.langDir);
  }
  if (auto reply = fileBelow("/stahnout/update/", ctx.options.updateDir + "update/")) return reply;
  if (auto reply = fileBelow("/stahnout/update_test/", ctx.options.updateDir + "update_test/")) return reply;
  if (p.rfind("/partners/logos/", 0) == 0 && EndsWith(p, ".jpg")) {
    long long id = 0;
    // 16 is the length of "/partners/logos/" and 4 that of ".jpg", so "/partners/logos/12.jpg"
    // gives "12".
    std::string number = p.substr(16, p.size() - 16 - 4);
    // The id must be a strict positive integer naming an existing partner.
    if (!ParseStrictInt(number, &id) || id < 1 || PartnerName(ctx.db, static_cast<int>(id)).empty())
      return NotFoundPage(ctx.WebBase());
    return DrawnPicture(ctx, "logo-" + IntToString(id) + ".jpg", 96, 32, static_cast<int>(id));
  }
  if (p.rfind("/banners/", 0) == 0 && EndsWith(p, ".jpg")) {
    long long id = 0;
    // 9 is the length of "/banners/". Banner ids run from 1 to kBannerCount, and the pattern
    // passed is the id plus 2.
    std::string number = p.substr(9, p.size() - 9 - 4);
    if (!ParseStrictInt(number, &id) || id < 1 || id > kBannerCount) return NotFoundPage(ctx.WebBase());
    return DrawnPicture(ctx, "banner-" + IntToString(id) + ".jpg", 234, 60, static_cast<int>(id) + 2);
  }
  return std::nullopt;
}

}  // namespace service
