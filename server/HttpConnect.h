#pragma once
// The connection object that carries every server command. One thread uses a
// connection at a time; get one from CHttpMngr::CreateConnection and give it
// back with ReleaseConnection (the ConnectionPtr does that on destruction).
//
// Every command returns a CommandResult: ok = 1 on success with the payload in
// value; on failure errorText explains it (the server's message, or the
// command's name + ": " + the transport's text, or "cancelled by user") and
// errorCode carries the server's "errcode" (or the HTTP status for raw
// transfers). No command throws.
#include <atomic>
#include <string>

#include "app/CommandResult.h"
#include "app/MessageTarget.h"
#include "server/VideoBlockData.h"

class CHttpMngr;

// A caller-owned flag; when it turns true the transfer in progress ends with
// "cancelled by user". CKorvelThread::StopFlagAddress() gives one.
using CancelFlag = const std::atomic<bool>*;

class CHttpConnect {
 public:
  virtual ~CHttpConnect() = default;

  // --- Server commands, in the catalogue's order. userName/userPass are the
  // session's user name and password digest.

  // upload.php: "userName", "userPass", "directory", "albumID", "setting", "soubor" (file part).
  virtual CommandResult UploadFile(const std::string& userName, const std::string& userPass,
                                   const std::string& directory, int albumId, const std::string& setting,
                                   const std::string& filePath, CancelFlag cancelFlag) = 0;
  // get_setting.php: "userName", "userPass".
  virtual CommandResult GetSetting(const std::string& userName, const std::string& userPass) = 0;
  // set_setting.php: "userName", "userPass", "setting".
  virtual CommandResult SetSetting(const std::string& userName, const std::string& userPass,
                                   const std::string& setting) = 0;
  // login.php: "email", "userPass", "version" = "267".
  virtual CommandResult GetLogin(const std::string& email, const std::string& userPass) = 0;
  // ping.php: "code". Returns the body as it came; "ConnectionError" when the transfer failed.
  virtual std::string Ping(const std::string& code) = 0;
  // command.php "CreateAlbum": "userName", "userPass", "serverDir", "albumSetting".
  // albumId receives the new album's number (0 on failure or when not numeric).
  virtual CommandResult CreateAlbum(const std::string& userName, const std::string& userPass,
                                    const std::string& serverDir, const std::string& albumSetting,
                                    int& albumId) = 0;
  // command.php "ExistAlbum": "userName", "userPass", "serverDir". The album's number, 0 on any failure.
  virtual int ExistAlbum(const std::string& userName, const std::string& userPass,
                         const std::string& serverDir) = 0;
  // command.php "EmptyAlbum": "userName", "userPass", "albumID", "albumSetting".
  virtual CommandResult EmptyAlbum(const std::string& userName, const std::string& userPass, int albumId,
                                   const std::string& albumSetting) = 0;
  // command.php "DeleteAlbum": "userName", "userPass", "albumID".
  virtual CommandResult DeleteAlbum(const std::string& userName, const std::string& userPass, int albumId) = 0;
  // command.php "SendEmail": "userName", "userPass", "userID", "mailTo", "mailSubject", "mailMessage", "mailFrom".
  virtual CommandResult SendEmail(const std::string& userName, const std::string& userPass, int userId,
                                  const std::string& mailTo, const std::string& mailSubject,
                                  const std::string& mailMessage, const std::string& mailFrom) = 0;
  // command.php "DeleteEmailAddress": "userName", "userPass", "email".
  virtual CommandResult DeleteEmailAddress(const std::string& userName, const std::string& userPass,
                                           const std::string& email) = 0;
  // command.php "GetAlbums": "userName", "userPass", "userID", "albumID".
  virtual CommandResult GetAlbums(const std::string& userName, const std::string& userPass, int userId,
                                  int albumId) = 0;
  // command.php "GetAlbumPhotos": "userName", "userPass", "userID", "albumID".
  virtual CommandResult GetAlbumPhotos(const std::string& userName, const std::string& userPass, int userId,
                                       int albumId) = 0;
  // command.php "SetUserDetails": "userName", "userPass", "userID", "fullName", "description", "www",
  // "langClient", "newPass", "changePass", "userPageOrder", "defaultWatermark".
  // Not parsed: ok = 1 and value = the body whenever the transfer succeeded.
  virtual CommandResult SetUserDetails(const std::string& userName, const std::string& userPass, int userId,
                                       const std::string& fullName, const std::string& description,
                                       const std::string& www, int langClient, const std::string& newPass,
                                       int changePass, const std::string& userPageOrder,
                                       int defaultWatermark) = 0;
  // command.php "SetAlbumUploading": "userName", "userPass", "albumID", "uploading", "albumSetting".
  virtual CommandResult SetAlbumUploading(const std::string& userName, const std::string& userPass,
                                          int albumId, int uploading, const std::string& albumSetting) = 0;
  // Raw transfer: the body of url as text. Status >= 400: "HTTP error %d", errorCode = status.
  virtual CommandResult GetUrlToString(const std::string& url, CancelFlag cancelFlag = nullptr) = 0;
  // Up to three downloads until the file at path has expectedSize bytes; ok exactly then.
  virtual CommandResult DownloadFileChecked(const std::string& url, const std::string& path,
                                            long long expectedSize, CancelFlag cancelFlag) = 0;
  // Raw download into path. Status >= 400: "HTTP error", errorCode = status; a content type other
  // than expectedContentType (when not empty): errorCode "49". The file is deleted on both.
  virtual CommandResult DownloadFile(const std::string& url, const std::string& path, CancelFlag cancelFlag,
                                     const std::string& expectedContentType) = 0;
  // command.php "GetUploadedFiles": "userName", "userPass", "userID", "albumDirName".
  virtual CommandResult GetUploadedFiles(const std::string& userName, const std::string& userPass, int userId,
                                         const std::string& albumDirName) = 0;
  // command.php "GetCategory": "userName", "userPass", "userID", "userLang".
  virtual CommandResult GetCategory(const std::string& userName, const std::string& userPass, int userId,
                                    int userLang) = 0;
  // command.php "GetPartners": "userName", "userPass", "userID".
  virtual CommandResult GetPartners(const std::string& userName, const std::string& userPass, int userId) = 0;
  // command.php "GetLoginTicket": "userName", "userPass".
  virtual CommandResult GetLoginTicket(const std::string& userName, const std::string& userPass) = 0;
  // get_info.php: "userName", "userPass", "userLang".
  virtual CommandResult GetInfo(const std::string& userName, const std::string& userPass, int userLang) = 0;
  // send_stat.php: "uuid", "statistic".
  virtual CommandResult SendStat(const std::string& uuid, const std::string& statistic) = 0;
  // send_bug.php: "userName", "userPass", "whatIsWrong".
  virtual CommandResult SendBug(const std::string& userName, const std::string& userPass,
                                const std::string& whatIsWrong) = 0;
  // send_bug.php: "userName", "userPass", "chyba", "soubor" (file part).
  virtual CommandResult SendBugFile(const std::string& userName, const std::string& userPass,
                                    const std::string& report, const std::string& filePath,
                                    CancelFlag cancelFlag) = 0;
  // command.php "BeginVideoUpload" ("BeginUnkVideoUpload" for an unknown video):
  // "fileName", "userName", "userPass", "directory" (not for an unknown video).
  virtual CommandResult BeginVideoUpload(const std::string& fileName, const std::string& userName,
                                         const std::string& userPass, const std::string& directory,
                                         bool unknownVideo) = 0;
  // command.php "NextVideoUpload" ("NextUnkVideoUpload"): "uploadID", "userName", "userPass",
  // "blocks", then a file part "data" + index per block. Each block travels in a temporary file
  // in the user's "video" folder (its path is set in the block) that is deleted afterwards.
  virtual CommandResult NextVideoUpload(int uploadId, const std::string& userName, const std::string& userPass,
                                        CNextVideoDataVector& blocks, bool unknownVideo,
                                        CancelFlag cancelFlag) = 0;
  // command.php "EndVideoUpload" ("EndUnkVideoUpload"): "uploadID", "userName", "userPass", "blocks",
  // "videoSetting" (not for an unknown video).
  virtual CommandResult EndVideoUpload(int uploadId, const std::string& userName, const std::string& userPass,
                                       const std::string& blocks, const std::string& videoSetting,
                                       bool unknownVideo) = 0;
  // command.php "CancelVideoUpload": "uploadID", "userName", "userPass".
  virtual CommandResult CancelVideoUpload(int uploadId, const std::string& userName,
                                          const std::string& userPass) = 0;
  // command.php "GetMissingVideos": "userName", "userPass", "albumID".
  virtual CommandResult GetMissingVideos(const std::string& userName, const std::string& userPass,
                                         int albumId) = 0;
  // command.php "AcceptUnkVideoUpload": "fileSize", "userName", "userPass", "reason".
  virtual CommandResult AcceptUnkVideoUpload(long long fileSize, const std::string& userName,
                                             const std::string& userPass, const std::string& reason) = 0;
  // command.php "SendAdditionalAlbumInfo": "userName", "userPass", "albumID", "categoryID", "valueSet".
  virtual CommandResult SendAdditionalAlbumInfo(const std::string& userName, const std::string& userPass,
                                                int albumId, int categoryId, const std::string& valueSet) = 0;
  // command.php "SetVideoThumbPos": "userName", "userPass", "photoID", "thumbPos".
  virtual CommandResult SetVideoThumbPos(const std::string& userName, const std::string& userPass, int photoId,
                                         const std::string& thumbPos) = 0;
  // command.php "GetWatermarkTemplate": "userName", "userPass"; the answer is saved to targetPath.
  virtual CommandResult GetWatermarkTemplate(const std::string& userName, const std::string& userPass,
                                             const std::string& targetPath) = 0;
  // command.php "GetWatermarkPatch": "userName", "userPass", "userID", "photoID"; the JPEG answer is
  // saved to targetPath ("bad image format", errorCode "48", for any other type).
  virtual CommandResult GetWatermarkPatch(const std::string& userName, const std::string& userPass, int userId,
                                          int photoId, const std::string& targetPath) = 0;
  // createUser.php: "userName", "email", "password", "userLang".
  virtual CommandResult CreateUser(const std::string& userName, const std::string& email,
                                   const std::string& password, int userLang) = 0;
  // createUserCheckUserName.php: "userName".
  virtual CommandResult CheckUserName(const std::string& userName) = 0;
  // createUserCheckEmail.php: "email".
  virtual CommandResult CheckUserMail(const std::string& email) = 0;
  // command.php "GetBanners": "userName", "userPass", "albumID". Not parsed: value = the body.
  virtual CommandResult GetBanners(const std::string& userName, const std::string& userPass, int albumId) = 0;

  virtual bool Acquire() {
    inUse_ = true;
    return true;
  }
  virtual bool Release() {
    inUse_ = false;
    return true;
  }
  // URL escaping; the base leaves the text unchanged.
  virtual std::string Escape(const std::string& text) { return text; }
  virtual std::string Unescape(const std::string& text) { return text; }

  // --- Progress: during a transfer that was given a cancel flag, the position
  // progressStart + fraction * (progressEnd - progressStart) is sent (as an
  // integer, synchronously) to the window; nothing is sent when none is set.
  void SetNotifyWindow(MessageTarget* window) { notifyWindow_ = window; }
  void SetNotifyMessage(unsigned message) { notifyMessage_ = message; }
  void SetProgressRange(double start, double end) {
    progressStart_ = start;
    progressEnd_ = end;
  }
  double Progress() const { return progress_; }

  bool InUse() const { return inUse_; }
  CHttpMngr* Manager() const { return manager_; }
  void SetManager(CHttpMngr* manager) { manager_ = manager; }

 protected:
  MessageTarget* notifyWindow_ = nullptr;
  unsigned notifyMessage_ = kMsgProgress;
  CHttpMngr* manager_ = nullptr;
  double progress_ = 0.0;
  double progressStart_ = 0.0;
  double progressEnd_ = 100.0;
  bool inUse_ = false;

  // This connection's working copy of the proxy settings.
  std::string proxy_;              // host, optionally ":" port
  std::string serverCredentials_;  // user ":" password found in the system settings
  std::string proxyCredentials_;   // user ":" password
  bool proxyResolved_ = false;
  int proxyAuth_ = -17;            // any method
};
