/*
 * Routes each API request to its handler. The operation name comes from the endpoint file, or from
 * the form's "command" field for command.php, and is looked up in a fixed table that also sets how
 * the caller must sign in. HandleApiRequest checks that the request is complete, applies the test
 * knobs, authenticates, and limits userID to the caller's own account before it calls the handler
 * with an ApiCall. Handlers use OwnAlbum to confirm that an album belongs to the signed-in
 * account.
 */
#include "service/Api.h"

#include "app/TextFormat.h"
#include "service/ServiceLog.h"

namespace service {

namespace {

// kNone skips sign-in. kAccount signs in by userName and userPass, and kLogin signs in by the
// email field instead. kOptional signs in only when a userName is given, and a failed sign-in
// still goes ahead without an account.
enum class Access { kNone, kAccount, kOptional, kLogin };

using Handler = HttpReply (*)(ServiceContext&, const ApiCall&);

struct Operation {
  const char* name;
  const char* endpoint;  // nullptr: sent to command.php with a "command" field
  Access access;
  Handler handler;
};

// Some names share one handler (BeginVideoUpload also serves BeginUnkVideoUpload), and the handler
// tells them apart by the operation name in ApiCall. Entries with a nullptr endpoint can be
// reached only through command.php.
const Operation kOperations[] = {
    {"UploadFile", "upload.php", Access::kAccount, UploadFile},
    {"GetSetting", "get_setting.php", Access::kAccount, GetSetting},
    {"SetSetting", "set_setting.php", Access::kAccount, SetSetting},
    {"GetLogin", "login.php", Access::kLogin, GetLogin},
    {"Ping", "ping.php", Access::kNone, Ping},
    {"GetInfo", "get_info.php", Access::kAccount, GetInfo},
    {"SendBug", "send_bug.php", Access::kOptional, SendBug},
    {"SendStat", "send_stat.php", Access::kNone, SendStat},
    {"CreateUser", "createUser.php", Access::kNone, CreateUser},
    {"CheckUserName", "createUserCheckUserName.php", Access::kNone, CheckUserName},
    {"CheckUserMail", "createUserCheckEmail.php", Access::kNone, CheckUserMail},
    {"CreateAlbum", nullptr, Access::kAccount, CreateAlbum},
    {"ExistAlbum", nullptr, Access::kAccount, ExistAlbum},
    {"EmptyAlbum", nullptr, Access::kAccount, EmptyAlbum},
    {"DeleteAlbum", nullptr, Access::kAccount, DeleteAlbum},
    {"SendEmail", nullptr, Access::kAccount, SendEmail},
    {"DeleteEmailAddress", nullptr, Access::kAccount, DeleteEmailAddress},
    {"GetAlbums", nullptr, Access::kAccount, GetAlbums},
    {"GetAlbumPhotos", nullptr, Access::kAccount, GetAlbumPhotos},
    {"SetUserDetails", nullptr, Access::kAccount, SetUserDetails},
    {"SetAlbumUploading", nullptr, Access::kAccount, SetAlbumUploading},
    {"GetUploadedFiles", nullptr, Access::kAccount, GetUploadedFiles},
    {"GetCategory", nullptr, Access::kAccount, GetCategory},
    {"GetPartners", nullptr, Access::kAccount, GetPartners},
    {"GetLoginTicket", nullptr, Access::kAccount, GetLoginTicket},
    {"BeginVideoUpload", nullptr, Access::kAccount, BeginVideoUpload},
    {"BeginUnkVideoUpload", nullptr, Access::kAccount, BeginVideoUpload},
    {"NextVideoUpload", nullptr, Access::kAccount, NextVideoUpload},
    {"NextUnkVideoUpload", nullptr, Access::kAccount, NextVideoUpload},
    {"EndVideoUpload", nullptr, Access::kAccount, EndVideoUpload},
    {"EndUnkVideoUpload", nullptr, Access::kAccount, EndVideoUpload},
    {"CancelVideoUpload", nullptr, Access::kAccount, CancelVideoUpload},
    {"GetMissingVideos", nullptr, Access::kAccount, GetMissingVideos},
    {"AcceptUnkVideoUpload", nullptr, Access::kAccount, AcceptUnkVideoUpload},
    {"SendAdditionalAlbumInfo", nullptr, Access::kAccount, SendAdditionalAlbumInfo},
    {"SetVideoThumbPos", nullptr, Access::kAccount, SetVideoThumbPos},
    {"GetWatermarkTemplate", nullptr, Access::kAccount, GetWatermarkTemplate},
    {"GetWatermarkPatch", nullptr, Access::kAccount, GetWatermarkPatch},
    {"GetBanners", nullptr, Access::kAccount, GetBanners},
};

// Searches the table in order and returns the first entry with exactly this name. An empty or
// unknown name gives nullptr.
const Operation* FindOperation(const std::string& name) {
  for (const Operation& op : kOperations)
    if (name == op.name) return &op;
  return nullptr;
}

}  // namespace

std::string OperationOf(const std::string& endpoint, const Form& form) {
  if (endpoint == "command.php") return form.Get("command");
  for (const Operation& op : kOperations)
    if (op.endpoint != nullptr && endpoint == op.endpoint) return op.name;
  return {};
}

HttpReply HandleApiRequest(ServiceContext& ctx, const std::string& endpoint, const Form& form,
                           const std::string& remote) {
  std::string name = OperationOf(endpoint, form);
  const Operation* op = FindOperation(name);
  // Rejects a known name that arrives through the wrong channel. For example, command.php with
  // command=GetLogin finds the entry, but that entry's endpoint is login.php, so the request is
  // refused as an unknown command.
  if (op == nullptr || (op->endpoint == nullptr) != (endpoint == "command.php") ||
      (op->endpoint != nullptr && endpoint != op->endpoint)) {
    if (endpoint == "command.php")
      return HttpReply::Error("The service knows no command \"" + name + "\".", kErrUnknownCommand);
    return HttpReply::Error("The service has no endpoint \"" + endpoint + "\".", kErrUnknownCommand);
  }
  // Every request of the client ends with eof=1; a request without it was
  // cut short on the way and must not be acted on.
  if (form.Get("eof") != "1")
    return HttpReply::Error("The request arrived incomplete (its closing field eof=1 is missing).", kErrIncomplete);
  // The knobs are read only after the eof check, so an incomplete request never uses up a queued
  // retry or failure. A retry is taken before a failure for the same name.
  if (ctx.knobs.TakeRetry(name)) return HttpReply::Xml(RetryAnswer());
  if (ctx.knobs.TakeFailure(name))
    return HttpReply::Error("The operation " + name + " failed on purpose (test setting of the service).", kErrTestKnob);

  std::optional<Account> account;
  if (op->access == Access::kAccount || op->access == Access::kOptional || op->access == Access::kLogin) {
    std::string user = op->access == Access::kLogin ? form.Get("email") : form.Get("userName");
    std::string digest = form.Get("userPass");
    // For kOptional with an empty userName, no sign-in is tried and the call goes ahead
    // anonymously.
    if (!user.empty() || op->access != Access::kOptional) {
      account = ctx.accounts->Authenticate(user, digest);
      if (!account && op->access != Access::kOptional) {
        LogInfo(name + ": sign-in refused for \"" + user + "\" from " + remote);
        return HttpReply::Error(op->access == Access::kLogin ? "Wrong e-mail address or password."
                                                             : "Wrong user name or password.",
                                kErrLogin);
      }
    }
  }
  // Commands that name an account number may only name the caller's own.
  if (account && form.Has("userID")) {
    // A userID that is missing or not a number reads as -1. A value of 0 names no account, and any
    // positive value must equal the signed-in id. Calls without an account skip this check.
    long long userId = form.GetInt("userID", -1);
    if (userId < 0) return HttpReply::Error("The field userID must be a number.", kErrBadRequest);
    if (userId > 0 && userId != account->id)
      return HttpReply::Error("The account number does not belong to the signed-in account.", kErrDenied);
  }
  // The account pointer refers to the local optional, so a handler must not keep it after
  // returning. It is null for kNone calls and for anonymous kOptional calls.
  ApiCall call {name, form, account ? &*account : nullptr, remote};
  return op->handler(ctx, call);
}

// Requires call.account to be set. On success it returns the album and leaves reply untouched; on
// failure it fills reply and returns nullopt. An albumId of 0 or less is reported as not found
// without a lookup.
std::optional<AlbumRecord> OwnAlbum(ServiceContext& ctx, const ApiCall& call, int64_t albumId, HttpReply* reply) {
  std::optional<AlbumRecord> album = albumId > 0 ? ctx.albums->Get(albumId) : std::nullopt;
  if (!album) {
    *reply = HttpReply::Error("There is no album " + IntToString(albumId) + ".", kErrNotFound);
    return std::nullopt;
  }
  if (album->userId != call.account->id) {
    LogWarning(call.operation + ": account " + IntToString(call.account->id) + " asked for album " +
               IntToString(albumId) + " of another account");
    *reply = HttpReply::Error("The album " + IntToString(albumId) + " belongs to another account.", kErrDenied);
    return std::nullopt;
  }
  return album;
}

}  // namespace service
