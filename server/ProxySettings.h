#pragma once
// The connection settings file next to the program, the authentication-scheme
// parser, and the older scrambled form of stored proxy credentials.
#include <string>
#include <string_view>

inline constexpr std::string_view kProxySettingsFileName = "zorvo_proxy_setting.ini";

struct ProxyIniSettings {
  std::string domain;         // "Domain": web host, and upload host when set
  std::string uploadDomain;   // "UploadDomain"
  std::string proxyHost;      // "ProxyHost"
  std::string proxyPort;      // "ProxyPort"
  std::string proxyUserName;  // "ProxyUserName"
  std::string proxyPassword;  // "ProxyPassword"
};

// Lines end at CR or LF; everything from the first "/" on is ignored; a line
// is key "=" value split at the first "=" (not at position 0); keys are exact.
// A missing or unreadable file gives empty texts. hasProxyHost (optional)
// tells whether "ProxyHost" was non-empty.
ProxyIniSettings ParseProxyIni(std::string_view text, bool* hasProxyHost = nullptr);
ProxyIniSettings ReadProxyIni(const std::string& path, bool* hasProxyHost = nullptr);

// Authentication mask from a Proxy-Authenticate text: "basic" 1, else "ntlm"
// 8, else "digest" 2 (ASCII case-insensitive); false when none is named.
bool ParseAuthScheme(std::string_view text, int& mask);

// A proxy list that names an HTTP proxy ("http=a:8080;https=b:8443") gives
// that proxy; any other text is returned unchanged.
std::string HttpProxyFromList(std::string_view proxyList);

// The older scrambled form: each byte XOR the key read backwards (bytes 0, 12,
// 24, ... unchanged), as two lowercase hexadecimal digits per byte. The key
// is 12 ASCII letters: the setting "setup"/"proxykey" when it holds one, else
// the built-in key.
std::string ProxyScrambleKey();
std::string ScrambleHex(std::string_view text, std::string_view key);
// Ends the text at the first zero byte.
std::string UnscrambleHex(std::string_view hex, std::string_view key);
// Even length and lowercase hexadecimal digits only.
bool IsScrambledHexForm(std::string_view stored);
