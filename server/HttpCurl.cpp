/*
 * Runs each server operation as one HTTP POST through a libcurl easy handle. Prepare builds a
 * fresh handle with no-cache headers, the user agent and the proxy; SetUrl and AddField describe
 * the request. Perform then encodes the body, runs the attempts and finally releases the handle,
 * form, headers and file through FreeRequest. WriteCallback keeps the answer in memory or writes
 * it to a file, and ProgressCallback turns byte counts into a window position and watches for
 * cancellation. A proxy's 407 drives a sequence of passes that reload, detect, renegotiate or ask
 * for proxy settings, and settings that got a request through are handed to the manager; the proxy
 * fields outlive each request while Prepare resets the rest.
 */
#include "server/HttpCurl.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "app/Files.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/XmlTags.h"
#include "platform/Process.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"

namespace {

// AddField replaces the values of exactly these field names with kPasswordMask in the trace line.
bool IsPasswordField(const std::string& name) {
  return name == "userPass" || name == "password" || name == "newPass";
}

// Case-insensitive prefix test that is false when text is shorter than prefix; for example
// "TEXT/xml" starts with "text/".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && ::strncasecmp(text.c_str(), prefix, n) == 0;
}

// The user part of "user:password"; "no user" when there are no credentials.
std::string UserOf(const std::string& credentials) {
  if (credentials.empty()) return "no user";
  // With no colon, find returns npos and substr takes the whole string, so "bob" and "bob:pw" both
  // give "bob".
  return credentials.substr(0, credentials.find(':'));
}

}  // namespace

CHttpCurl::CHttpCurl() = default;

CHttpCurl::~CHttpCurl() { FreeRequest(); }

// Each pointer is nulled after it is released, so Prepare, Perform's finish and the destructor can
// all call this in turn without freeing anything twice.
void CHttpCurl::FreeRequest() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  handle_ = nullptr;
  if (formPost_ != nullptr) curl_mime_free(formPost_);
  formPost_ = nullptr;
  if (headers_ != nullptr) curl_slist_free_all(headers_);
  headers_ = nullptr;
  if (downloadFile_ != nullptr) std::fclose(downloadFile_);
  downloadFile_ = nullptr;
}

// Must run before SetUrl, AddField and Perform, which all need handle_. It resets the per-request
// state but keeps the proxy fields and proxyResolved_, so the working proxy carries over to the
// new handle.
bool CHttpCurl::Prepare() {
  multipart_ = false;
  downloadProgress_ = false;
  fields_.clear();
  encodedBody_.clear();
  abortReason_.clear();
  lastSentPosition_ = -1;
  FreeRequest();

  handle_ = curl_easy_init();
  if (handle_ == nullptr) {
    lastResult_ = CommandResult::Failure("curl_easy_init failed");
    return false;
  }
  headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
  headers_ = curl_slist_append(headers_, "Pragma: no-cache");
  // An empty Expect header suppresses the 100-continue handshake.
  headers_ = curl_slist_append(headers_, "Expect:");
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
  // Without a manager, the user agent comes from HttpManager().
  CHttpMngr& manager = manager_ != nullptr ? *manager_ : HttpManager();
  curl_easy_setopt(handle_, CURLOPT_USERAGENT, manager.UserAgent().c_str());

  // Runs after the handle exists, because ApplyProxySettings does nothing while handle_ is null.
  ResolveProxy();

  // Cleared so that TransportFailure never shows libcurl text left over from an earlier request.
  errorBuffer_[0] = '\0';
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(handle_, CURLOPT_POST, 1L);
  // Worker threads use their own connections; signals must not cross them.
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  // Large uploads (photos, video blocks) go out in bigger pieces: fewer
  // system calls and callbacks per megabyte.
  curl_easy_setopt(handle_, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
  return true;
}

// Consults the manager only until the first request has resolved the proxy: a shared proxy is
// copied, or detection runs while the manager's settings are still unknown. Later requests only
// reapply the working copy to their new handle.
void CHttpCurl::ResolveProxy() {
  if (!proxyResolved_ && manager_ != nullptr) {
    ProxySnapshot shared = manager_->Proxy();
    if (!shared.proxy.empty()) {
      proxy_ = shared.proxy;
      // An empty snapshot credential keeps the credentials this connection already holds.
      if (!shared.credentials.empty()) proxyCredentials_ = shared.credentials;
      proxyAuth_ = shared.auth;
    } else if (!shared.known) {
      QueryProxySettings(ProxyDetectionHostName(),
                         ConnectionTestUrlWithClient(manager_->ClientName(), manager_->ClientVersion()),
                         manager_->UserAgent());
    }
  }
  ApplyProxySettings();
  proxyResolved_ = true;
}

void CHttpCurl::ApplyProxySettings() {
  if (proxy_.empty() || handle_ == nullptr) return;
  curl_easy_setopt(handle_, CURLOPT_PROXY, proxy_.c_str());
  // Proxy credentials win over the server's. The split happens at the first colon, so "u:p:q"
  // gives user "u" and password "p:q", and "u" alone gives an empty password.
  const std::string& credentials = !proxyCredentials_.empty() ? proxyCredentials_ : serverCredentials_;
  if (!credentials.empty()) {
    size_t colon = credentials.find(':');
    std::string user = credentials.substr(0, colon);
    std::string password = colon == std::string::npos ? std::string() : credentials.substr(colon + 1);
    curl_easy_setopt(handle_, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROXYPASSWORD, password.c_str());
  } else {
    curl_easy_setopt(handle_, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(handle_, CURLOPT_PROXYPASSWORD, nullptr);
  }
  curl_easy_setopt(handle_, CURLOPT_PROXYAUTH, static_cast<long>(proxyAuth_));
  // Only the user part reaches the trace, never the password.
  TraceText(kTraceNotice, FormatString("ApplyProxySettings: proxy %s, %s, auth %.8X", proxy_.c_str(),
                                       UserOf(credentials).c_str(), static_cast<unsigned>(proxyAuth_)));
}

void CHttpCurl::SetUrl(const std::string& url) {
  if (handle_ != nullptr) curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
}

// A single file field switches the whole request to a multipart form.
void CHttpCurl::AddField(const std::string& name, const std::string& value, bool isFile, std::string& logLine) {
  logLine += " " + name + "=" + (IsPasswordField(name) ? std::string(kPasswordMask) : value) + ",";
  fields_.push_back({name, value, isFile});
  if (isFile) multipart_ = true;
}

bool CHttpCurl::Cancelled() const { return (cancelFlag_ != nullptr && cancelFlag_->load()) || GivenUpByManager(); }

// Perform records the manager's generation in startGeneration_; any change during the request
// means the manager has given up the requests under way.
bool CHttpCurl::GivenUpByManager() const {
  return manager_ != nullptr && manager_->CancelGeneration() != startGeneration_;
}

// Produces one of three bodies: empty, multipart or url-encoded. Both non-empty forms end with the
// field eof=1; for example, the field a="x y" encodes as "a=x%20y&eof=1".
bool CHttpCurl::EncodeFields() {
  if (fields_.empty()) {
    // Every request is a POST, also one without fields: its body is empty.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, "");
    return true;
  }
  if (multipart_) {
    // The form belongs to formPost_ until FreeRequest frees it.
    formPost_ = curl_mime_init(handle_);
    for (const FormField& field : fields_) {
      curl_mimepart* part = curl_mime_addpart(formPost_);
      curl_mime_name(part, field.name.c_str());
      if (field.isFile) {
        // Checked here so that a missing file is named in the error, not found mid-transfer.
        int fd = ::open(field.value.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          abortReason_ = "cannot read the file " + field.value + ": " + platform::ErrorText();
          return false;
        }
        ::close(fd);
        curl_mime_filedata(part, field.value.c_str());
      } else {
        curl_mime_data(part, field.value.data(), field.value.size());
      }
    }
    curl_mimepart* eof = curl_mime_addpart(formPost_);
    curl_mime_name(eof, "eof");
    curl_mime_data(eof, "1", 1);
    curl_easy_setopt(handle_, CURLOPT_MIMEPOST, formPost_);
    return true;
  }
  // encodedBody_ is a member because CURLOPT_POSTFIELDS keeps only the pointer, and the text must
  // live until the transfer ends.
  for (const FormField& field : fields_) encodedBody_ += Escape(field.name) + "=" + Escape(field.value) + "&";
  encodedBody_ += "eof=1";
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(encodedBody_.size()));
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, encodedBody_.c_str());
  return true;
}

// Called by libcurl for each received chunk. Returning anything other than n aborts the transfer
// with a write error, so the 0 returns mark failure and cancellation. In memory, the bytes after a
// zero are dropped but still counted in n, so the transfer goes on.
size_t CHttpCurl::WriteCallback(char* data, size_t size, size_t count, void* userData) {
  auto* self = static_cast<CHttpCurl*>(userData);
  size_t n = size * count;
  if (self->downloadFile_ != nullptr) {
    if (std::fwrite(data, 1, n, self->downloadFile_) != n) {
      self->abortReason_ = "cannot write the file " + self->downloadPath_ + ": " + platform::ErrorText();
      return 0;
    }
  } else {
    // The answer is kept as text; a zero byte ends the chunk's text.
    const void* zero = std::memchr(data, 0, n);
    size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - data) : n;
    // kMaxBodyBytes is 32 << 20 = 33554432 bytes, so the message reads "32 MB".
    if (self->responseBody_.size() + length > kMaxBodyBytes) {
      self->abortReason_ = FormatString("the server's answer is larger than %zu MB", kMaxBodyBytes >> 20);
      return 0;
    }
    self->responseBody_.append(data, length);
  }
  // Cancellation is checked after the chunk has been stored.
  return self->Cancelled() ? 0 : n;
}

// Maps the transfer fraction onto the range from progressStart_ to progressEnd_. For example, with
// a range of 20 to 60 and 3 of 4 bytes uploaded, the fraction is 0.75 and the position is 50. A
// non-zero return makes libcurl abort the transfer.
int CHttpCurl::ProgressCallback(void* userData, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                                curl_off_t upNow) {
  auto* self = static_cast<CHttpCurl*>(userData);
  curl_off_t total = self->downloadProgress_ ? downTotal : upTotal;
  curl_off_t now = self->downloadProgress_ ? downNow : upNow;
  // A total of 0 means the size is still unknown; skipping it avoids dividing by zero.
  if (self->reportProgress_ && total > 0) {
    double fraction = std::clamp(static_cast<double>(now) / static_cast<double>(total), 0.0, 1.0);
    self->progress_ = self->progressStart_ + fraction * (self->progressEnd_ - self->progressStart_);
    int position = static_cast<int>(self->progress_);
    // The receiver only shows the integer position, so an unchanged one is not sent again.
    if (position != self->lastSentPosition_ && self->notifyWindow_ != nullptr && self->notifyWindow_->IsAlive()) {
      self->lastSentPosition_ = position;
      self->notifyWindow_->Send(self->notifyMessage_, position, 0);
    }
  }
  if (!self->Cancelled()) return 0;
  // A user's cancel needs no reason here, because TransportFailure recognises it from the flag.
  if (self->GivenUpByManager()) self->abortReason_ = "given up as the program ends";
  return 1;
}

// Passes: 0 reloads the stored settings, 1 runs detection, 2 adopts the auth methods the proxy
// offered, and 3 asks the user. Each answer sets adoptOnSuccess, and Perform increments pass
// afterwards, so a pass 0 that falls through to detection continues at pass 2.
void CHttpCurl::AnswerProxyDemand(int& pass, bool& adoptOnSuccess) {
  if (pass == 0) {
    std::string proxy, credentials = proxyCredentials_;
    int mask = proxyAuth_;
    if (manager_ != nullptr && manager_->LoadProxySettings(proxy, credentials, mask)) {
      proxy_ = proxy;
      proxyCredentials_ = credentials;
      proxyAuth_ = mask;
      ApplyProxySettings();
      adoptOnSuccess = true;
      return;
    }
    pass = 1;  // nothing stored: detection at once, in this same attempt
  }
  // Without a manager, passes 1 to 3 change nothing and the loop simply retries.
  if (manager_ == nullptr) return;
  if (pass == 1) {
    TraceText(kTraceNotice, "Proxy authentication required... ");
    bool detected = QueryProxySettings(ProxyDetectionHostName(),
                                       ConnectionTestUrlWithClient(manager_->ClientName(), manager_->ClientVersion()),
                                       manager_->UserAgent());
    // The detection found the service reachable without a proxy: the next
    // attempt goes direct instead of asking the refusing proxy again.
    if (detected && proxy_.empty()) curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    ApplyProxySettings();
    adoptOnSuccess = true;
  } else if (pass == 2) {
    long offered = 0;
    // Reads the bitmask of authentication methods the proxy offered in its 407 answer.
    if (curl_easy_getinfo(handle_, CURLINFO_PROXYAUTH_AVAIL, &offered) == CURLE_OK && offered != 0)
      proxyAuth_ = static_cast<int>(offered);
    ApplyProxySettings();
    adoptOnSuccess = true;
  } else if (pass == 3) {
    std::string user, password;
    // When the user declines, the next attempt repeats the same settings.
    if (manager_->AskProxyCredentials(user, password)) {
      proxyCredentials_ = user + ":" + password;
      ApplyProxySettings();
      adoptOnSuccess = true;
    }
  }
}

// Runs after Prepare, SetUrl and AddField. Every exit goes through finish, so the handle is freed
// on return and the next request needs Prepare again.
int CHttpCurl::Perform(CancelFlag cancelFlag, const std::string* downloadPath) {
  if (handle_ == nullptr) return lastCode_ = CURLE_FAILED_INIT;
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CHttpCurl::WriteCallback);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  // Every request watches for cancellation; only those with a flag report progress.
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CHttpCurl::ProgressCallback);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  reportProgress_ = cancelFlag != nullptr;
  startGeneration_ = manager_ != nullptr ? manager_->CancelGeneration() : 0;
  lastResult_.ok = 0;
  cancelFlag_ = cancelFlag;
  contentType_.clear();

  // Records the content type before FreeRequest destroys the handle, and stores the code in
  // lastCode_ for TransportFailure.
  auto finish = [this](int code) {
    char* type = nullptr;
    if (handle_ != nullptr && curl_easy_getinfo(handle_, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK &&
        type != nullptr)
      contentType_ = type;
    if (downloadFile_ != nullptr) {
      // Buffered bytes that cannot be written fail the transfer: no partial file passes as complete.
      bool flushed = std::fflush(downloadFile_) == 0;
      if (!flushed && code == CURLE_OK) {
        abortReason_ = "cannot write the file " + downloadPath_ + ": " + platform::ErrorText();
        code = CURLE_WRITE_ERROR;
      }
    }
    FreeRequest();
    cancelFlag_ = nullptr;
    return lastCode_ = code;
  };

  if (downloadPath != nullptr) {
    downloadPath_ = *downloadPath;
    // The "e" mode flag is the glibc way of opening with close-on-exec.
    downloadFile_ = std::fopen(downloadPath->c_str(), "wbe");
    if (downloadFile_ == nullptr) {
      abortReason_ = "cannot create the file " + *downloadPath + ": " + platform::ErrorText();
      return finish(CURLE_WRITE_ERROR);
    }
  }
  // A file field that cannot be opened stops the request before any transfer, with its reason in
  // abortReason_.
  if (!EncodeFields()) return finish(CURLE_READ_ERROR);
  // A "retry" answer from the server repeats the request only when the request sent fields.
  bool hasFields = !fields_.empty();

  int code = CURLE_OK;
  bool adoptOnSuccess = false;
  // The pass budget is 5: a 407 or a "retry" answer costs 1, and a failure costs 2. Plain failures
  // therefore give three attempts (passes 0, 2 and 4), while a 404 stops at once.
  for (int pass = 0; pass < 5;) {
    // The first attempt always runs; cancellation is checked only before a retry.
    if (pass > 0 && Cancelled()) break;  // the failed attempt's code stands
    httpCode_ = 0;
    responseBody_.clear();
    abortReason_.clear();
    // A non-zero position means an earlier attempt already wrote into the file.
    if (downloadFile_ != nullptr && std::ftell(downloadFile_) != 0) {
      // A new attempt starts the file afresh; nothing of a failed one stays in it.
      std::fflush(downloadFile_);
      if (::ftruncate(::fileno(downloadFile_), 0) != 0) {
        abortReason_ = "cannot write the file " + downloadPath_ + ": " + platform::ErrorText();
        code = CURLE_WRITE_ERROR;
        break;
      }
      std::rewind(downloadFile_);
    }
    code = curl_easy_perform(handle_);
    // httpCode_ stays 0 when no answer arrived.
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &httpCode_);

    // Proxies often close the connection right after their 407 answer while
    // the request body is still unread, which cuts the answer's body short;
    // the status line is what counts.
    bool proxyDemand = httpCode_ == 407 && (code == CURLE_OK || code == CURLE_RECV_ERROR ||
                                            code == CURLE_SEND_ERROR || code == CURLE_PARTIAL_FILE);
    // Once the passes run out after 407 answers, the result is CURLE_OK with httpCode_ 407, and
    // the caller sees the status rather than a transport error.
    if (proxyDemand) code = CURLE_OK;
    if (proxyDemand) {
      std::string credentials = !proxyCredentials_.empty() ? proxyCredentials_ : serverCredentials_;
      TraceText(kTraceNotice, FormatString("Go: pass %d, proxy %s, user %s, auth %.8X", pass, proxy_.c_str(),
                                           UserOf(credentials).c_str(), static_cast<unsigned>(proxyAuth_)));
      AnswerProxyDemand(pass, adoptOnSuccess);
      ++pass;
      continue;
    }
    if (code != CURLE_OK || httpCode_ < 200 || httpCode_ > 299) {
      if (httpCode_ == 404) break;
      pass += 2;
      continue;
    }
    char* type = nullptr;
    // An answer without a content type counts as a failure and is retried.
    if (curl_easy_getinfo(handle_, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || type == nullptr) {
      pass += 2;
      continue;
    }
    std::string contentType(type);
    // The size check requires something after "text/"; the server asks for a repeat with a result
    // tag holding "retry".
    if (contentType.size() > 5 && StartsWithNoCase(contentType, "text/") && hasFields &&
        GetTag(responseBody_, "result") == "retry") {
      ++pass;
      continue;
    }
    break;
  }
  // Settings that answered the proxy's demand are kept only when the proxy let
  // the request through; a proxy refuses a wrong password with 401 or 403 as
  // well as 407, and credentials it refused must not be remembered.
  bool refused = httpCode_ == 401 || httpCode_ == 403 || httpCode_ == 407;
  // A non-zero httpCode_ ensures that an answer actually came back.
  if (adoptOnSuccess && manager_ != nullptr && code == CURLE_OK && httpCode_ != 0 && !refused)
    manager_->AdoptWorkingProxy(proxy_, proxyCredentials_, proxyAuth_);
  return finish(code);
}

// "text/xml; charset=utf-8" passes; "text/" alone (5 characters) and "application/json" both give
// "".
std::string CHttpCurl::BodyText() const {
  if (contentType_.size() >= 6 &&
      (StartsWithNoCase(contentType_, "text/") || ::strcasecmp(contentType_.c_str(), "application/xml") == 0))
    return responseBody_;
  return {};
}

// Precedence: a user cancel, then abortReason_, then libcurl's errorBuffer_ (which FreeRequest
// leaves intact), then the generic text for lastCode_.
CommandResult CHttpCurl::TransportFailure(const std::string& prefix, CancelFlag cancelFlag) {
  lastResult_ = CommandResult();
  if (cancelFlag != nullptr && cancelFlag->load()) {
    lastResult_.errorText = "cancelled by user";
    TraceText(kTraceWarning, "(R) " + lastResult_.errorText);
  } else {
    std::string reason = !abortReason_.empty()  ? abortReason_
                         : errorBuffer_[0] != 0 ? std::string(errorBuffer_)
                                                : std::string(curl_easy_strerror(static_cast<CURLcode>(lastCode_)));
    lastResult_.errorText = prefix + reason;
    TraceText(kTraceError, "(R) " + lastResult_.errorText);
  }
  return lastResult_;
}

std::string CHttpCurl::Escape(const std::string& text) {
  char* escaped = curl_easy_escape(handle_, text.data(), static_cast<int>(text.size()));
  // An encoding failure gives "", which EncodeFields would send as an empty name or value.
  if (escaped == nullptr) return {};
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

std::string CHttpCurl::Unescape(const std::string& text) {
  int length = 0;
  // Uses the returned length, so decoded zero bytes such as "%00" stay in the result.
  char* plain = curl_easy_unescape(handle_, text.data(), static_cast<int>(text.size()), &length);
  if (plain == nullptr) return {};
  std::string result(plain, static_cast<size_t>(length));
  curl_free(plain);
  return result;
}
