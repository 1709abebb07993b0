/*
 * Shared HTML and HTTP helpers for the page handlers: a Cookie header parsed into a name-to-value
 * map, text escaped for HTML, line breaks turned into <br>, a body wrapped in a full page with the
 * site's header and styles, and a Content-Type chosen from a file's extension. HtmlText builds on
 * HtmlEscape. HtmlPage and NotFoundPage escape the title and base link but insert the body exactly
 * as given, so callers must escape any text they put in it. None of these functions keep state.
 */
#include "service/WebRequest.h"

#include <algorithm>
#include <cctype>

namespace service {

// Splits on ';' and takes the name before the first '='. Only leading spaces of a name are
// trimmed, and the value is kept whole. For example, "a=1; b=2=3" gives a → "1" and b → "2=3". A
// piece without '=' is skipped. When a name repeats, emplace keeps the first value.
std::map<std::string, std::string> ParseCookies(const std::string& header) {
  std::map<std::string, std::string> cookies;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(pos, end - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      std::string name = pair.substr(0, eq);
      name.erase(0, name.find_first_not_of(' '));
      cookies.emplace(name, pair.substr(eq + 1));
    }
    // At the last piece end equals the size, so pos passes it and the loop stops.
    pos = end + 1;
  }
  return cookies;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The text is escaped first so that the <br> tags added here stay markup. "\r\n" counts as one
// break and a lone '\r' or '\n' as one each, so "a\r\n\nb" becomes "a<br><br>b".
std::string HtmlText(const std::string& text) {
  std::string escaped = HtmlEscape(text);
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\r') {
      if (i + 1 < escaped.size() && escaped[i + 1] == '\n') ++i;
      out += "<br>";
    } else if (escaped[i] == '\n') {
      out += "<br>";
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::string HtmlPage(const std::string& title, const std::string& body, const std::string& webBase) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + HtmlEscape(title) + " | zorvo</title><style>"
         "body{font-family:sans-serif;margin:0;background:#f4f4f2;color:#222}"
         "header{background:#2b4c6f;color:#fff;padding:10px 20px}header a{color:#fff;text-decoration:none;font-weight:bold}"
         "main{max-width:1100px;margin:0 auto;padding:16px 20px}"
         ".grid{display:flex;flex-wrap:wrap;gap:14px}.card{background:#fff;border:1px solid #ddd;padding:8px;width:200px}"
         ".card img{max-width:200px;max-height:160px;display:block;margin:0 auto}.card video{width:200px}"
         ".note{color:#666}.error{color:#b00020}form p{margin:6px 0}label{display:inline-block;min-width:110px}"
         ".mark{font-size:smaller;color:#a55}</style></head><body><header><a href=\"" + HtmlEscape(webBase) +
         "\">zorvo albums</a></header><main><h1>" + HtmlEscape(title) + "</h1>\n" + body + "\n</main></body></html>\n";
}

HttpReply NotFoundPage(const std::string& webBase) {
  return HttpReply::Html(HtmlPage("Not found", "<p>There is nothing at this address.</p>", webBase), 404);
}

// The extension is whatever follows the last dot, compared without case. "photo.JPG" gives
// image/jpeg, while "x.tar.gz" or a name without a dot gives application/octet-stream.
std::string ContentTypeFor(const std::string& fileName) {
  size_t dot = fileName.rfind('.');
  std::string ext = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "mp4" || ext == "m4v") return "video/mp4";
  if (ext == "xml") return "text/xml; charset=utf-8";
  if (ext == "dat" || ext == "lng" || ext == "txt") return "text/plain; charset=utf-8";
  if (ext == "zip") return "application/zip";
  return "application/octet-stream";
}

}  // namespace service
