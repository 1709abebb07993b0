/*
 * Wraps one request on a CHttpCurl connection. The constructor prepares the handle and sets the
 * address, and Add and AddFile append form fields in call order while extending the log line. Send
 * traces that line as "(S)" and performs the transfer. Parsed and Raw turn a finished transfer
 * into a CommandResult, and both route a transfer that failed or never started through Failure.
 * TraceAnswer writes the "(R)" line and shortens long bodies.
 */
#include "server/CommandCall.h"

#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/Utf8.h"
#include "app/XmlTags.h"

namespace {

// The trace keeps the start of a long answer; the whole would crowd out the log.
constexpr size_t kTracedBodyLimit = 64 * 1024;

}  // namespace

void TraceAnswer(const std::string& prefix, const std::string& body) {
  if (body.size() <= kTracedBodyLimit) {
    TraceText(kTraceNotice, "(R) " + prefix + body);
    return;
  }
  // The byte cut can split a multi-byte character, so the partial tail is trimmed before the size
  // is added; a 100000-byte body traces its first 65536 bytes or fewer, then "... (100000 bytes)".
  std::string head = body.substr(0, kTracedBodyLimit);
  TrimIncompleteUtf8Tail(head);
  TraceText(kTraceNotice, "(R) " + prefix + head + FormatString("... (%zu bytes)", body.size()));
}

CommandCall::CommandCall(CHttpCurl& connection, const std::string& name, const std::string& url)
    : connection_(connection), prefix_(name + ": "), url_(url), logLine_(prefix_) {
  // When Prepare fails the address stays unset, every later Send returns false, and Failure
  // reports the init message.
  prepared_ = connection_.Prepare();
  if (prepared_) connection_.SetUrl(url_);
}

CommandCall& CommandCall::Add(const std::string& name, const std::string& value) {
  connection_.AddField(name, value, false, logLine_);
  return *this;
}

CommandCall& CommandCall::Add(const std::string& name, long long value) {
  return Add(name, std::to_string(value));
}

CommandCall& CommandCall::AddFile(const std::string& name, const std::string& path) {
  connection_.AddField(name, path, true, logLine_);
  return *this;
}

bool CommandCall::Send(CancelFlag cancelFlag, const std::string* downloadPath) {
  if (!prepared_) return false;
  TraceText(kTraceNotice, "(S) " + logLine_ + " " + url_);
  return connection_.Perform(cancelFlag, downloadPath) == 0;
}

CommandResult CommandCall::Failure(CancelFlag cancelFlag) {
  if (!prepared_) {
    CommandResult failure = CommandResult::Failure(prefix_ + "curl_easy_init failed");
    TraceText(kTraceError, "(R) " + failure.errorText);
    return failure;
  }
  return connection_.TransportFailure(prefix_, cancelFlag);
}

CommandResult CommandCall::Parsed(CancelFlag cancelFlag) {
  if (!Send(cancelFlag)) return Failure(cancelFlag);
  std::string body = connection_.BodyText();
  // Only the traced copy is masked; ParseAnswer below still reads the real body.
  TraceAnswer(prefix_, hideAnswerValue_ ? RemoveTag(body, "value") + MakeTag("value", kPasswordMask) : body);
  CommandResult result = ParseAnswer(body);
  bool hasResult = false;
  // hasResult tells whether a "result" tag exists at all; a 407 answer without one came from the
  // proxy rather than from the service.
  GetTag(body, "result", &hasResult);
  if (!result.Succeeded() && !hasResult && connection_.HttpCode() == 407) {
    // The proxy's own page says nothing the user can act on.
    result.errorText = prefix_ + "the proxy server asks for a valid user name and password (HTTP 407)";
  } else if (!result.Succeeded() && result.errorText.empty()) {
    // Nothing the parser could show: say what came back instead of an empty message.
    std::string type = connection_.ContentType().empty() ? "no content type" : connection_.ContentType();
    result.errorText = prefix_ + FormatString("the server's answer could not be read (HTTP status %ld, %s)",
                                              connection_.HttpCode(), type.c_str());
  }
  return result;
}

CommandResult CommandCall::Raw() {
  // Raw takes no cancel flag and reports success for any finished transfer, whatever the HTTP
  // status or body.
  if (!Send()) return Failure();
  std::string body = connection_.BodyText();
  TraceAnswer(prefix_, body);
  return CommandResult::Success(body);
}
