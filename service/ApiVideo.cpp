// Handlers of the video block protocol and of unknown-video acceptance.
#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "service/Api.h"
#include "service/SafeNames.h"
#include "service/ServiceLog.h"

namespace service {

namespace {

// The client starts from 1000 ms and two senders; the service says the same
// unless a test asks for other values.
std::string Hints(ServiceContext& ctx) {
  // A knob value of 0 or less means unset. For example, optimumRequestTime 0 with
  // optimalNumThreads 4 gives hints of 1000 and 4.
  KnobValues knobs = ctx.knobs.Snapshot();
  int requestTime = knobs.optimumRequestTime > 0 ? knobs.optimumRequestTime : 1000;
  int threads = knobs.optimalNumThreads > 0 ? knobs.optimalNumThreads : 2;
  return MakeTag("optimumRequestTime", IntToString(requestTime)) + MakeTag("optimalNumThreads", IntToString(threads));
}

// Any operation name containing "Unk" counts, so BeginUnkVideoUpload, NextUnkVideoUpload and
// EndUnkVideoUpload take the unknown-video path of the shared handlers.
bool IsUnknownVariant(const std::string& operation) { return operation.find("Unk") != std::string::npos; }

HttpReply Refusal(const UploadOutcome& outcome) { return HttpReply::Error(outcome.error, outcome.code); }

// The quota the account has left, which is negative when usage already exceeds the quota.
int64_t Allowance(ServiceContext& ctx, const Account& account) {
  return account.quota - ctx.accounts->UsedSize(account.id);
}

}  // namespace

HttpReply BeginVideoUpload(ServiceContext& ctx, const ApiCall& call) {
  bool unknown = IsUnknownVariant(call.operation);
  std::string fileName = call.form.Get("fileName");
  std::string reason;
  if (!CheckNameComponent(fileName, &reason)) return HttpReply::Error("Video file name refused. " + reason, kErrBadName);
  int64_t albumId = 0;
  // Unknown videos belong to no album, so their directory is neither read nor checked and albumId
  // stays 0.
  if (!unknown) {
    std::string serverDir = call.form.Get("directory");
    if (!CheckNameComponent(serverDir, &reason)) return HttpReply::Error("Album folder refused. " + reason, kErrBadName);
    std::optional<AlbumRecord> album = ctx.albums->FindByDir(call.account->id, serverDir);
    if (!album) return HttpReply::Error("There is no album in the folder \"" + serverDir + "\".", kErrNotFound);
    albumId = album->id;
  }
  int64_t uploadId = 0;
  std::vector<BlockInfo> held;
  // held receives the blocks the upload store already has for this upload, and these are reported
  // back along with the new uploadID.
  UploadOutcome outcome = ctx.uploads->Begin(call.account->id, albumId, fileName, unknown, &uploadId, &held);
  if (!outcome.ok) return Refusal(outcome);
  LogInfo(call.operation + ": upload " + IntToString(uploadId) + " of " + fileName + ", " +
          IntToString(static_cast<long long>(held.size())) + " blocks held");
  return HttpReply::Ok(MakeTag("uploadID", IntToString(uploadId)) + BlockListXml(held) + Hints(ctx));
}

HttpReply NextVideoUpload(ServiceContext& ctx, const ApiCall& call) {
  // A missing or non-numeric uploadID becomes 0. The remaining allowance is worked out afresh on
  // each call and handed to the upload store together with the block list.
  long long uploadId = call.form.GetInt("uploadID", 0);
  std::vector<BlockInfo> stored;
  UploadOutcome outcome = ctx.uploads->Next(call.account->id, uploadId, IsUnknownVariant(call.operation),
                                            call.form.Get("blocks"), call.form, Allowance(ctx, *call.account), &stored);
  if (!outcome.ok) return Refusal(outcome);
  return HttpReply::Ok(BlockListXml(stored) + Hints(ctx));
}

HttpReply EndVideoUpload(ServiceContext& ctx, const ApiCall& call) {
  bool unknown = IsUnknownVariant(call.operation);
  long long uploadId = call.form.GetInt("uploadID", 0);
  std::vector<BlockInfo> joined;
  UploadRecord record;
  std::string finalName;
  int64_t size = 0;
  UploadOutcome outcome =
      ctx.uploads->End(call.account->id, uploadId, unknown, call.form.Get("blocks"), &joined, &record, &finalName, &size);
  if (!outcome.ok) return Refusal(outcome);
  std::string v = BlockListXml(joined) + MakeTag("fileSize", IntToString(size));
  // Only known videos are recorded in an album and get a photoID. For unknown ones, the answer
  // holds just the joined blocks and the file size.
  if (!unknown) {
    std::optional<AlbumRecord> album = ctx.albums->Get(record.albumId);
    if (!album) return HttpReply::Error("The album of the video no longer exists.", kErrNotFound);
    std::string setting = call.form.Get("videoSetting");
    bool wrapped = false;
    // videoSetting may arrive wrapped in a video element or as bare content. When no wrapper is
    // found, the whole field is used.
    std::string video = GetTag(setting, "video", &wrapped);
    if (!wrapped) video = setting;
    int64_t itemId = 0;
    if (!ctx.albums->SetVideo(album->id, record.fileName, video, finalName, &itemId))
      return HttpReply::Error("The video could not be recorded.", kErrStorage);
    ctx.albums->RefreshSize(*album);
    ctx.albums->Touch(album->id);
    v += MakeTag("photoID", IntToString(itemId));
  }
  LogInfo(call.operation + ": upload " + IntToString(uploadId) + " closed, " + IntToString(size) + " bytes");
  return HttpReply::Ok(v);
}

HttpReply CancelVideoUpload(ServiceContext& ctx, const ApiCall& call) {
  UploadOutcome outcome = ctx.uploads->Cancel(call.account->id, call.form.GetInt("uploadID", 0));
  if (!outcome.ok) return Refusal(outcome);
  return HttpReply::Ok("");
}

HttpReply AcceptUnkVideoUpload(ServiceContext& ctx, const ApiCall& call) {
  long long fileSize = call.form.GetInt("fileSize", -1);
  std::string reason = call.form.Get("reason");
  if (fileSize < 0) return HttpReply::Error("The field fileSize must be a number.", kErrBadRequest);
  if (reason != "encoder" && reason != "explicit")
    return HttpReply::Error("The reason must be \"encoder\" or \"explicit\".", kErrBadRequest);
  int64_t allowance = Allowance(ctx, *call.account);
  // A size of 0 is never accepted. For example, quota 100 and used 120 give an allowance of -20,
  // so continue is "no" and maxFileSize is clamped to 0.
  bool accept = fileSize > 0 && fileSize <= allowance;
  return HttpReply::Ok(MakeTag("continue", accept ? "yes" : "no") + MakeTag("reason", reason) +
                       MakeTag("maxFileSize", IntToString(allowance > 0 ? allowance : 0)));
}

}  // namespace service
