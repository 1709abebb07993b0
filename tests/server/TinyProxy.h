#pragma once
// A real tinyproxy on a free loopback port with its own configuration,
// optionally demanding BasicAuth, running for the life of the object.
#include <sys/types.h>

#include <string>

namespace testsupport {

class TinyProxy {
 public:
  // Empty user: no authentication.
  TinyProxy(const std::string& folder, const std::string& user = {}, const std::string& password = {});
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  bool Running() const { return pid_ > 0 && ready_; }
  int Port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string Address() const;
  std::string Log() const;

  static bool Available();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
  std::string logPath_;
};

}  // namespace testsupport
