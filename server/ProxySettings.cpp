#include "server/ProxySettings.h"

#include <cctype>

#include "app/Files.h"
#include "app/Settings.h"

namespace {

// The key of the older scrambled form; any 12 ASCII letters serve as long as
// writer and reader agree. The setting "setup"/"proxykey" can replace it.
constexpr std::string_view kBuiltInScrambleKey = "ZorvoNetPrxy";

bool IsTwelveLetters(std::string_view key) {
  if (key.size() != 12) return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Key character number 12 - (i mod 12), counted from 0; number 12 is the
// key's terminating zero, so every twelfth byte stays as it is.
char KeyByte(std::string_view key, size_t i) {
  size_t k = 12 - (i % 12);
  return k >= key.size() ? '\0' : key[k];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void Assign(ProxyIniSettings& s, std::string_view key, std::string_view value, bool& hasHost) {
  std::string v(value);
  if (key == "Domain") s.domain = v;
  else if (key == "UploadDomain") s.uploadDomain = v;
  else if (key == "ProxyHost") {
    s.proxyHost = v;
    hasHost = !v.empty();
  } else if (key == "ProxyPort") s.proxyPort = v;
  else if (key == "ProxyUserName") s.proxyUserName = v;
  else if (key == "ProxyPassword") s.proxyPassword = v;
}

}  // namespace

ProxyIniSettings ParseProxyIni(std::string_view text, bool* hasProxyHost) {
  ProxyIniSettings settings;
  bool hasHost = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Everything from the first "/" on is a comment ("//"), even a single one.
    size_t slash = line.find('/');
    if (slash != std::string_view::npos) line = line.substr(0, slash);
    size_t eq = line.find('=');
    if (line.empty() || eq == std::string_view::npos || eq == 0) continue;
    Assign(settings, line.substr(0, eq), line.substr(eq + 1), hasHost);
  }
  if (hasProxyHost != nullptr) *hasProxyHost = hasHost;
  return settings;
}

ProxyIniSettings ReadProxyIni(const std::string& path, bool* hasProxyHost) {
  if (!FileExists(path)) {
    if (hasProxyHost != nullptr) *hasProxyHost = false;
    return {};
  }
  return ParseProxyIni(ReadWholeFile(path), hasProxyHost);
}

bool ParseAuthScheme(std::string_view text, int& mask) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.find("basic") != std::string::npos) mask = 1;
  else if (lower.find("ntlm") != std::string::npos) mask = 8;
  else if (lower.find("digest") != std::string::npos) mask = 2;
  else return false;
  return true;
}

std::string HttpProxyFromList(std::string_view proxyList) {
  size_t pos = proxyList.find("http=");
  if (pos == std::string_view::npos) return std::string(proxyList);
  std::string_view rest = proxyList.substr(pos + 5);
  size_t end = rest.find(';');
  if (end == std::string_view::npos) end = rest.find(' ');
  return std::string(rest.substr(0, end));
}

std::string ProxyScrambleKey() {
  std::string key = ReadSetting("setup", "proxykey");
  return IsTwelveLetters(key) ? key : std::string(kBuiltInScrambleKey);
}

std::string ScrambleHex(std::string_view text, std::string_view key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i] ^ KeyByte(key, i));
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string UnscrambleHex(std::string_view hex, std::string_view key) {
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    char c = static_cast<char>(((hi << 4) | lo) ^ static_cast<unsigned char>(KeyByte(key, text.size())));
    if (c == '\0') break;
    text += c;
  }
  return text;
}

bool IsScrambledHexForm(std::string_view stored) {
  if (stored.empty() || stored.size() % 2 != 0) return false;
  for (char c : stored)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
