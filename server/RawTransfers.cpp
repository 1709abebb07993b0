// Transfers that do not follow the command conventions: a page as text, a
// file download, the size-checked download, and the two watermark downloads.
#include <strings.h>
#include <unistd.h>

#include "app/Files.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/XmlTags.h"
#include "server/CommandCall.h"
#include "server/Hosts.h"

namespace {

// Failure of a download that arrived but is not what was asked for: the file goes.
CommandResult RejectDownload(CommandResult result, const std::string& path) {
  result.ok = 0;
  TraceText(kTraceError, "(R) " + result.errorText + " " + result.errorCode);
  ::unlink(path.c_str());
  return result;
}

}  // namespace

CommandResult CHttpCurl::GetUrlToString(const std::string& url, CancelFlag cancelFlag) {
  CommandCall call(*this, "GetUrlToString", url);
  if (!call.Send(cancelFlag)) return call.Failure(cancelFlag);
  CommandResult result = CommandResult::Success(BodyText());
  if (httpCode_ == 200) TraceAnswer(call.Prefix(), result.value);
  if (httpCode_ >= 400) {
    result.ok = 0;
    result.errorText = FormatString("HTTP error %ld", httpCode_);
    result.errorCode = std::to_string(httpCode_);
    TraceText(kTraceNotice, "(R) " + result.errorText);
  }
  return result;
}

CommandResult CHttpCurl::DownloadFile(const std::string& url, const std::string& path, CancelFlag cancelFlag,
                                      const std::string& expectedContentType) {
  CommandCall call(*this, "DownloadFile", url);
  downloadProgress_ = true;
  if (!call.Send(cancelFlag, &path)) return call.Failure(cancelFlag);
  CommandResult result = CommandResult::Success(BodyText());
  if (httpCode_ >= 400) {
    result.errorText = "HTTP error";
    result.errorCode = std::to_string(httpCode_);
    return RejectDownload(result, path);
  }
  if (!expectedContentType.empty() && ::strcasecmp(expectedContentType.c_str(), contentType_.c_str()) != 0) {
    result.errorText = "The server sent content of type \"" + contentType_ + "\" instead of \"" +
                       expectedContentType + "\".";
    result.errorCode = "49";
    return RejectDownload(result, path);
  }
  return result;
}

CommandResult CHttpCurl::DownloadFileChecked(const std::string& url, const std::string& path, long long expectedSize,
                                             CancelFlag cancelFlag) {
  long long size = 0;
  int downloads = 0;
  CommandResult last;
  while (size != expectedSize && downloads < 3) {
    last = DownloadFile(url, path, cancelFlag, std::string());
    ++downloads;
    size = FileExists(path) ? FileSize(path) : 0;
  }
  if (size == expectedSize) return CommandResult::Success();
  CommandResult failure = CommandResult::Failure(
      FormatString("DownloadFileChecked: %lld bytes instead of %lld after %d downloads", size, expectedSize,
                   downloads));
  if (!last.Succeeded() && !last.errorText.empty()) failure.errorText += " (" + last.errorText + ")";
  TraceText(kTraceError, failure.errorText);
  return failure;
}

CommandResult CHttpCurl::GetWatermarkTemplate(const std::string& userName, const std::string& userPass,
                                              const std::string& targetPath) {
  CommandCall call(*this, "GetWatermarkTemplate", ApiUrl("command.php"));
  call.Add("command", "GetWatermarkTemplate").Add("userName", userName).Add("userPass", userPass);
  if (!call.Send(nullptr, &targetPath)) return call.Failure();
  CommandResult result = CommandResult::Success(BodyText());
  if (httpCode_ >= 400) {
    result.errorText = "HTTP error";
    result.errorCode = std::to_string(httpCode_);
    return RejectDownload(result, targetPath);
  }
  return result;
}

CommandResult CHttpCurl::GetWatermarkPatch(const std::string& userName, const std::string& userPass, int userId,
                                           int photoId, const std::string& targetPath) {
  CommandCall call(*this, "GetWatermarkPatch", ApiUrl("command.php"));
  call.Add("command", "GetWatermarkPatch")
      .Add("userName", userName)
      .Add("userPass", userPass)
      .Add("userID", userId)
      .Add("photoID", photoId);
  if (!call.Send(nullptr, &targetPath)) return call.Failure();
  CommandResult result = CommandResult::Success(BodyText());
  if (httpCode_ < 400 && ::strcasecmp(contentType_.c_str(), "image/jpeg") == 0) return result;

  // The server's error message came down into the file; it is read like any
  // answer kept in memory, so not beyond the same size.
  if (httpCode_ == 404 && ::strncasecmp(contentType_.c_str(), "text/", 5) == 0 &&
      FileSize(targetPath) <= static_cast<int64_t>(kMaxBodyBytes)) {
    std::string text = ReadWholeFile(targetPath);
    bool found = false;
    GetTag(text, "result", &found);
    if (found) result = ParseAnswer(text);
  }
  if (result.Succeeded()) {
    if (httpCode_ >= 400) {
      result.errorText = "HTTP error";
      result.errorCode = std::to_string(httpCode_);
    } else {
      result.errorText = "bad image format";
      result.errorCode = "48";
    }
  }
  return RejectDownload(result, targetPath);
}
