#pragma once
// The client's endpoints in the client folder ("client14/"): which operation
// a request names, the checks every request passes, and the handlers.
#include <optional>
#include <string>

#include "service/Accounts.h"
#include "service/Answer.h"
#include "service/FormData.h"
#include "service/ServiceContext.h"

namespace service {

struct ApiCall {
  std::string operation;
  const Form& form;
  const Account* account;  // the signed-in account, when the operation needs one
  std::string remote;      // the peer's address
};

// The operation a request to endpoint (a file name of the client folder)
// names: the "command" field for "command.php", else the endpoint's own
// operation; "" for an unknown endpoint.
std::string OperationOf(const std::string& endpoint, const Form& form);

// Runs one API request: completeness (eof=1), test knobs, credentials, the
// account number check, then the operation's handler.
HttpReply HandleApiRequest(ServiceContext& ctx, const std::string& endpoint, const Form& form,
                           const std::string& remote);

// Handlers by area (ApiAccount.cpp, ApiAlbums.cpp, ApiVideo.cpp).
HttpReply GetLogin(ServiceContext& ctx, const ApiCall& call);
HttpReply GetSetting(ServiceContext& ctx, const ApiCall& call);
HttpReply SetSetting(ServiceContext& ctx, const ApiCall& call);
HttpReply Ping(ServiceContext& ctx, const ApiCall& call);
HttpReply GetInfo(ServiceContext& ctx, const ApiCall& call);
HttpReply CreateUser(ServiceContext& ctx, const ApiCall& call);
HttpReply CheckUserName(ServiceContext& ctx, const ApiCall& call);
HttpReply CheckUserMail(ServiceContext& ctx, const ApiCall& call);
HttpReply SetUserDetails(ServiceContext& ctx, const ApiCall& call);
HttpReply SendEmail(ServiceContext& ctx, const ApiCall& call);
HttpReply DeleteEmailAddress(ServiceContext& ctx, const ApiCall& call);
HttpReply GetLoginTicket(ServiceContext& ctx, const ApiCall& call);
HttpReply SendBug(ServiceContext& ctx, const ApiCall& call);
HttpReply SendStat(ServiceContext& ctx, const ApiCall& call);
HttpReply GetCategory(ServiceContext& ctx, const ApiCall& call);
HttpReply GetPartners(ServiceContext& ctx, const ApiCall& call);
HttpReply GetBanners(ServiceContext& ctx, const ApiCall& call);
HttpReply GetWatermarkTemplate(ServiceContext& ctx, const ApiCall& call);

HttpReply CreateAlbum(ServiceContext& ctx, const ApiCall& call);
HttpReply ExistAlbum(ServiceContext& ctx, const ApiCall& call);
HttpReply EmptyAlbum(ServiceContext& ctx, const ApiCall& call);
HttpReply DeleteAlbum(ServiceContext& ctx, const ApiCall& call);
HttpReply GetAlbums(ServiceContext& ctx, const ApiCall& call);
HttpReply GetAlbumPhotos(ServiceContext& ctx, const ApiCall& call);
HttpReply SetAlbumUploading(ServiceContext& ctx, const ApiCall& call);
HttpReply GetUploadedFiles(ServiceContext& ctx, const ApiCall& call);
HttpReply UploadFile(ServiceContext& ctx, const ApiCall& call);
HttpReply SendAdditionalAlbumInfo(ServiceContext& ctx, const ApiCall& call);
HttpReply GetWatermarkPatch(ServiceContext& ctx, const ApiCall& call);
HttpReply SetVideoThumbPos(ServiceContext& ctx, const ApiCall& call);
HttpReply GetMissingVideos(ServiceContext& ctx, const ApiCall& call);

HttpReply BeginVideoUpload(ServiceContext& ctx, const ApiCall& call);
HttpReply NextVideoUpload(ServiceContext& ctx, const ApiCall& call);
HttpReply EndVideoUpload(ServiceContext& ctx, const ApiCall& call);
HttpReply CancelVideoUpload(ServiceContext& ctx, const ApiCall& call);
HttpReply AcceptUnkVideoUpload(ServiceContext& ctx, const ApiCall& call);

// An album of the calling account by its number, or a refusal in *reply.
std::optional<AlbumRecord> OwnAlbum(ServiceContext& ctx, const ApiCall& call, int64_t albumId, HttpReply* reply);

}  // namespace service
