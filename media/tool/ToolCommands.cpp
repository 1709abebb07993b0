/*
 * Implements zorvo-tool's three commands, each printing the XML the program would build for a
 * photo or video file, a probed video, or a new album made from a folder. RunZorvoTool checks the
 * argument count and dispatches on the command word. Each command first checks its path with
 * CheckFile or a folder check, then builds the item, video or album and writes its XML to out.
 * Video input is probed through CZorvoVideo::Probe after checking that the tool is installed, and
 * prepared sizes are filled by FillPreparedSize once EXIF has been read. Every failure writes one
 * message to err and returns 1.
 */
#include "media/tool/ToolCommands.h"

#include <filesystem>

#include "app/Files.h"
#include "app/MediaTypes.h"
#include "app/TextConvert.h"
#include "media/Album.h"
#include "media/AlbumItem.h"
#include "media/ImageLibrary.h"
#include "media/MediaParameters.h"
#include "media/ZorvoVideo.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: zorvo-tool item FILE     the item XML the program sends for a photo or video\n"
    "       zorvo-tool video FILE    the video XML of a probed video\n"
    "       zorvo-tool album FOLDER  the album setting XML of a new album made from a folder\n";

// An absolute path for a file that must exist; false (with a message) when
// it does not or is not a regular file.
bool CheckFile(const std::string& arg, std::string& path, std::ostream& err) {
  std::error_code ec;
  fs::path p = fs::absolute(arg, ec);
  if (ec || !fs::exists(p, ec)) {
    err << "zorvo-tool: " << arg << ": no such file\n";
    return false;
  }
  if (fs::is_directory(p, ec)) {
    err << "zorvo-tool: " << arg << ": is a folder, not a file\n";
    return false;
  }
  if (!fs::is_regular_file(p, ec)) {
    err << "zorvo-tool: " << arg << ": not a regular file\n";
    return false;
  }
  // lexically_normal only tidies the text by dropping "." and ".." parts, so symbolic links are
  // kept as given.
  path = p.lexically_normal().string();
  return true;
}

bool ProbeVideo(const std::string& path, CZorvoVideo& video, std::ostream& err) {
  // Checked first so a missing tool gets its own message instead of the general "does not
  // recognise a video" one.
  if (FindProgram("ffmpeg").empty()) {
    err << "zorvo-tool: the video tool ffmpeg is not installed\n";
    return false;
  }
  if (!video.Probe(path)) {
    err << "zorvo-tool: " << path << ": the video tool does not recognise a video in this file\n";
    return false;
  }
  return true;
}

// The sizes the prepared photo or still will have, as the editing screen
// fills them in: the picture fitted to the resolution, upright.
void FillPreparedSize(AlbumItem& item, int photoResolution) {
  if (item.isVideo) {
    // A video's still size comes from the conversion target (ResizeVideo with the video resolution
    // and area limits), not from photoResolution.
    PixelSize still = ResizeVideo(item.video.widthSrc, item.video.heightSrc, MediaParameters().VideoResolution(),
                                  item.video.par, MediaParameters().VideoMaxArea());
    item.width = still.width;
    item.height = still.height;
    return;
  }
  int width = 0, height = 0;
  if (!ReadImageSize(item.path, item.imageType, width, height)) return;
  // EXIF orientations 5 to 8 turn the picture by 90 degrees, so width and height swap: a 4000x3000
  // image with orientation 6 is fitted as 3000x4000.
  if (item.exif.orientation >= 5) std::swap(width, height);
  PixelSize fitted = FitLongSide(width, height, photoResolution, false);
  item.width = fitted.width;
  item.height = fitted.height;
}

int ItemCommand(const std::string& arg, std::ostream& out, std::ostream& err) {
  std::string path;
  if (!CheckFile(arg, path, err)) return 1;
  std::string name = FileNameOf(path);
  bool isVideo = false;
  if (!IsSupportedMediaFile(name, true, &isVideo)) {
    err << "zorvo-tool: " << arg << ": not a photo or video type the program takes (by its extension)\n";
    return 1;
  }
  std::unique_ptr<AlbumItem> item;
  if (isVideo) {
    CZorvoVideo video;
    if (!ProbeVideo(path, video, err)) return 1;
    item = std::make_unique<AlbumItem>(kImageTypeUnknown);
    item->isVideo = true;
    item->video = video;
  } else {
    int type = DetectImageType(path);
    int width = 0, height = 0;
    if (!IsPhotoImageType(type)) {
      err << "zorvo-tool: " << arg << ": not a JPEG, TIFF or camera RAW photo\n";
      return 1;
    }
    if (!ReadImageSize(path, type, width, height)) {
      err << "zorvo-tool: " << arg << ": the photo cannot be read (damaged or truncated)\n";
      return 1;
    }
    item = std::make_unique<AlbumItem>(type);
  }
  item->path = path;
  // The name is the sanitised source name with its extension changed to .jpg, for videos as well
  // as photos.
  item->fileName = ChangeExtension(SanitizeFileName(name), ".jpg");
  item->index = 1;
  item->isPublic = true;
  item->fileSizeOriginal = FileSize(path);
  if (!isVideo) {
    ExifValueOptions options;
    options.photoResolution = MediaParameters().PhotoResolution();
    item->ReadExif(options);
  }
  // Runs after ReadExif because FillPreparedSize reads the EXIF orientation.
  FillPreparedSize(*item, MediaParameters().PhotoResolution());
  out << item->ToXml();
  return 0;
}

int VideoCommand(const std::string& arg, std::ostream& out, std::ostream& err) {
  std::string path;
  if (!CheckFile(arg, path, err)) return 1;
  CZorvoVideo video;
  if (!ProbeVideo(path, video, err)) return 1;
  out << video.ToXml();
  return 0;
}

int AlbumCommand(const std::string& arg, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  fs::path folder = fs::absolute(arg, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    err << "zorvo-tool: " << arg << ": no such folder\n";
    return 1;
  }
  std::string path = folder.lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  // A new album as the editing screen makes it from a folder, with the
  // metadata of its photos read and the title item chosen as the upload
  // does before it creates the album on the server.
  Album album;
  album.localPath = path;
  if (!album.ScanFolder(path)) {
    err << "zorvo-tool: " << arg << ": no photos or videos the program takes in this folder\n";
    return 1;
  }
  album.name = FileNameOf(path);
  album.albumID = -1;
  album.DeriveServerDir();
  ExifValueOptions options;
  // Photos are fitted to the album's own target size here, whereas the item command uses the
  // global photo resolution.
  options.photoResolution = album.targetMaxSizeImage;
  for (const auto& item : album.items) {
    item->fileSizeOriginal = FileSize(item->path);
    if (!item->isVideo) item->ReadExif(options);
    FillPreparedSize(*item, album.targetMaxSizeImage);
    // The first public item in scan order becomes the title item, and later items never replace
    // it.
    if (album.thumbName.empty() && item->isPublic) album.thumbName = item->fileName;
  }
  // Called only after the loop, once every photo's EXIF has been read.
  album.UpdateDateInterval(true);
  out << album.BuildSettingXml(false) << "\n";
  return 0;
}

}  // namespace

int RunZorvoTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // args excludes the program name, so it must hold exactly the command word and one path;
  // anything else is usage error 2.
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  if (command == "item") return ItemCommand(args[1], out, err);
  if (command == "video") return VideoCommand(args[1], out, err);
  if (command == "album") return AlbumCommand(args[1], out, err);
  err << "zorvo-tool: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}
