#pragma once
// A browser's (or the client's) request for a page or a file, as the page
// handlers see it.
#include <map>
#include <string>

#include "service/Answer.h"
#include "service/FormData.h"

namespace service {

struct WebRequest {
  std::string method;      // GET, HEAD or POST
  std::string path;        // decoded, starting with "/"
  std::string host;        // the Host header without changes
  Form query;              // the query string's fields
  Form body;               // form fields of a POST
  std::map<std::string, std::string> cookies;
  std::string remote;
  std::string userAgent;
  std::string adminToken;  // the X-Admin-Token header

  // A field of the body, else of the query.
  std::string Field(const std::string& name) const {
    return body.Has(name) ? body.Get(name) : query.Get(name);
  }
};

std::map<std::string, std::string> ParseCookies(const std::string& header);

// Text made safe for HTML element content and attribute values.
std::string HtmlEscape(const std::string& text);
// HtmlEscape, then line breaks as <br>.
std::string HtmlText(const std::string& text);
// A complete page in the service's look.
std::string HtmlPage(const std::string& title, const std::string& body, const std::string& webBase);
HttpReply NotFoundPage(const std::string& webBase);
std::string ContentTypeFor(const std::string& fileName);

}  // namespace service
