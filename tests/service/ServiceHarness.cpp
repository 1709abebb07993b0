/*
 * Runs the service executable as a child process and reaches it over HTTP through libcurl easy
 * handles. Post and Get each make a fresh handle and pass it to Perform, which collects the body,
 * the Set-Cookie lines and Location into an HttpResult. ServiceProcess::Start forks the service on
 * port 0 and reads its stdout until the chosen port is announced. Every URL helper is built on
 * that port, so Start must succeed before any request. ServiceTest registers two accounts in SetUp
 * and wraps command and upload requests with their credentials, parsing each answer into a
 * CommandResult.
 */
#include "tests/service/ServiceHarness.h"

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/XmlTags.h"
#include "platform/Digest.h"

namespace servicetest {

namespace {

// libcurl write callback that appends each body chunk to the std::string given as WRITEDATA;
// returning the full byte count tells libcurl the chunk was taken, and any other count aborts the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Header callback, called once per header line. value() returns the text after a case-insensitive
// name prefix, with trailing CR/LF and leading spaces removed; "Location:  /next" followed by CRLF
// gives "/next". A line no longer than the name, or one with another name, gives an empty string,
// so empty headers are never recorded.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  std::string line(data, size * count);
  auto* result = static_cast<HttpResult*>(user);
  auto value = [&](const char* name) -> std::string {
    size_t n = std::strlen(name);
    if (line.size() <= n || strncasecmp(line.c_str(), name, n) != 0) return {};
    std::string v = line.substr(n);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
    size_t start = v.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : v.substr(start);
  };
  std::string cookie = value("Set-Cookie:");
  // Every Set-Cookie line is kept in arrival order, while a later Location line replaces an
  // earlier one.
  if (!cookie.empty()) result->cookies.push_back(cookie);
  std::string location = value("Location:");
  if (!location.empty()) result->location = location;
  return size * count;
}

// status and contentType are filled only when the transfer succeeds, so a connection failure or
// the 60-second timeout leaves status at 0. The header list has to stay alive until
// curl_easy_perform returns, which is why it is freed last.
HttpResult Perform(CURL* curl, const std::string& url, const std::vector<std::string>& headers) {
  HttpResult result;
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // "*" makes libcurl bypass any proxy from the environment for every host, so requests go
  // straight to the local service.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) result.contentType = type;
  }
  curl_slist_free_all(list);
  return result;
}

}  // namespace

// With any file parts the request is multipart: the fields in their given order, then the files,
// then eof=1 when asked for. Without files the fields are URL-encoded, so {"a","x y"} with addEof
// gives a=x%20y&eof=1.
HttpResult Post(const std::string& url, const Fields& fields, const std::vector<FilePart>& files, bool addEof,
                const std::vector<std::string>& headers) {
  CURL* curl = curl_easy_init();
  curl_mime* mime = nullptr;
  std::string body;
  if (!files.empty()) {
    mime = curl_mime_init(curl);
    for (const auto& [name, value] : fields) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    for (const FilePart& file : files) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, file.name.c_str());
      curl_mime_filename(part, file.fileName.c_str());
      curl_mime_data(part, file.content.data(), file.content.size());
    }
    if (addEof) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, "eof");
      curl_mime_data(part, "1", CURL_ZERO_TERMINATED);
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  } else {
    for (const auto& [name, value] : fields) {
      // Name and value are escaped separately, so an '&' or '=' inside either one cannot split the
      // pair.
      char* n = curl_easy_escape(curl, name.c_str(), static_cast<int>(name.size()));
      char* v = curl_easy_escape(curl, value.c_str(), static_cast<int>(value.size()));
      body += (body.empty() ? "" : "&") + std::string(n) + "=" + v;
      curl_free(n);
      curl_free(v);
    }
    if (addEof) body += (body.empty() ? "" : "&") + std::string("eof=1");
    // POSTFIELDS does not copy the data, so body, a local of this function, must outlive Perform.
    // The explicit size stops libcurl from measuring the body with strlen.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  HttpResult result = Perform(curl, url, headers);
  // The mime tree is freed only after Perform, because the handle uses it during the transfer.
  if (mime != nullptr) curl_mime_free(mime);
  curl_easy_cleanup(curl);
  return result;
}

HttpResult Get(const std::string& url, const std::vector<std::string>& headers) {
  CURL* curl = curl_easy_init();
  HttpResult result = Perform(curl, url, headers);
  curl_easy_cleanup(curl);
  return result;
}

std::string Md5(const std::string& text) { return platform::Md5Hex(text); }

std::string ServiceProgram() { return std::string(ZORVO_BIN_DIR) + "/zorvo-service"; }

ServiceProcess::~ServiceProcess() { Kill(SIGTERM); }

// Port 0 lets the OS pick a free port, which the service then prints. The parent polls the pipe in
// 200 ms slices for up to 60 seconds and stops at the announcement, at end of file or at the
// deadline.
bool ServiceProcess::Start(const std::string& dataDir, const std::vector<std::string>& extraArgs, std::string* output) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  std::vector<std::string> args = {ServiceProgram(), "--data", dataDir, "--listen",
                                   "127.0.0.1:0", "--admin-token", kAdminToken, "--quiet",
                                   "--fast-password-hash"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  pid_ = ::fork();
  // In the child only stdout is sent into the pipe. If execv fails, _exit(127) ends the child
  // without running atexit handlers.
  if (pid_ == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd {pipeFds[0], POLLIN, 0};
    if (::poll(&pfd, 1, 200) <= 0) continue;
    char buf[512];
    ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    // read returns 0 once every write end is closed, which means the child exited without
    // announcing a port.
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    size_t at = text.find("listening on http://127.0.0.1:");
    size_t end = at == std::string::npos ? std::string::npos : text.find('/', at + 30);
    if (end != std::string::npos) {
      port_ = std::stoi(text.substr(at + 30, end - at - 30));
      break;
    }
  }
  ::close(pipeFds[0]);
  if (output != nullptr) *output = text;
  // output receives everything read so far in either case, for assertion messages.
  return port_ > 0;
}

// Polls waitpid without blocking 200 times at 50 ms, about 10 seconds, then sends SIGKILL and
// waits with blocking. pid_ ends at -1 either way, so later calls, including the one in the
// destructor, do nothing.
void ServiceProcess::Kill(int signal) {
  if (pid_ <= 0) return;
  ::kill(pid_, signal);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

HttpResult ServiceProcess::Api(const std::string& endpoint, const Fields& fields,
                               const std::vector<FilePart>& files) const {
  return Post(Base() + "client14/" + endpoint, fields, files);
}

HttpResult ServiceProcess::Command(const std::string& command, const Fields& fields,
                                   const std::vector<FilePart>& files) const {
  Fields all = {{"command", command}};
  all.insert(all.end(), fields.begin(), fields.end());
  return Api("command.php", all, files);
}

bool ServiceProcess::SetKnob(const std::string& name, const std::string& value) const {
  // Admin endpoints check the X-Admin-Token header against the token passed on the command line.
  // Here eof is left out, and only HTTP 200 counts as success.
  HttpResult r = Post(Base() + "admin/knobs", {{name, value}}, {}, false, {std::string("X-Admin-Token: ") + kAdminToken});
  return r.status == 200;
}

std::string ServiceProcess::Records(const std::string& kind) const {
  return Get(Base() + "admin/records?kind=" + kind, {std::string("X-Admin-Token: ") + kAdminToken}).body;
}

// SetUp passes each account as an --add-user group of email, password and name. extraArgs_ is
// appended after them, so a subclass must fill it before SetUp runs.
void ServiceTest::SetUp() {
  dataDir = dir / "data";
  std::vector<std::string> args = {"--add-user", "alice@zorvo.test", "alice-pw", "alice",
                                   "--add-user", "bob@zorvo.test",   "bob-pw",   "bob"};
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  std::string output;
  ASSERT_TRUE(service.Start(dataDir, args, &output)) << output;
}

// The restart reuses the same data folder without the add-user or extra arguments, so any state
// comes from the folder. The port is read again, and Base() follows it.
void ServiceTest::Restart(int signal) {
  service.Kill(signal);
  std::string output;
  ASSERT_TRUE(service.Start(dataDir, {}, &output)) << output;
}

Fields ServiceTest::Credentials(const std::string& user) const {
  // The password is sent as the MD5 hex of the name plus "-pw", which matches the passwords SetUp
  // registers.
  return {{"userName", user}, {"userPass", Md5(user + "-pw")}};
}

CommandResult ServiceTest::Call(const std::string& user, const std::string& command, const Fields& fields,
                                const std::vector<FilePart>& files) const {
  Fields all = Credentials(user);
  all.insert(all.end(), fields.begin(), fields.end());
  // The fields end up in this order: command, credentials, then the caller's fields. The body is
  // parsed whatever the HTTP status.
  return ParseAnswer(service.Command(command, all, files).body);
}

int ServiceTest::CreateAlbum(const std::string& user, const std::string& serverDir,
                             const std::vector<std::string>& items, const std::string& extraAlbumXml) const {
  CommandResult r = Call(user, "CreateAlbum",
                         {{"serverDir", serverDir}, {"albumSetting", AlbumSettingXml(serverDir, serverDir, items, extraAlbumXml)}});
  // serverDir is used as the album name too. On success value holds the new album number, and any
  // failure gives 0.
  return r.Succeeded() ? std::stoi(r.value) : 0;
}

CommandResult ServiceTest::Upload(const std::string& user, int albumId, const std::string& directory,
                                  const std::string& fileName, const std::string& content,
                                  const std::string& setting) const {
  Fields fields = Credentials(user);
  // The credentials come first, then directory, albumID and setting. The file goes in a part named
  // soubor, and Post adds eof=1 after it.
  fields.insert(fields.end(), {{"directory", directory}, {"albumID", std::to_string(albumId)}, {"setting", setting}});
  return ParseAnswer(service.Api("upload.php", fields, {{"soubor", fileName, content}}).body);
}

std::string AlbumSettingXml(const std::string& name, const std::string& serverDir, const std::vector<std::string>& items,
                            const std::string& extra) {
  // The elements are separated by tabs. photoCount is the number of items, extra is placed right
  // after maxSizeThumb, and the items are joined in order inside photos.
  std::string xml = "<album>\t<albumID>0</albumID>\t<name>" + name + "</name>\t<desc>Test album</desc>" +
                    "\t<create></create>\t<expiration></expiration>\t<autorID></autorID>\t<size></size>" +
                    "\t<localPath>/home/user/Photos</localPath>\t<photoCount>" + std::to_string(items.size()) +
                    "</photoCount>\t<serverDir>" + serverDir + "</serverDir>\t<maxSizeImage>1200</maxSizeImage>" +
                    "\t<maxSizeThumb>100</maxSizeThumb>" + extra + "\t<thumbName></thumbName>\t<photosUrl></photosUrl>" +
                    "\t<videosUrl></videosUrl>\t<albumCategory>1</albumCategory>\t<albumTags></albumTags>" +
                    "\t<manualDateInterval>0</manualDateInterval>\t<startDateInterval></startDateInterval>" +
                    "\t<endDateInterval></endDateInterval>\t<defaultWatermark>0</defaultWatermark><photos>\n";
  for (const std::string& item : items) xml += item;
  return xml + "</photos></album>";
}

std::string ItemXml(const std::string& fileName, int photoId, bool video) {
  return "<photo>\t<photoID>" + std::to_string(photoId) + "</photoID>\t<name>" + fileName + "</name>\t<desc></desc>" +
         "\t<fileName>" + fileName + "</fileName>\t<autorID></autorID>\t<fileSize>0</fileSize>" +
         "\t<fileSizeOriginal>0</fileSizeOriginal>\t<width>800</width>\t<height>600</height>\t<index>1</index>" +
         "\t<exif></exif>\t<GPS></GPS>\t<public>1</public>\t<rotate>0</rotate>\t<OriginalCode>0</OriginalCode>" +
         "\t<fileFullName>/home/user/Photos/" + fileName + "</fileFullName>\t<type>" + (video ? "video" : "photo") +
         "</type>\t<isVideo>" + (video ? "1" : "0") + "</isVideo>\t<isHdPhoto>0</isHdPhoto>" +
         "\t<hasWatermark>0</hasWatermark></photo>\n";
}

// An empty error code maps to 0; any other code must be numeric, because std::stoi throws on text.
int ErrorCodeOf(const CommandResult& result) { return result.errorCode.empty() ? 0 : std::stoi(result.errorCode); }

}  // namespace servicetest
