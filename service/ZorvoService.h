#pragma once
// The reference photo-album service as one object: open the data folder,
// run the set-up actions, bind, serve until stopped. The executable
// zorvo-service wraps it; tests may also run it in-process.
#include <memory>
#include <string>

#include "platform/FileLock.h"
#include "service/ServiceContext.h"
#include "service/ServiceOptions.h"

namespace httplib {
class Server;
class Request;
class Response;
class ContentReader;
}  // namespace httplib

namespace service {

class ZorvoService {
 public:
  explicit ZorvoService(ServiceOptions options);
  ~ZorvoService();
  ZorvoService(const ZorvoService&) = delete;
  ZorvoService& operator=(const ZorvoService&) = delete;

  // Creates the data folder, the database and the service's key. A data
  // folder serves one service at a time; set-up actions alone (--no-serve)
  // may run beside the service that serves it.
  bool Open(std::string* error);
  // --add-user and --seed-demo.
  bool RunSetup(std::string* error);
  // Binds the listen address; the port in use, or -1 with a reason.
  int Bind(std::string* error);
  // Serves requests until Stop(); false when serving could not start.
  bool Serve();
  void Stop();

  ServiceContext& Context() { return *ctx_; }
  int Port() const { return port_; }

 private:
  void HandleHttp(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);

  std::unique_ptr<ServiceContext> ctx_;
  platform::FileLock dataLock_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
};

}  // namespace service
