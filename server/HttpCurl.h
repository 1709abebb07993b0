#pragma once
// The libcurl implementation of CHttpConnect. Each request uses a fresh easy
// handle (Prepare), so requests of one connection stay independent; the
// working proxy copy survives across them.
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "server/FormField.h"
#include "server/HttpConnect.h"

// What the trace shows in place of a password or another credential.
inline constexpr char kPasswordMask[] = "********";

class CHttpCurl : public CHttpConnect {
 public:
  CHttpCurl();
  ~CHttpCurl() override;
  CHttpCurl(const CHttpCurl&) = delete;
  CHttpCurl& operator=(const CHttpCurl&) = delete;

  CommandResult UploadFile(const std::string& userName, const std::string& userPass, const std::string& directory,
                           int albumId, const std::string& setting, const std::string& filePath,
                           CancelFlag cancelFlag) override;
  CommandResult GetSetting(const std::string& userName, const std::string& userPass) override;
  CommandResult SetSetting(const std::string& userName, const std::string& userPass,
                           const std::string& setting) override;
  CommandResult GetLogin(const std::string& email, const std::string& userPass) override;
  std::string Ping(const std::string& code) override;
  CommandResult CreateAlbum(const std::string& userName, const std::string& userPass, const std::string& serverDir,
                            const std::string& albumSetting, int& albumId) override;
  int ExistAlbum(const std::string& userName, const std::string& userPass, const std::string& serverDir) override;
  CommandResult EmptyAlbum(const std::string& userName, const std::string& userPass, int albumId,
                           const std::string& albumSetting) override;
  CommandResult DeleteAlbum(const std::string& userName, const std::string& userPass, int albumId) override;
  CommandResult SendEmail(const std::string& userName, const std::string& userPass, int userId,
                          const std::string& mailTo, const std::string& mailSubject, const std::string& mailMessage,
                          const std::string& mailFrom) override;
  CommandResult DeleteEmailAddress(const std::string& userName, const std::string& userPass,
                                   const std::string& email) override;
  CommandResult GetAlbums(const std::string& userName, const std::string& userPass, int userId,
                          int albumId) override;
  CommandResult GetAlbumPhotos(const std::string& userName, const std::string& userPass, int userId,
                               int albumId) override;
  CommandResult SetUserDetails(const std::string& userName, const std::string& userPass, int userId,
                               const std::string& fullName, const std::string& description, const std::string& www,
                               int langClient, const std::string& newPass, int changePass,
                               const std::string& userPageOrder, int defaultWatermark) override;
  CommandResult SetAlbumUploading(const std::string& userName, const std::string& userPass, int albumId,
                                  int uploading, const std::string& albumSetting) override;
  CommandResult GetUrlToString(const std::string& url, CancelFlag cancelFlag = nullptr) override;
  CommandResult DownloadFileChecked(const std::string& url, const std::string& path, long long expectedSize,
                                    CancelFlag cancelFlag) override;
  CommandResult DownloadFile(const std::string& url, const std::string& path, CancelFlag cancelFlag,
                             const std::string& expectedContentType) override;
  CommandResult GetUploadedFiles(const std::string& userName, const std::string& userPass, int userId,
                                 const std::string& albumDirName) override;
  CommandResult GetCategory(const std::string& userName, const std::string& userPass, int userId,
                            int userLang) override;
  CommandResult GetPartners(const std::string& userName, const std::string& userPass, int userId) override;
  CommandResult GetLoginTicket(const std::string& userName, const std::string& userPass) override;
  CommandResult GetInfo(const std::string& userName, const std::string& userPass, int userLang) override;
  CommandResult SendStat(const std::string& uuid, const std::string& statistic) override;
  CommandResult SendBug(const std::string& userName, const std::string& userPass,
                        const std::string& whatIsWrong) override;
  CommandResult SendBugFile(const std::string& userName, const std::string& userPass, const std::string& report,
                            const std::string& filePath, CancelFlag cancelFlag) override;
  CommandResult BeginVideoUpload(const std::string& fileName, const std::string& userName,
                                 const std::string& userPass, const std::string& directory,
                                 bool unknownVideo) override;
  CommandResult NextVideoUpload(int uploadId, const std::string& userName, const std::string& userPass,
                                CNextVideoDataVector& blocks, bool unknownVideo, CancelFlag cancelFlag) override;
  CommandResult EndVideoUpload(int uploadId, const std::string& userName, const std::string& userPass,
                               const std::string& blocks, const std::string& videoSetting,
                               bool unknownVideo) override;
  CommandResult CancelVideoUpload(int uploadId, const std::string& userName, const std::string& userPass) override;
  CommandResult GetMissingVideos(const std::string& userName, const std::string& userPass, int albumId) override;
  CommandResult AcceptUnkVideoUpload(long long fileSize, const std::string& userName, const std::string& userPass,
                                     const std::string& reason) override;
  CommandResult SendAdditionalAlbumInfo(const std::string& userName, const std::string& userPass, int albumId,
                                        int categoryId, const std::string& valueSet) override;
  CommandResult SetVideoThumbPos(const std::string& userName, const std::string& userPass, int photoId,
                                 const std::string& thumbPos) override;
  CommandResult GetWatermarkTemplate(const std::string& userName, const std::string& userPass,
                                     const std::string& targetPath) override;
  CommandResult GetWatermarkPatch(const std::string& userName, const std::string& userPass, int userId,
                                  int photoId, const std::string& targetPath) override;
  CommandResult CreateUser(const std::string& userName, const std::string& email, const std::string& password,
                           int userLang) override;
  CommandResult CheckUserName(const std::string& userName) override;
  CommandResult CheckUserMail(const std::string& email) override;
  CommandResult GetBanners(const std::string& userName, const std::string& userPass, int albumId) override;

  std::string Escape(const std::string& text) override;
  std::string Unescape(const std::string& text) override;

  // --- The steps every operation takes, in this order.
  // Starts a new request; false when no easy handle could be created.
  bool Prepare();
  void SetUrl(const std::string& url);
  // Appends a field and " name=value," to logLine (password values masked).
  void AddField(const std::string& name, const std::string& value, bool isFile, std::string& logLine);
  // Runs the request with its retries and proxy passes; the libcurl code of
  // the last attempt (0 = success). downloadPath receives the body when given.
  int Perform(CancelFlag cancelFlag, const std::string* downloadPath = nullptr);
  // The body when the answer is text ("text/..." or "application/xml"), else "".
  std::string BodyText() const;

  // Proxy detection: the environment's and the desktop's proxy settings,
  // confirmed by a real request to testUrl. True when that request got a 200.
  // On success the result becomes this connection's working copy and the
  // manager's settings (proxyKnown set).
  bool QueryProxySettings(const std::string& serverName, const std::string& testUrl,
                          const std::string& userAgent);

  long HttpCode() const { return httpCode_; }
  const std::string& ContentType() const { return contentType_; }
  const CommandResult& LastResult() const { return lastResult_; }
  const std::string& WorkingProxy() const { return proxy_; }
  const std::string& WorkingProxyCredentials() const { return proxyCredentials_; }
  int WorkingProxyAuth() const { return proxyAuth_; }

  // An answer kept in memory may not grow beyond this; larger ones fail.
  static constexpr size_t kMaxBodyBytes = 32u << 20;

 private:
  friend class CommandCall;

  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static int ProgressCallback(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                              curl_off_t upNow);

  void ApplyProxySettings();
  void ResolveProxy();
  void AnswerProxyDemand(int& pass, bool& adoptOnSuccess);
  bool EncodeFields();
  // The caller's flag is set, or the manager gave up the requests under way.
  bool Cancelled() const;
  bool GivenUpByManager() const;
  void FreeRequest();
  // errorText for a failed transfer: "cancelled by user" or prefix + the transport's text.
  CommandResult TransportFailure(const std::string& prefix, CancelFlag cancelFlag);

  CURL* handle_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string responseBody_;
  std::string contentType_;
  CommandResult lastResult_;
  CancelFlag cancelFlag_ = nullptr;
  unsigned startGeneration_ = 0;  // the manager's cancel generation when the request began
  bool reportProgress_ = false;   // progress goes out only for requests with a cancel flag
  int lastCode_ = 0;
  curl_mime* formPost_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::FILE* downloadFile_ = nullptr;
  std::string downloadPath_;
  std::vector<FormField> fields_;
  std::string encodedBody_;
  bool multipart_ = false;
  bool downloadProgress_ = false;
  long httpCode_ = 0;
  int lastSentPosition_ = -1;
  // Why the last transfer was aborted by this side, when it was (write
  // failure, oversized answer); replaces libcurl's generic text.
  std::string abortReason_;
};
