// Handlers of the album operations: albums, items, uploaded files, the
// server inventory, category answers and the watermark patches.
#include <cctype>
#include <cstdlib>

#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "platform/AtomicFile.h"
#include "service/Api.h"
#include "service/Catalogue.h"
#include "service/SafeNames.h"
#include "service/ServiceLog.h"

namespace service {

namespace {

// Caps the account's used bytes at 2147483647 before sending them as usedSize.
std::string UsedSizeXml(ServiceContext& ctx, int64_t userId) {
  int64_t used = ctx.accounts->UsedSize(userId);
  return MakeTag("usedSize", IntToString(used > 0x7fffffff ? 0x7fffffff : used));
}

// Compares byte by byte, ignoring case. For example, "Trip" equals "TRIP", while names of
// different lengths never match.
bool SameFolderName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Parses the "albumSetting" field into settings and items. A parse failure becomes a kErrBadName
// answer carrying the parser's message.
bool ParseSetting(const ApiCall& call, AlbumSettings& settings, std::vector<ItemInput>& items, HttpReply* refusal) {
  std::string error;
  if (!ParseAlbumSetting(call.form.Get("albumSetting"), settings, items, &error)) {
    *refusal = HttpReply::Error(error, kErrBadName);
    return false;
  }
  return true;
}

// One serverFile element per entry that Storage::ListFiles returns, giving its name and size in
// bytes.
std::string ServerFiles(const std::string& folder) {
  std::string xml;
  for (const auto& [name, size] : Storage::ListFiles(folder))
    xml += "<serverFile>" + MakeTag("fileName", name) + MakeTag("fileSize", IntToString(size)) + "</serverFile>";
  return xml;
}

// The same error body as other refusals, but with HTTP status 404. Other error answers keep status
// 200.
HttpReply NotFoundPatch(const std::string& message) {
  HttpReply reply = HttpReply::Error(message, kErrNotFound);
  reply.status = 404;
  return reply;
}

}  // namespace

HttpReply CreateAlbum(ServiceContext& ctx, const ApiCall& call) {
  std::string serverDir = call.form.Get("serverDir");
  std::string reason;
  // The folder name is checked before the album settings are parsed or the store is read.
  if (!CheckNameComponent(serverDir, &reason)) return HttpReply::Error("Album folder refused. " + reason, kErrBadName);
  AlbumSettings settings;
  std::vector<ItemInput> items;
  HttpReply refusal;
  if (!ParseSetting(call, settings, items, &refusal)) return refusal;
  auto exists = [&] {
    return HttpReply::Error("An album with the folder \"" + serverDir + "\" already exists.", kErrExists);
  };
  // This check against the existing albums saves a failing Create call in the common case.
  if (ctx.albums->FindByDir(call.account->id, serverDir)) return exists();
  std::string error;
  int64_t id = ctx.albums->Create(call.account->id, serverDir, settings, items, &error);
  // A request for the same folder may have taken it since the check above.
  if (id == 0 && ctx.albums->FindByDir(call.account->id, serverDir)) return exists();
  // Falls back to a generic message when Create reported no text.
  if (id == 0) return HttpReply::Error(error.empty() ? "The album could not be created." : error, kErrStorage);
  LogInfo("CreateAlbum: album " + IntToString(id) + " (" + serverDir + ") of " + call.account->name);
  return HttpReply::Ok(IntToString(id));
}

HttpReply ExistAlbum(ServiceContext& ctx, const ApiCall& call) {
  std::string serverDir = call.form.Get("serverDir");
  std::string reason;
  if (!CheckNameComponent(serverDir, &reason)) return HttpReply::Error("Album folder refused. " + reason, kErrBadName);
  std::optional<AlbumRecord> album = ctx.albums->FindByDir(call.account->id, serverDir);
  // "0" means the account has no album in that folder. Any other value is the album's number.
  return HttpReply::Ok(IntToString(album ? album->id : 0));
}

HttpReply EmptyAlbum(ServiceContext& ctx, const ApiCall& call) {
  HttpReply refusal;
  std::optional<AlbumRecord> album = OwnAlbum(ctx, call, call.form.GetInt("albumID", 0), &refusal);
  if (!album) return refusal;
  AlbumSettings settings;
  std::vector<ItemInput> items;
  if (!ParseSetting(call, settings, items, &refusal)) return refusal;
  std::string error;
  // Replaces the album's contents with the parsed list and sets the uploading state to 1.
  if (!ctx.albums->Apply(*album, settings, items, 1, &error)) return HttpReply::Error(error, kErrStorage);
  return HttpReply::Ok(MakeTag("albumID", IntToString(album->id)) + UsedSizeXml(ctx, call.account->id));
}

HttpReply DeleteAlbum(ServiceContext& ctx, const ApiCall& call) {
  HttpReply refusal;
  std::optional<AlbumRecord> album = OwnAlbum(ctx, call, call.form.GetInt("albumID", 0), &refusal);
  if (!album) return refusal;
  // Upload records of the album are dropped before the album itself is deleted.
  ctx.uploads->RemoveForAlbum(album->id);
  if (!ctx.albums->Delete(*album)) return HttpReply::Error("The album could not be deleted.", kErrStorage);
  LogInfo("DeleteAlbum: album " + IntToString(album->id) + " of " + call.account->name);
  // The used size is read after the delete, so it already leaves out the removed album.
  return HttpReply::Ok(UsedSizeXml(ctx, call.account->id));
}

HttpReply GetAlbums(ServiceContext& ctx, const ApiCall& call) {
  // The answer is always the caller's whole list: the client reloads the list
  // with its current album's number and looks the album up in it, and that
  // number may still be one of an account used before in the same run.
  std::vector<AlbumRecord> albums = ctx.albums->List(call.account->id);
  // An account without albums gets this bare marker instead of an empty albums element.
  if (albums.empty()) return HttpReply::Ok("<NoAlbums>");
  std::string xml = "<albums>";
  for (const AlbumRecord& album : albums)
    xml += AlbumXml(album, ctx.PhotosUrl(call.account->name, album), ctx.VideosUrl(call.account->name, album), nullptr);
  xml += "</albums>";
  return HttpReply::Ok(xml);
}

HttpReply GetAlbumPhotos(ServiceContext& ctx, const ApiCall& call) {
  HttpReply refusal;
  std::optional<AlbumRecord> album = OwnAlbum(ctx, call, call.form.GetInt("albumID", 0), &refusal);
  if (!album) return refusal;
  std::vector<ItemRecord> items = ctx.albums->Items(album->id);
  return HttpReply::Ok(AlbumXml(*album, ctx.PhotosUrl(call.account->name, *album),
                                ctx.VideosUrl(call.account->name, *album), &items));
}

HttpReply SetAlbumUploading(ServiceContext& ctx, const ApiCall& call) {
  HttpReply refusal;
  std::optional<AlbumRecord> album = OwnAlbum(ctx, call, call.form.GetInt("albumID", 0), &refusal);
  if (!album) return refusal;
  // A missing or negative "uploading" is refused. The default -1 makes absence fail.
  long long uploading = call.form.GetInt("uploading", -1);
  if (uploading < 0) return HttpReply::Error("The field uploading must be a number.", kErrBadRequest);
  // Starts from the stored settings, so without a new list the settings stay as they are.
  AlbumSettings settings = album->settings;
  std::vector<ItemInput> items;
  bool withList = !call.form.Get("albumSetting").empty();
  if (withList && !ParseSetting(call, settings, items, &refusal)) return refusal;
  std::string error;
  if (withList) {
    if (!ctx.albums->Apply(*album, settings, items, static_cast<int>(uploading), &error))
      return HttpReply::Error(error, kErrStorage);
  } else {
    // With no new list, the stored items are turned back into inputs, so Apply keeps the album's
    // contents and only the uploading value changes.
    std::vector<ItemInput> current;
    for (const ItemRecord& item : ctx.albums->Items(album->id)) {
      ItemInput input;
      input.photoId = item.id;
      input.fileName = item.fileName;
      input.xml = item.xml;
      input.name = item.name;
      input.desc = item.desc;
      input.index = item.index;
      input.isPublic = item.isPublic;
      input.isVideo = item.isVideo;
      current.push_back(input);
    }
    if (!ctx.albums->Apply(*album, settings, current, static_cast<int>(uploading), &error))
      return HttpReply::Error(error, kErrStorage);
  }
  return HttpReply::Ok(MakeTag("albumID", IntToString(album->id)) + UsedSizeXml(ctx, call.account->id));
}

HttpReply GetUploadedFiles(ServiceContext& ctx, const ApiCall& call) {
  // The album is found by folder name, not by number, and only among the caller's own albums.
  std::string serverDir = call.form.Get("albumDirName");
  std::string reason;
  if (!CheckNameComponent(serverDir, &reason)) return HttpReply::Error("Album folder refused. " + reason, kErrBadName);
  std::optional<AlbumRecord> album = ctx.albums->FindByDir(call.account->id, serverDir);
  if (!album) return HttpReply::Error("There is no album in the folder \"" + serverDir + "\".", kErrNotFound);
  const int64_t user = album->userId;
  std::string v;
  // Lists what is on disk in four of the album's file folders, one tag per folder.
  v += MakeTag("imagesDir", ServerFiles(ctx.storage.KindFolder(user, album->id, "images")));
  v += MakeTag("hdimagesDir", ServerFiles(ctx.storage.KindFolder(user, album->id, "hdimages")));
  v += MakeTag("thumbDir", ServerFiles(ctx.storage.KindFolder(user, album->id, "thumb")));
  v += MakeTag("diffDir", ServerFiles(ctx.storage.KindFolder(user, album->id, "diff")));
  std::string videos;
  std::string videoFolder = ctx.storage.KindFolder(user, album->id, "video");
  // Videos are listed from the item records and not from the folder. Each entry carries the item
  // number and the item's fileName, while its size comes from the stored video file.
  for (const ItemRecord& item : ctx.albums->Items(album->id)) {
    if (item.videoFile.empty()) continue;
    int64_t size = Storage::FileLength(videoFolder + item.videoFile);
    // A negative length means the file is missing, so that item is left out.
    if (size < 0) continue;
    videos += "<serverFile>" + MakeTag("photoID", IntToString(item.id)) + MakeTag("fileName", item.fileName) +
              MakeTag("fileSize", IntToString(size)) + "</serverFile>";
  }
  v += MakeTag("videoDir", videos);
  return HttpReply::Ok(v);
}

HttpReply UploadFile(ServiceContext& ctx, const ApiCall& call) {
  std::string serverDir;
  std::string kind;
  std::string reason;
  // The "directory" field names both the album folder and the kind of file folder to write to.
  if (!SplitUploadDirectory(call.form.Get("directory"), &serverDir, &kind, &reason))
    return HttpReply::Error(reason, kErrBadName);
  long long albumId = call.form.GetInt("albumID", 0);
  std::optional<AlbumRecord> album;
  HttpReply refusal;
  // A positive album number must belong to the caller and name the same folder, ignoring case.
  // Without a number, the folder name alone selects the album.
  if (albumId > 0) {
    album = OwnAlbum(ctx, call, albumId, &refusal);
    if (!album) return refusal;
    if (!SameFolderName(album->serverDir, serverDir))
      return HttpReply::Error("The folder \"" + serverDir + "\" is not the folder of album " + IntToString(albumId) + ".",
                              kErrBadRequest);
  } else {
    album = ctx.albums->FindByDir(call.account->id, serverDir);
    if (!album) return HttpReply::Error("There is no album in the folder \"" + serverDir + "\".", kErrNotFound);
  }
  const FormField* file = call.form.Find("soubor");
  if (file == nullptr || !file->isFile) return HttpReply::Error("The request carries no file.", kErrBadRequest);
  if (!CheckNameComponent(file->filename, &reason)) return HttpReply::Error("File refused. " + reason, kErrBadName);
  std::string setting = call.form.Get("setting");
  ItemInput item;
  bool hasItem = !setting.empty();
  // The optional "setting" field describes the item. Its parse errors refuse the upload before
  // anything is written.
  if (hasItem && !ParseItemXml(setting, item, &reason)) return HttpReply::Error(reason, kErrBadName);

  std::string folder = ctx.storage.KindFolder(album->userId, album->id, kind);
  int64_t previous = Storage::FileLength(folder + file->filename);
  // The size of a file being replaced is taken off first. For example, with a 100 MB quota, 90 MB
  // used including a 5 MB file of the same name, and a 12 MB upload: 85 + 12 = 97, so it fits.
  int64_t used = ctx.accounts->UsedSize(call.account->id) - (previous > 0 ? previous : 0);
  if (used + static_cast<int64_t>(file->value.size()) > call.account->quota)
    return HttpReply::Error("The file does not fit into the account's storage.", kErrQuota);
  std::string error;
  if (!Storage::WriteReplacing(folder, file->filename, file->value,
                               ctx.storage.AlbumFolder(album->userId, album->id) + "tmp/", &error))
    return HttpReply::Error(error, kErrImageServer);
  // The item record is written only after the file is on disk, and only when a setting was sent.
  if (hasItem) ctx.albums->UpsertItem(album->id, item);
  ctx.albums->RefreshSize(*album);
  ctx.albums->Touch(album->id);
  // Reports the length now on disk, not the size the request carried.
  int64_t stored = Storage::FileLength(folder + file->filename);
  std::string v = MakeTag("fileSize", IntToString(stored)) +
                  MakeTag("uploadDelay", IntToString(ctx.knobs.Snapshot().uploadDelay));
  return HttpReply::Ok(v);
}

HttpReply SendAdditionalAlbumInfo(ServiceContext& ctx, const ApiCall& call) {
  HttpReply refusal;
  std::optional<AlbumRecord> album = OwnAlbum(ctx, call, call.form.GetInt("albumID", 0), &refusal);
  if (!album) return refusal;
  int categoryId = static_cast<int>(call.form.GetInt("categoryID", 0));
  // Checks run in this order: the category exists, it takes albums, the size limit, then the
  // answers themselves.
  CategoryCheck category = FindCategory(ctx.db, categoryId);
  if (!category.exists) return HttpReply::Error("There is no category " + IntToString(categoryId) + ".", kErrNotFound);
  if (category.readOnly)
    return HttpReply::Error("The category " + IntToString(categoryId) + " takes no new albums.", kErrDenied);
  std::string valueSet = call.form.Get("valueSet");
  if (valueSet.size() > 64 * 1024) return HttpReply::Error("The form answers are too long.", kErrBadRequest);
  std::string problem = CheckCategoryAnswers(category, categoryId, valueSet);
  if (!problem.empty()) return HttpReply::Error(problem, kErrBadRequest);
  if (!ctx.albums->SaveAdditionalInfo(album->id, categoryId, valueSet))
    return HttpReply::Error("The form answers could not be stored.", kErrStorage);
  return HttpReply::Ok("");
}

HttpReply GetWatermarkPatch(ServiceContext& ctx, const ApiCall& call) {
  int64_t albumId = 0;
  std::optional<ItemRecord> item = ctx.albums->FindItem(call.form.GetInt("photoID", 0), &albumId);
  std::optional<AlbumRecord> album = item ? ctx.albums->Get(albumId) : std::nullopt;
  // A missing item, a missing album and another account's item all get the same 404 answer.
  if (!item || !album || album->userId != call.account->id) return NotFoundPatch("There is no such item.");
  std::string data;
  // The patch is the file of the item's name in the album's "diff" folder, sent as JPEG bytes.
  if (!platform::ReadFile(ctx.storage.KindFolder(album->userId, album->id, "diff") + item->fileName, data))
    return NotFoundPatch("The item has no watermark patch on the service.");
  return HttpReply::Text(std::move(data), "image/jpeg");
}

HttpReply SetVideoThumbPos(ServiceContext& ctx, const ApiCall& call) {
  std::string position = call.form.Get("thumbPos");
  char* end = nullptr;
  double value = std::strtod(position.c_str(), &end);
  // The whole text must parse as a number of seconds, and it must not be negative. For example,
  // "12.5" passes, while "12s" (end points at 's'), "-1" and "" are refused.
  if (position.empty() || end == nullptr || *end != '\0' || value < 0)
    return HttpReply::Error("The still-frame position \"" + position + "\" is not a number of seconds.",
                            kErrBadRequest);
  int64_t albumId = 0;
  std::optional<ItemRecord> item = ctx.albums->FindItem(call.form.GetInt("photoID", 0), &albumId);
  std::optional<AlbumRecord> album = item ? ctx.albums->Get(albumId) : std::nullopt;
  if (!item || !album) return HttpReply::Error("There is no such item.", kErrNotFound);
  // Unlike GetWatermarkPatch, another account's item gets kErrDenied here, not a not-found answer.
  if (album->userId != call.account->id) return HttpReply::Error("The item belongs to another account.", kErrDenied);
  // The text as sent is stored, not the parsed value.
  if (!ctx.albums->SetThumbPos(item->id, position))
    return HttpReply::Error("The position could not be stored.", kErrStorage);
  return HttpReply::Ok("");
}

HttpReply GetMissingVideos(ServiceContext& ctx, const ApiCall& call) {
  HttpReply refusal;
  std::optional<AlbumRecord> album = OwnAlbum(ctx, call, call.form.GetInt("albumID", 0), &refusal);
  if (!album) return refusal;
  std::string folder = ctx.storage.KindFolder(album->userId, album->id, "video");
  std::string list;
  for (const ItemRecord& item : ctx.albums->Items(album->id)) {
    // Only public video items are checked. Hidden videos are never reported as missing.
    if (!item.isVideo || !item.isPublic) continue;
    // An item counts as present only when it records a video file and that file is longer than
    // zero bytes. A missing file or an empty file both put it on the list.
    if (!item.videoFile.empty() && Storage::FileLength(folder + item.videoFile) > 0) continue;
    list += "<video>" + MakeTag("photoID", IntToString(item.id)) + MakeTag("fileName", item.fileName) + "</video>";
  }
  return HttpReply::Ok(MakeTag("missingVideos", list));
}

}  // namespace service
