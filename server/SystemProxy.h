#pragma once
// The proxy that the user's system is set up with: the environment
// (http_proxy, HTTP_PROXY, all_proxy, ALL_PROXY with no_proxy/NO_PROXY), then
// the desktop's settings (KDE's kioslaverc on KDE, GNOME's gsettings
// elsewhere). Only the settings are read here; a request confirms them.
#include <string>
#include <string_view>

struct SystemProxy {
  std::string proxy;        // host:port (with a scheme other than http when given); "" = direct
  std::string credentials;  // user ":" password; "" when none
  std::string source;       // where it was found, for the trace
};

SystemProxy FindSystemProxy(std::string_view serverName);

// Splits "http://user:pass@host:port/" (scheme and user optional) into the
// proxy and percent-decoded credentials; false when it names no host.
bool ParseProxyUrl(std::string_view url, std::string& proxy, std::string& credentials);

// True when host matches an entry of a no_proxy list ("*", a name, or a
// domain suffix with or without a leading dot; ports ignored).
bool HostBypassesProxy(std::string_view host, std::string_view noProxyList);
