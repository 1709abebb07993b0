/*
 * Brings up and takes down the HTTP side and makes the start-up requests. InitHttpLibrary and
 * CleanupHttpLibrary share two flags under one mutex, so the library is set up at most once and
 * cleaned up at most once, and only after a successful set-up. The settings file feeds the
 * program's manager and the host setters. One start-up connection, made on first demand under its
 * own mutex, serves the connection test and the message fetch. At shutdown it is destroyed before
 * the library is cleaned up.
 */
#include "server/HttpStartup.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "app/LocalizeHook.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/Version.h"
#include "app/XmlTags.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"

namespace {

std::mutex g_libraryMutex;
bool g_libraryReady = false;
bool g_libraryCleaned = false;

std::mutex g_startupMutex;
ConnectionPtr g_startupConnection;

}  // namespace

bool InitHttpLibrary() {
  std::lock_guard<std::mutex> guard(g_libraryMutex);
  if (g_libraryReady) return true;
  CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
  if (code != CURLE_OK) {
    TraceText(kTraceError, std::string("curl_global_init failed: ") + curl_easy_strerror(code));
    return false;
  }
  g_libraryReady = true;
  return true;
}

void CleanupHttpLibrary() {
  std::lock_guard<std::mutex> guard(g_libraryMutex);
  // Nothing to clean after a failed or missing set-up, and a second call does nothing.
  if (!g_libraryReady || g_libraryCleaned) return;
  curl_global_cleanup();
  g_libraryCleaned = true;
}

void ApplyConnectionSettings(const ProxyIniSettings& settings) {
  CHttpMngr& manager = HttpManager();
  manager.SetProxy(settings.proxyHost, settings.proxyPort, false);
  manager.SetProxyUser(settings.proxyUserName, settings.proxyPassword, false);
  // The same client text the manager is built with, so a run that reads the file keeps the default
  // identity.
  manager.SetClient("zorvo pruvodce", GetVersionText(true, false, false) + (IsTestBuild() ? " (test)" : ""));
  if (!settings.domain.empty()) SetWebHost(settings.domain);
  if (!settings.uploadDomain.empty()) SetUploadHost(settings.uploadDomain);
  // "Domain" wins over "UploadDomain" for uploads.
  if (!settings.domain.empty()) SetUploadHost(settings.domain);
}

ProxyIniSettings ApplyConnectionSettingsFile(const std::string& programDir) {
  std::string path = programDir + std::string(kProxySettingsFileName);
  ProxyIniSettings settings = ReadProxyIni(path);
  ApplyConnectionSettings(settings);
  if (!settings.domain.empty() || !settings.uploadDomain.empty() || !settings.proxyHost.empty()) {
    // The manager's combined form is traced, e.g. host "proxy" with port "8080" gives
    // "proxy:8080"; with no host in the file, "none".
    std::string proxy = settings.proxyHost.empty() ? "none" : HttpManager().Proxy().proxy;
    TraceText(kTraceNotice, "Connection settings from " + path + ": web host " + WebHost() + ", upload host " +
                                UploadHost() + ", proxy " + proxy);
  }
  return settings;
}

CHttpConnect& CreateStartupConnection() {
  std::lock_guard<std::mutex> guard(g_startupMutex);
  // Later calls return the same connection until DestroyStartupConnection resets the pointer,
  // whose releaser releases and deletes it.
  if (!g_startupConnection) g_startupConnection = HttpManager().CreateConnection();
  return *g_startupConnection;
}

CHttpConnect* StartupConnection() {
  std::lock_guard<std::mutex> guard(g_startupMutex);
  return g_startupConnection.get();
}

void DestroyStartupConnection() {
  std::lock_guard<std::mutex> guard(g_startupMutex);
  g_startupConnection.reset();
}

ConnectionTestResult RunConnectionTest(CHttpConnect& connection) {
  ConnectionTestResult test;
  // The client name and version sent with the test come from the connection's own manager; a
  // detached connection uses the program's one.
  CHttpMngr& manager = connection.Manager() != nullptr ? *connection.Manager() : HttpManager();
  auto start = std::chrono::steady_clock::now();
  CommandResult result =
      connection.GetUrlToString(ConnectionTestUrlWithClient(manager.ClientName(), manager.ClientVersion()));
  // Measured whether the request succeeded or not, so a failure also reports how long it took.
  test.millis = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  test.body = result.value;
  if (!result.Succeeded()) {
    test.errorText = result.errorText;
  } else if (GetTag(result.value, "value") != "ZorvoNet") {
    test.errorText = "the answer of " + ConnectionTestUrl() + " is not the service's";
  } else {
    test.passed = true;
  }
  if (!test.passed) TraceText(kTraceError, "Connection test failed: " + test.errorText);
  return test;
}

std::string ConnectionTestFailureText(const ConnectionTestResult& result, bool traceSwitch,
                                      const std::string& traceWindowText) {
  std::string text = FormatWithArgs(LocalizeText("msgHttpError"),
                                    {ProxyDetectionHostName(), LocalizeText("msgError"), result.errorText});
  text += "\n\nProgram zorvo pruvodce, " + GetVersionText(true, false, true);
  if (traceSwitch) {
    // The raw answer is fenced by star lines so it stands apart in the box.
    text += "\n\n*****\n\n" + result.body + "\n\n*****\n\n";
    if (!traceWindowText.empty()) text += "\n\n*****\n\n" + traceWindowText;
  }
  return text;
}

StartupMessage FetchStartupMessage(CHttpConnect& connection) {
  StartupMessage message;
  CommandResult result = connection.GetUrlToString(MessagesUrl());
  // A failed request gives show false, so start-up goes on without a message.
  if (!result.Succeeded()) return message;
  message.text = GetTag(result.value, "value");
  message.show = !message.text.empty();
  // An error is flagged only when there is text to show.
  message.isError = message.show && GetTag(result.value, "error") == "true";
  return message;
}
