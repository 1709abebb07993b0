// Opening an album that exists on the server.
#include <algorithm>
#include <filesystem>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "media/Album.h"
#include "media/AlbumPrompts.h"
#include "media/AlbumServer.h"
#include "media/MediaParameters.h"

namespace {

using BoxKind = AlbumPrompts::BoxKind;

// Up to three attempts; unavailable is set when an attempt said that the
// image server is down (error code 1).
bool LoadPhotos(AlbumServer& server, int albumId, CommandResult& answer, bool& unavailable) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    answer = server.GetAlbumPhotos(albumId);
    if (answer.Succeeded()) return true;
    if (answer.errorCode == "1") unavailable = true;
    WriteTrace(kTraceWarning, static_cast<int>(answer.errorText.size()), "GetAlbumPhotos %d, attempt %d: %s\n",
               albumId, attempt + 1, answer.errorText.c_str());
  }
  return false;
}

}  // namespace

void Album::ApplyInventory(const ServerInventory& inventory) {
  serverInventory = inventory;
  for (const auto& item : items) {
    CAutoLock hold(item->lock);
    item->imageSize = ServerInventory::SizeOf(inventory.images, item->fileName);
    item->hdSize = ServerInventory::SizeOf(inventory.hdimages, item->fileName);
    item->thumbSize = ServerInventory::SizeOf(inventory.thumbs, item->fileName);
    item->diffSize = ServerInventory::SizeOf(inventory.diffs, item->fileName);
    if (item->photoID > 0) {
      auto video = inventory.videos.find(item->photoID);
      item->videoSize = video == inventory.videos.end() ? 0 : video->second;
    }
  }
}

int Album::Open(AlbumPrompts& prompts, AlbumServer& server, const std::string& workSubfolder, Album* secondCopy) {
  // 1-2. The server's list, retried on the user's request.
  CommandResult answer;
  for (;;) {
    bool unavailable = false;
    prompts.ShowWait(BoxKind::Info, LocalizeText("msgLoading"));
    bool loaded = LoadPhotos(server, albumID, answer, unavailable);
    prompts.HideWait();
    if (loaded) break;
    if (unavailable) {
      prompts.ShowMessage(BoxKind::Warning, LocalizeText("msgImgServerUnavail"));
      return 0;
    }
    if (!prompts.AskYesNo(BoxKind::Error, LocalizeText("msgLoadingErrorRetry"))) return 0;
  }

  // 3. Items from the answer, with the local folder when it is there.
  SetPhotosXml(answer.value);
  if (secondCopy != nullptr) secondCopy->SetPhotosXml(answer.value);
  workPath = GetWorkDir() + workSubfolder + "/";
  std::error_code ec;
  if (!localPath.empty() && std::filesystem::is_directory(localPath, ec))
    MergeWithFolder(localPath);
  else
    LoadItemsFromXml();

  // 4. Items that are neither in the album nor on the disk are of no use.
  modified = false;
  if (folderMoved) {
    modified = true;
    folderMoved = 0;
  }
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const auto& item) { return !item->isPublic && !item->localFilePresent; }),
              items.end());
  int position = 1;
  for (const auto& item : items) item->index = position++;

  // 5. Items whose prepared files the server lacks are damaged.
  int damaged = 0, damagedPresent = 0;
  StringList damagedNames;
  auto markDamaged = [&](AlbumItem& item) {
    item.reupload = true;
    modified = true;
    // An item missing both its files and its video is still one item.
    if (ListContains(damagedNames, item.fileName)) return;
    damagedNames.push_back(item.fileName);
    ++damaged;
    if (item.localFilePresent) ++damagedPresent;
  };
  CommandResult files = server.GetUploadedFiles(serverDir);
  if (files.Succeeded()) {
    ApplyInventory(ServerInventory::Parse(files.value));
    for (const auto& item : items) {
      if (item->isPublic &&
          (item->imageSize < 1 || (item->isHdPhoto && item->hdSize < 1) || item->thumbSize < 1))
        markDamaged(*item);
    }
  } else {
    TraceText(kTraceWarning, "GetUploadedFiles: " + files.errorText);
  }

  // 6. Videos the server did not receive in full.
  CommandResult missing = server.GetMissingVideos(albumID);
  if (missing.Succeeded()) {
    for (const std::string& video : GetTagList(GetTag(missing.value, "missingVideos"), "video")) {
      AlbumItem* item = FindItemByFileName(GetTag(video, "fileName"));
      if (item == nullptr || !item->isPublic) continue;
      item->video.resend = true;
      markDamaged(*item);
      if (item->localFilePresent) item->video.Probe(item->path);
    }
  } else {
    TraceText(kTraceWarning, "GetMissingVideos: " + missing.errorText);
  }

  // 7. Files the user asked to add while the album was closed.
  if (!pendingFiles.empty()) AddFiles(&prompts);
  int result = 1;

  // 8. Sources changed since they were sent.
  for (const auto& item : items)
    if (item->CheckSourceChanged()) modified = true;

  // 9. What to do with the damaged items.
  if (damaged > 0) {
    std::string text = LocalizeText("msgCorruptedAlbum1") + " " + IntToString(damaged) +
                       LocalizeText("msgCorruptedAlbum2");
    std::string option2 = damagedPresent == damaged ? LocalizeText("msgCorruptedOption2") : std::string();
    int answerIndex = prompts.AskThreeWay(BoxKind::Warning, text, LocalizeText("msgCorruptedOption1"), option2,
                                          LocalizeText("msgCorruptedOption3"));
    if (answerIndex == 0) {
      for (const std::string& fileName : damagedNames) {
        if (AlbumItem* item = FindItemByFileName(fileName)) item->isPublic = false;
        if (secondCopy != nullptr)
          if (AlbumItem* copy = secondCopy->FindItemByFileName(fileName)) copy->isPublic = false;
      }
      modified = true;
      result = 2;
    } else if (answerIndex == 1 && !option2.empty()) {
      result = 2;
    }
  }

  // 10. The resolution follows what the album already holds.
  int longest = 700;
  for (const auto& item : items)
    if (item->isPublic) longest = std::max({longest, item->width, item->height});
  if (longest == 700) {
    maxSizeImage = 700;
  } else if (longest <= 1200) {
    maxSizeImage = 1200;
  } else if (longest <= 1400) {
    maxSizeImage = 1400;
  } else {
    maxSizeImage = std::max(MediaParameters().PhotoResolution(), 1400);
  }
  targetMaxSizeImage = maxSizeImage;
  return result;
}
