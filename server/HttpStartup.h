#pragma once
// What start-up and shutdown call to bring up and take down the HTTP side,
// in start-up order (the StartupSteps hook that makes each call):
//   InitHttpLibrary()                      InitHttp: before any other thread or connection
//   ApplyConnectionSettingsFile(dir)       ApplyConnectionSettings: program folder (GetProgramDir())
//   CreateStartupConnection()              TestConnection, then RunConnectionTest(); on failure show
//                                          ConnectionTestFailureText() and end
//   FetchStartupMessage()                  ShowStartupMessage
//   HttpManager().SetMainWindow(w)         RunMainWindow
// and at shutdown DestroyStartupConnection() (DestroyHttp), then CleanupHttpLibrary() (ReleaseHttp).
#include <string>

#include "server/HttpConnect.h"
#include "server/ProxySettings.h"

// curl_global_init(CURL_GLOBAL_ALL) once per process; later calls do nothing.
bool InitHttpLibrary();
// curl_global_cleanup once, after every connection is gone.
void CleanupHttpLibrary();

// Reads programDir + "zorvo_proxy_setting.ini" and applies it: the proxy and
// its user to the program's manager, the client name "zorvo pruvodce" and the
// full version, and the web and upload hosts ("Domain" wins over
// "UploadDomain" for uploads). A missing file changes nothing but the client.
ProxyIniSettings ApplyConnectionSettingsFile(const std::string& programDir);
// The host part of the same, for a settings record already read.
void ApplyConnectionSettings(const ProxyIniSettings& settings);

// The connection that start-up requests use, owned program-wide.
CHttpConnect& CreateStartupConnection();
CHttpConnect* StartupConnection();
void DestroyStartupConnection();

struct ConnectionTestResult {
  bool passed = false;
  long long millis = 0;     // how long the test took (connectMillis)
  std::string errorText;    // the request's error text when it failed
  std::string body;         // the answer as it came
};

// The connection test: the answer's "value" must read "ZorvoNet".
ConnectionTestResult RunConnectionTest(CHttpConnect& connection);

// The text of the failure box: the localized "msgHttpError" filled with the
// upload host, the localized "msgError" and the error text, then the program
// name and version; with the "trace" switch the answer's body, and the trace
// window's text when that is open (not empty).
std::string ConnectionTestFailureText(const ConnectionTestResult& result, bool traceSwitch,
                                      const std::string& traceWindowText);

struct StartupMessage {
  bool show = false;    // the service has a message
  bool isError = false; // "error" is "true": show as an error and end the program
  std::string text;
};
StartupMessage FetchStartupMessage(CHttpConnect& connection);
