#pragma once
// Runs the real zorvo-service executable on 127.0.0.1 with a free port and a
// private data folder, and talks to it over HTTP with libcurl.
#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandResult.h"
#include "tests/support/TestEnv.h"

namespace servicetest {

struct HttpResult {
  long status = 0;
  std::string contentType;
  std::string body;
  std::vector<std::string> cookies;  // Set-Cookie values
  std::string location;
};

struct FilePart {
  std::string name;
  std::string fileName;
  std::string content;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Form posts as the client sends them: fields in order, then eof=1; with
// file parts the body is multipart.
HttpResult Post(const std::string& url, const Fields& fields, const std::vector<FilePart>& files = {},
                bool addEof = true, const std::vector<std::string>& headers = {});
HttpResult Get(const std::string& url, const std::vector<std::string>& headers = {});

std::string Md5(const std::string& text);

// The zorvo-service executable of this build.
std::string ServiceProgram();

class ServiceProcess {
 public:
  ServiceProcess() = default;
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts the service on dataDir with extra arguments and waits for its
  // "listening on" line; false (with the output so far) when it does not come.
  bool Start(const std::string& dataDir, const std::vector<std::string>& extraArgs, std::string* output = nullptr);
  // Ends it with a signal and waits for it.
  void Kill(int signal);
  int Port() const { return port_; }
  std::string Base() const { return "http://localhost:" + std::to_string(port_) + "/"; }
  std::string UserBase(const std::string& user) const {
    return "http://" + user + ".localhost:" + std::to_string(port_) + "/";
  }
  static constexpr const char* kAdminToken = "admin-token-for-tests";

  // An API call to client14/<endpoint>.
  HttpResult Api(const std::string& endpoint, const Fields& fields, const std::vector<FilePart>& files = {}) const;
  // A command.php call with "command" first.
  HttpResult Command(const std::string& command, const Fields& fields, const std::vector<FilePart>& files = {}) const;
  bool SetKnob(const std::string& name, const std::string& value) const;
  std::string Records(const std::string& kind) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A service with two accounts ("alice" and "bob", passwords "alice-pw" and
// "bob-pw") in a fresh data folder.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::vector<std::string> ExtraArgs() const { return extraArgs_; }
  void Restart(int signal);

  Fields Credentials(const std::string& user) const;
  // The parsed answer of a command with the given user's credentials first.
  CommandResult Call(const std::string& user, const std::string& command, const Fields& fields,
                     const std::vector<FilePart>& files = {}) const;
  // An album made with CreateAlbum from a setting XML with the given items;
  // returns its number.
  int CreateAlbum(const std::string& user, const std::string& serverDir, const std::vector<std::string>& items,
                  const std::string& extraAlbumXml = "") const;
  CommandResult Upload(const std::string& user, int albumId, const std::string& directory, const std::string& fileName,
                       const std::string& content, const std::string& setting = "") const;

  testsupport::TempDir dir;
  std::string dataDir;
  std::vector<std::string> extraArgs_;
  ServiceProcess service;
};

// The client's album setting XML around the given item elements.
std::string AlbumSettingXml(const std::string& name, const std::string& serverDir, const std::vector<std::string>& items,
                            const std::string& extra = "");
// The client's item XML for a photo (or video) of that file name.
std::string ItemXml(const std::string& fileName, int photoId = -1, bool video = false);
int ErrorCodeOf(const CommandResult& result);

}  // namespace servicetest
