/*
 * Checks names taken from requests before they reach file paths, host-name labels or stored
 * passwords. CheckNameComponent is the base check, and SplitUploadDirectory uses it together with
 * IsKindFolder. IsValidUserName ends by calling IsReservedUserName. Every check returns false on
 * bad input, and those taking a reason pointer fill it only when the pointer is non-null.
 */
#include "service/SafeNames.h"

#include <algorithm>
#include <cctype>

#include "app/Utf8.h"

namespace service {

bool CheckNameComponent(const std::string& name, std::string* reason) {
  // Every refusal after the empty case quotes the name, so the message shows the rejected text;
  // the empty case has its own wording because there is nothing to quote.
  auto refuse = [&](const std::string& why) {
    if (reason != nullptr) *reason = "The name \"" + name + "\" is not allowed: " + why + ".";
    return false;
  };
  if (name.empty()) {
    if (reason != nullptr) *reason = "A name is missing.";
    return false;
  }
  // Checked before any byte is scanned, so an overlong name is refused on its length alone.
  if (name.size() > 255) return refuse("it is longer than 255 bytes");
  if (name == "." || name == "..") return refuse("it names a parent or the current folder");
  // Refusing both separators keeps the name a single component: "a\\b" and "/x" both fail here.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return refuse("it must not contain path separators or name an absolute path");
  // Bytes are read as unsigned, so UTF-8 bytes from 0x80 up pass this loop; only 0x00 to 0x1F and
  // DEL are refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return refuse("it contains control characters");
  if (!IsValidUtf8(name)) return refuse("it is not valid UTF-8 text");
  return true;
}

bool IsKindFolder(const std::string& kind) {
  return kind == "images" || kind == "hdimages" || kind == "thumb" || kind == "diff";
}

bool SplitUploadDirectory(const std::string& directory, std::string* serverDir, std::string* kind,
                          std::string* reason) {
  size_t slash = directory.find('/');
  // Exactly one slash is required: "trip/thumb" splits, while "trip", "a/b/thumb" and "/x/" are
  // refused.
  if (slash == std::string::npos || directory.find('/', slash + 1) != std::string::npos) {
    if (reason != nullptr)
      *reason = "The upload folder \"" + directory + "\" must be the album folder, \"/\" and a kind folder.";
    return false;
  }
  std::string dir = directory.substr(0, slash);
  std::string k = directory.substr(slash + 1);
  // Only the album part is checked as a component. The kind must match the fixed list, and the
  // output pointers are written only after both parts pass.
  if (!CheckNameComponent(dir, reason)) return false;
  if (!IsKindFolder(k)) {
    if (reason != nullptr) *reason = "The upload folder \"" + directory + "\" names no kind folder of an album.";
    return false;
  }
  *serverDir = dir;
  *kind = k;
  return true;
}

bool IsReservedUserName(const std::string& name) {
  std::string lower = name;
  // Lowering the name makes the comparison ignore case, so "Admin" is reserved too. std::tolower
  // works byte by byte here, so only ASCII letters change.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* const reserved[] = {"www", kCatalogueLabel, "admin", "api", "mail", "static", "u"};
  for (const char* r : reserved)
    if (lower == r) return true;
  return false;
}

bool IsValidUserName(const std::string& name) {
  if (name.size() < 2 || name.size() > 25) return false;
  // Together with the character loop, "a-b" passes while "-ab", "ab-" and "a_b" fail; hyphens
  // inside the name, even doubled, are accepted.
  if (name.front() == '-' || name.back() == '-') return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '-') return false;
  return !IsReservedUserName(name);
}

bool IsValidEmail(const std::string& email) {
  if (email.size() < 3 || email.size() > 254) return false;
  size_t at = email.find('@');
  // The '@' needs at least one character on each side, so "@x.y" and "a@" fail.
  if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return false;
  if (email.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : email)
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\') return false;
  std::string domain = email.substr(at + 1);
  return domain.find('.') != std::string::npos && domain.front() != '.' && domain.back() != '.';
}

bool IsValidPasswordText(const std::string& password) {
  static const std::u32string extra = U"ŠŤŽšťž§ÁČÉĚÍĎŇÓŘŮÚÝáčéěíďňóřůúý";
  std::u32string chars = DecodeUtf8(password);
  // Length counts decoded code points, not bytes, so 128 accented letters pass even though they
  // take more than 128 bytes. An empty decoding is refused.
  if (chars.empty() || chars.size() > 128) return false;
  for (char32_t c : chars) {
    if (c >= 0x20 && c <= 0x7e) continue;
    if (extra.find(c) != std::u32string::npos) continue;
    return false;
  }
  return true;
}

}  // namespace service
