// The catalogue of server commands: each sends exactly its fields, in order.
#include <fcntl.h>
#include <unistd.h>

#include "app/Files.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/Version.h"
#include "platform/Process.h"
#include "server/CommandCall.h"
#include "server/Hosts.h"

namespace {

// Shared endpoint of every command built through Command(); the other commands post to their own
// file in the client folder.
constexpr const char* kCommandEndpoint = "command.php";

// A command sent to "command.php": its first field "command" names it.
CommandCall Command(CHttpCurl& connection, const std::string& name) {
  CommandCall call(connection, name, ApiUrl(kCommandEndpoint));
  // The "command" field is added first, so on command.php the command's name always precedes every
  // other field.
  call.Add("command", name);
  return call;
}

CommandCall Command(CHttpCurl& connection, const std::string& name, const std::string& userName,
                    const std::string& userPass) {
  // Puts userName and userPass right after "command"; the video upload commands need another order
  // and use the one-argument form instead.
  CommandCall call = Command(connection, name);
  call.Add("userName", userName).Add("userPass", userPass);
  return call;
}

// Writes the whole buffer to a new file; false with reason on failure.
bool WriteBlockFile(const std::string& path, const CKorvelBuffer& data, std::string& reason) {
  // O_NOFOLLOW makes open fail on a symlink at the path, O_TRUNC overwrites an older block file of
  // the same name, and mode 0600 limits access to the owner.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    reason = "cannot create the file " + path + ": " + platform::ErrorText();
    return false;
  }
  const char* p = data.Data();
  size_t left = data.Length();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A write interrupted by a signal is retried; any other error or a zero-byte write ends with a
    // reason.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = "cannot write the file " + path + ": " + platform::ErrorText();
      ::close(fd);
      return false;
    }
    // write may accept fewer bytes than asked, so the loop advances until the whole buffer is out.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // close can report a delayed write error, so its failure counts as a failed write.
  if (::close(fd) != 0) {
    reason = "cannot write the file " + path + ": " + platform::ErrorText();
    return false;
  }
  return true;
}

}  // namespace

CommandResult CHttpCurl::UploadFile(const std::string& userName, const std::string& userPass,
                                    const std::string& directory, int albumId, const std::string& setting,
                                    const std::string& filePath, CancelFlag cancelFlag) {
  // upload.php takes no "command" field; the local file goes last as the file part "soubor", read
  // from filePath.
  CommandCall call(*this, "UploadFile", ApiUrl("upload.php"));
  call.Add("userName", userName)
      .Add("userPass", userPass)
      .Add("directory", directory)
      .Add("albumID", albumId)
      .Add("setting", setting)
      .AddFile("soubor", filePath);
  // The cancel flag reaches the transfer, so a cancelled upload comes back through Failure as a
  // failed result.
  return call.Parsed(cancelFlag);
}

CommandResult CHttpCurl::GetSetting(const std::string& userName, const std::string& userPass) {
  CommandCall call(*this, "GetSetting", ApiUrl("get_setting.php"));
  call.Add("userName", userName).Add("userPass", userPass);
  return call.Parsed();
}

CommandResult CHttpCurl::SetSetting(const std::string& userName, const std::string& userPass,
                                    const std::string& setting) {
  CommandCall call(*this, "SetSetting", ApiUrl("set_setting.php"));
  call.Add("userName", userName).Add("userPass", userPass).Add("setting", setting);
  return call.Parsed();
}

CommandResult CHttpCurl::GetLogin(const std::string& email, const std::string& userPass) {
  CommandCall call(*this, "GetLogin", ApiUrl("login.php"));
  // The version field is the fourth element of kVersionParts, sent as decimal text.
  call.Add("email", email).Add("userPass", userPass).Add("version", std::to_string(kVersionParts[3]));
  return call.Parsed();
}

std::string CHttpCurl::Ping(const std::string& code) {
  CommandCall call(*this, "Ping", ApiUrl("ping.php"));
  call.Add("code", code);
  CommandResult result = call.Raw();
  // Any finished transfer returns its body, including an error page; only a failed transfer maps
  // to "ConnectionError".
  return result.Succeeded() ? result.value : std::string("ConnectionError");
}

CommandResult CHttpCurl::CreateAlbum(const std::string& userName, const std::string& userPass,
                                     const std::string& serverDir, const std::string& albumSetting, int& albumId) {
  CommandCall call = Command(*this, "CreateAlbum", userName, userPass);
  call.Add("serverDir", serverDir).Add("albumSetting", albumSetting);
  CommandResult result = call.Parsed();
  // albumId is written on every path: 0 when the command failed, otherwise ParseDecimal of the
  // answer's value.
  albumId = result.Succeeded() ? ParseDecimal(result.value) : 0;
  return result;
}

int CHttpCurl::ExistAlbum(const std::string& userName, const std::string& userPass, const std::string& serverDir) {
  CommandCall call = Command(*this, "ExistAlbum", userName, userPass);
  call.Add("serverDir", serverDir);
  CommandResult result = call.Parsed();
  // A failed call and a parsed 0 both return 0, so the number alone does not tell them apart.
  return result.Succeeded() ? ParseDecimal(result.value) : 0;
}

CommandResult CHttpCurl::EmptyAlbum(const std::string& userName, const std::string& userPass, int albumId,
                                    const std::string& albumSetting) {
  CommandCall call = Command(*this, "EmptyAlbum", userName, userPass);
  call.Add("albumID", albumId).Add("albumSetting", albumSetting);
  return call.Parsed();
}

CommandResult CHttpCurl::DeleteAlbum(const std::string& userName, const std::string& userPass, int albumId) {
  CommandCall call = Command(*this, "DeleteAlbum", userName, userPass);
  call.Add("albumID", albumId);
  return call.Parsed();
}

CommandResult CHttpCurl::SendEmail(const std::string& userName, const std::string& userPass, int userId,
                                   const std::string& mailTo, const std::string& mailSubject,
                                   const std::string& mailMessage, const std::string& mailFrom) {
  CommandCall call = Command(*this, "SendEmail", userName, userPass);
  call.Add("userID", userId)
      .Add("mailTo", mailTo)
      .Add("mailSubject", mailSubject)
      .Add("mailMessage", mailMessage)
      .Add("mailFrom", mailFrom);
  return call.Parsed();
}

CommandResult CHttpCurl::DeleteEmailAddress(const std::string& userName, const std::string& userPass,
                                            const std::string& email) {
  CommandCall call = Command(*this, "DeleteEmailAddress", userName, userPass);
  call.Add("email", email);
  return call.Parsed();
}

CommandResult CHttpCurl::GetAlbums(const std::string& userName, const std::string& userPass, int userId,
                                   int albumId) {
  CommandCall call = Command(*this, "GetAlbums", userName, userPass);
  call.Add("userID", userId).Add("albumID", albumId);
  return call.Parsed();
}

CommandResult CHttpCurl::GetAlbumPhotos(const std::string& userName, const std::string& userPass, int userId,
                                        int albumId) {
  CommandCall call = Command(*this, "GetAlbumPhotos", userName, userPass);
  call.Add("userID", userId).Add("albumID", albumId);
  return call.Parsed();
}

CommandResult CHttpCurl::SetUserDetails(const std::string& userName, const std::string& userPass, int userId,
                                        const std::string& fullName, const std::string& description,
                                        const std::string& www, int langClient, const std::string& newPass,
                                        int changePass, const std::string& userPageOrder, int defaultWatermark) {
  CommandCall call = Command(*this, "SetUserDetails", userName, userPass);
  call.Add("userID", userId)
      .Add("fullName", fullName)
      .Add("description", description)
      .Add("www", www)
      .Add("langClient", langClient)
      .Add("newPass", newPass)
      .Add("changePass", changePass)
      .Add("userPageOrder", userPageOrder)
      .Add("defaultWatermark", defaultWatermark);
  // Unparsed: ok = 1 after any completed transfer, so callers must read value to learn the
  // server's verdict.
  return call.Raw();
}

CommandResult CHttpCurl::SetAlbumUploading(const std::string& userName, const std::string& userPass, int albumId,
                                           int uploading, const std::string& albumSetting) {
  CommandCall call = Command(*this, "SetAlbumUploading", userName, userPass);
  call.Add("albumID", albumId).Add("uploading", uploading).Add("albumSetting", albumSetting);
  return call.Parsed();
}

CommandResult CHttpCurl::GetUploadedFiles(const std::string& userName, const std::string& userPass, int userId,
                                          const std::string& albumDirName) {
  CommandCall call = Command(*this, "GetUploadedFiles", userName, userPass);
  call.Add("userID", userId).Add("albumDirName", albumDirName);
  return call.Parsed();
}

CommandResult CHttpCurl::GetCategory(const std::string& userName, const std::string& userPass, int userId,
                                     int userLang) {
  CommandCall call = Command(*this, "GetCategory", userName, userPass);
  call.Add("userID", userId).Add("userLang", userLang);
  return call.Parsed();
}

CommandResult CHttpCurl::GetPartners(const std::string& userName, const std::string& userPass, int userId) {
  CommandCall call = Command(*this, "GetPartners", userName, userPass);
  call.Add("userID", userId);
  return call.Parsed();
}

CommandResult CHttpCurl::GetLoginTicket(const std::string& userName, const std::string& userPass) {
  // HideAnswerValue masks only the "(R)" trace; the returned value still holds the ticket.
  return Command(*this, "GetLoginTicket", userName, userPass).HideAnswerValue().Parsed();
}

CommandResult CHttpCurl::GetInfo(const std::string& userName, const std::string& userPass, int userLang) {
  // get_info.php takes the credentials without a "command" field; userLang goes through the
  // numeric Add as decimal text.
  CommandCall call(*this, "GetInfo", ApiUrl("get_info.php"));
  call.Add("userName", userName).Add("userPass", userPass).Add("userLang", userLang);
  return call.Parsed();
}

CommandResult CHttpCurl::SendStat(const std::string& uuid, const std::string& statistic) {
  CommandCall call(*this, "SendStat", ApiUrl("send_stat.php"));
  call.Add("uuid", uuid).Add("statistic", statistic);
  return call.Parsed();
}

CommandResult CHttpCurl::SendBug(const std::string& userName, const std::string& userPass,
                                 const std::string& whatIsWrong) {
  // SendBug and SendBugFile share send_bug.php; this one sends only text fields, with the message
  // under "whatIsWrong".
  CommandCall call(*this, "SendBug", ApiUrl("send_bug.php"));
  call.Add("userName", userName).Add("userPass", userPass).Add("whatIsWrong", whatIsWrong);
  return call.Parsed();
}

CommandResult CHttpCurl::SendBugFile(const std::string& userName, const std::string& userPass,
                                     const std::string& report, const std::string& filePath,
                                     CancelFlag cancelFlag) {
  CommandCall call(*this, "SendBugFile", ApiUrl("send_bug.php"));
  // The same endpoint as SendBug, but the text goes as "chyba" and a file part "soubor" follows.
  call.Add("userName", userName).Add("userPass", userPass).Add("chyba", report).AddFile("soubor", filePath);
  return call.Parsed(cancelFlag);
}

CommandResult CHttpCurl::BeginVideoUpload(const std::string& fileName, const std::string& userName,
                                          const std::string& userPass, const std::string& directory,
                                          bool unknownVideo) {
  // The unknown-video variant changes the command name and omits "directory"; the other fields
  // keep the same order.
  CommandCall call = Command(*this, unknownVideo ? "BeginUnkVideoUpload" : "BeginVideoUpload");
  call.Add("fileName", fileName).Add("userName", userName).Add("userPass", userPass);
  if (!unknownVideo) call.Add("directory", directory);
  return call.Parsed();
}

CommandResult CHttpCurl::NextVideoUpload(int uploadId, const std::string& userName, const std::string& userPass,
                                         CNextVideoDataVector& blocks, bool unknownVideo, CancelFlag cancelFlag) {
  // name also prefixes the failure text of a local write error, so it reads like a failure of the
  // same command.
  const std::string name = unknownVideo ? "NextUnkVideoUpload" : "NextVideoUpload";
  std::string folder = GetUserDir(userName) + "video/";
  // Created before any block is written, because every block file goes into this folder.
  CreateFolder(folder);

  // Each block travels as a file part; the files go away whatever happens.
  std::vector<std::string> written;
  // Deletes only the files recorded as fully written; the file whose write failed is unlinked on
  // its own before this runs.
  auto removeFiles = [&written] {
    for (const std::string& path : written) ::unlink(path.c_str());
  };
  // The list is built in the same loop as the files, so its entries follow the order of the blocks
  // vector.
  std::string list = "<blocks>";
  for (auto& block : blocks) {
    // The path is stored in the block for the caller; uploadId 12 and index 3 give folder +
    // "upload123".
    block->path = folder + "upload" + std::to_string(uploadId) + std::to_string(block->index);
    std::string reason;
    // On a write failure, the partial file and every earlier file are removed, and the command is
    // never sent.
    if (!WriteBlockFile(block->path, block->data, reason)) {
      ::unlink(block->path.c_str());
      removeFiles();
      CommandResult failure = CommandResult::Failure(name + ": " + reason);
      TraceText(kTraceError, "(R) " + failure.errorText);
      return failure;
    }
    written.push_back(block->path);
    // A block's own xml is used as given; otherwise BlockXml builds the entry from the index, the
    // byte length and the md5.
    list += !block->xml.empty() ? block->xml
                                : BlockXml(block->index, static_cast<long long>(block->data.Length()), block->md5);
  }
  list += "</blocks>";

  // The one-argument Command is used so that uploadID precedes userName and userPass, the order
  // these video commands send.
  CommandCall call = Command(*this, name);
  call.Add("uploadID", uploadId).Add("userName", userName).Add("userPass", userPass).Add("blocks", list);
  // One file part per block, named "data" + index, matching the index in that block's entry of the
  // blocks list.
  for (auto& block : blocks) call.AddFile("data" + std::to_string(block->index), block->path);
  CommandResult result = call.Parsed(cancelFlag);
  // The temporary files are removed after the transfer, whether it succeeded, failed or was
  // cancelled.
  removeFiles();
  return result;
}

CommandResult CHttpCurl::EndVideoUpload(int uploadId, const std::string& userName, const std::string& userPass,
                                        const std::string& blocks, const std::string& videoSetting,
                                        bool unknownVideo) {
  // As in BeginVideoUpload, the unknown-video variant renames the command and drops
  // "videoSetting".
  CommandCall call = Command(*this, unknownVideo ? "EndUnkVideoUpload" : "EndVideoUpload");
  call.Add("uploadID", uploadId).Add("userName", userName).Add("userPass", userPass).Add("blocks", blocks);
  if (!unknownVideo) call.Add("videoSetting", videoSetting);
  return call.Parsed();
}

CommandResult CHttpCurl::CancelVideoUpload(int uploadId, const std::string& userName,
                                           const std::string& userPass) {
  // Uses the one-argument Command, so uploadID precedes the credentials as in the other video
  // upload commands.
  CommandCall call = Command(*this, "CancelVideoUpload");
  call.Add("uploadID", uploadId).Add("userName", userName).Add("userPass", userPass);
  return call.Parsed();
}

CommandResult CHttpCurl::GetMissingVideos(const std::string& userName, const std::string& userPass, int albumId) {
  CommandCall call = Command(*this, "GetMissingVideos", userName, userPass);
  call.Add("albumID", albumId);
  return call.Parsed();
}

CommandResult CHttpCurl::AcceptUnkVideoUpload(long long fileSize, const std::string& userName,
                                              const std::string& userPass, const std::string& reason) {
  CommandCall call = Command(*this, "AcceptUnkVideoUpload");
  // fileSize goes through the long long overload of Add and is sent as decimal text.
  call.Add("fileSize", fileSize).Add("userName", userName).Add("userPass", userPass).Add("reason", reason);
  return call.Parsed();
}

CommandResult CHttpCurl::SendAdditionalAlbumInfo(const std::string& userName, const std::string& userPass,
                                                 int albumId, int categoryId, const std::string& valueSet) {
  CommandCall call = Command(*this, "SendAdditionalAlbumInfo", userName, userPass);
  call.Add("albumID", albumId).Add("categoryID", categoryId).Add("valueSet", valueSet);
  return call.Parsed();
}

CommandResult CHttpCurl::SetVideoThumbPos(const std::string& userName, const std::string& userPass, int photoId,
                                          const std::string& thumbPos) {
  CommandCall call = Command(*this, "SetVideoThumbPos", userName, userPass);
  call.Add("photoID", photoId).Add("thumbPos", thumbPos);
  return call.Parsed();
}

CommandResult CHttpCurl::CreateUser(const std::string& userName, const std::string& email,
                                    const std::string& password, int userLang) {
  // Account creation has its own endpoint, and the password goes in a field named "password"
  // rather than "userPass".
  CommandCall call(*this, "CreateUser", ApiUrl("createUser.php"));
  call.Add("userName", userName).Add("email", email).Add("password", password).Add("userLang", userLang);
  return call.Parsed();
}

CommandResult CHttpCurl::CheckUserName(const std::string& userName) {
  CommandCall call(*this, "CheckUserName", ApiUrl("createUserCheckUserName.php"));
  call.Add("userName", userName);
  return call.Parsed();
}

CommandResult CHttpCurl::CheckUserMail(const std::string& email) {
  CommandCall call(*this, "CheckUserMail", ApiUrl("createUserCheckEmail.php"));
  call.Add("email", email);
  return call.Parsed();
}

CommandResult CHttpCurl::GetBanners(const std::string& userName, const std::string& userPass, int albumId) {
  CommandCall call = Command(*this, "GetBanners", userName, userPass);
  call.Add("albumID", albumId);
  // Like SetUserDetails, the answer is returned unparsed as the body whenever the transfer
  // completed.
  return call.Raw();
}
