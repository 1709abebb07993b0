#include "server/SystemProxy.h"

#include <curl/curl.h>

#include <cstdlib>

#include "app/Files.h"
#include "app/TextFormat.h"
#include "platform/Paths.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text, " \t\r\n"), " \t\r\n"); }

std::string HostWithoutPort(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    return std::string(host.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  size_t colon = host.find(':');
  return std::string(host.substr(0, colon));
}

std::string Unescape(std::string_view text) {
  int length = 0;
  char* plain = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
  if (plain == nullptr) return std::string(text);
  std::string result(plain, static_cast<size_t>(length));
  curl_free(plain);
  return result;
}

// Runs gsettings with fixed arguments and returns what it printed.
std::string RunCapture(const std::string& program, const std::string& schema, const std::string& key) {
  std::string command = "'" + program + "' get " + schema + " " + key + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return Trim(out);
}

// gsettings prints strings in single quotes.
std::string Unquote(std::string text) {
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') return text.substr(1, text.size() - 2);
  return text;
}

bool FromGnome(std::string_view serverName, SystemProxy& found) {
  std::string gsettings = FindProgram("gsettings");
  // Only a program name without quotes can be passed on.
  if (gsettings.empty() || gsettings.find('\'') != std::string::npos) return false;
  if (Unquote(RunCapture(gsettings, "org.gnome.system.proxy", "mode")) != "manual") return false;
  std::string host = Unquote(RunCapture(gsettings, "org.gnome.system.proxy.http", "host"));
  if (host.empty()) return false;
  // "['localhost', '127.0.0.0/8']" becomes "localhost,127.0.0.0/8".
  std::string ignore = RunCapture(gsettings, "org.gnome.system.proxy", "ignore-hosts");
  ignore = ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(ignore, "[", ""), "]", ""), "'", ""), " ", "");
  if (HostBypassesProxy(HostWithoutPort(serverName), ignore)) return false;
  std::string port = RunCapture(gsettings, "org.gnome.system.proxy.http", "port");
  found.proxy = port.empty() || port == "0" ? host : host + ":" + port;
  if (RunCapture(gsettings, "org.gnome.system.proxy.http", "use-authentication") == "true") {
    std::string user = Unquote(RunCapture(gsettings, "org.gnome.system.proxy.http", "authentication-user"));
    std::string password =
        Unquote(RunCapture(gsettings, "org.gnome.system.proxy.http", "authentication-password"));
    if (!user.empty()) found.credentials = user + ":" + password;
  }
  found.source = "GNOME settings";
  return true;
}

bool FromKde(std::string_view serverName, SystemProxy& found) {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = platform::HomeDir() + ".config";
  std::string text = ReadWholeFile(config + "/kioslaverc");
  bool inSection = false;
  std::string type, http, noProxy;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[Proxy Settings]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (key == "ProxyType") type = value;
    else if (key == "httpProxy") http = value;
    else if (key == "NoProxyFor") noProxy = value;
  }
  // Type 1 is a manually entered proxy; older files write "host port".
  if (type != "1" || http.empty()) return false;
  if (HostBypassesProxy(HostWithoutPort(serverName), noProxy)) return false;
  size_t space = http.rfind(' ');
  if (space != std::string::npos) http = http.substr(0, space) + ":" + http.substr(space + 1);
  if (!ParseProxyUrl(http, found.proxy, found.credentials)) return false;
  found.source = "KDE settings";
  return true;
}

}  // namespace

bool ParseProxyUrl(std::string_view url, std::string& proxy, std::string& credentials) {
  std::string_view rest = url;
  std::string scheme;
  size_t sep = rest.find("://");
  if (sep != std::string_view::npos) {
    scheme = Lower(rest.substr(0, sep));
    rest = rest.substr(sep + 3);
  }
  size_t slash = rest.find('/');
  if (slash != std::string_view::npos) rest = rest.substr(0, slash);
  credentials.clear();
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userInfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    size_t colon = userInfo.find(':');
    std::string user = Unescape(userInfo.substr(0, colon));
    std::string password = colon == std::string_view::npos ? std::string() : Unescape(userInfo.substr(colon + 1));
    if (!user.empty()) credentials = user + ":" + password;
  }
  if (rest.empty()) return false;
  proxy = scheme.empty() || scheme == "http" ? std::string(rest) : scheme + "://" + std::string(rest);
  return true;
}

bool HostBypassesProxy(std::string_view host, std::string_view noProxyList) {
  std::string name = Lower(host);
  size_t pos = 0;
  std::string list(noProxyList);
  while (pos <= list.size()) {
    size_t end = list.find_first_of(", ", pos);
    if (end == std::string::npos) end = list.size();
    std::string entry = Lower(HostWithoutPort(Trim(std::string_view(list).substr(pos, end - pos))));
    pos = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.front() == '.') entry.erase(0, 1);
    if (name == entry) return true;
    if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
        name[name.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

SystemProxy FindSystemProxy(std::string_view serverName) {
  SystemProxy found;
  std::string host = HostWithoutPort(serverName);
  std::string noProxy = Env("no_proxy");
  if (noProxy.empty()) noProxy = Env("NO_PROXY");
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    std::string value = Env(name);
    if (value.empty()) continue;
    if (HostBypassesProxy(host, noProxy)) {
      found.source = "no_proxy";
      return found;
    }
    if (ParseProxyUrl(value, found.proxy, found.credentials)) {
      found.source = name;
      return found;
    }
  }
  std::string desktop = Lower(Env("XDG_CURRENT_DESKTOP"));
  if (desktop.find("kde") != std::string::npos ? FromKde(serverName, found) : FromGnome(serverName, found))
    return found;
  found = SystemProxy {};
  found.source = "none";
  return found;
}
