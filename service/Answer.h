#pragma once
// The answer texts of the client's endpoints: "<result>", "<value>" and, for a
// failure, "<errcode>", wrapped in one root element. Payload values are
// inserted as they are (the client reads them by tag search, unescaped).
#include <string>
#include <vector>
#include <utility>

namespace service {

// Codes in "<errcode>" of a failed answer.
enum ErrorCode {
  kErrImageServer = 1,    // the file store is unavailable (the client shows a special note)
  kErrBadRequest = 2,     // a field is missing or malformed
  kErrLogin = 3,          // unknown account or wrong password digest
  kErrDenied = 4,         // the object belongs to another account
  kErrNotFound = 5,
  kErrBadName = 6,        // a name that would leave the account's storage
  kErrQuota = 7,
  kErrExists = 8,
  kErrIncomplete = 9,     // the request did not end with eof=1
  kErrStorage = 10,
  kErrBlocks = 11,        // video blocks missing or not matching
  kErrUnknownCommand = 12,
  kErrTestKnob = 99,
};

std::string OkAnswer(const std::string& value);
std::string ErrorAnswer(const std::string& message, int code);
std::string RetryAnswer();

// What a handler sends back.
struct HttpReply {
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string filePath;  // when set, the body is this file, sent in pieces

  static HttpReply Xml(std::string body) {
    HttpReply r;
    r.body = std::move(body);
    return r;
  }
  static HttpReply Ok(const std::string& value) { return Xml(OkAnswer(value)); }
  static HttpReply Error(const std::string& message, int code) { return Xml(ErrorAnswer(message, code)); }
  static HttpReply Html(std::string body, int status = 200) {
    HttpReply r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = std::move(body);
    return r;
  }
  static HttpReply Text(std::string body, std::string contentType, int status = 200) {
    HttpReply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
  }
  static HttpReply File(std::string path, std::string contentType) {
    HttpReply r;
    r.contentType = std::move(contentType);
    r.filePath = std::move(path);
    return r;
  }
  static HttpReply Redirect(const std::string& location) {
    HttpReply r;
    r.status = 302;
    r.contentType = "text/html; charset=utf-8";
    r.headers.emplace_back("Location", location);
    return r;
  }
};

}  // namespace service
