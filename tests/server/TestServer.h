#pragma once
// Small real HTTP servers on 127.0.0.1 for the transport tests: one that
// records every request with its form fields in the order they arrived and
// answers through a handler, and one that breaks off its answers.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ReceivedField {
  std::string name;
  std::string value;     // for a file part: its content
  bool isFile = false;
  std::string fileName;  // for a file part
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string query;        // the raw query text
  std::string contentType;  // of the request
  std::multimap<std::string, std::string> headers;  // names as sent
  std::vector<ReceivedField> fields;
  size_t bodySize = 0;

  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // Field names in order.
  std::vector<std::string> FieldNames() const;
  // Value of the first field of that name ("" when missing).
  std::string Field(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string contentType = "text/xml";  // "" sends no Content-Type header
  std::string body;

  static Reply Xml(const std::string& body, int status = 200) { return {status, "text/xml", body}; }
  static Reply Ok(const std::string& value = {}) {
    return Xml("<result>OK</result><value>" + value + "</value>");
  }
};

class RecordingServer {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  // Answers Reply::Ok() until a handler is set.
  RecordingServer();
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string Host() const;
  void SetHandler(Handler handler);

  std::vector<ReceivedRequest> Requests() const;
  size_t Count() const;
  ReceivedRequest Last() const;
  void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// Accepts connections, reads each request, answers with the given raw text
// and closes the connection (so an answer can be cut short).
class RawAnswerServer {
 public:
  explicit RawAnswerServer(std::string rawAnswer);
  ~RawAnswerServer();
  std::string Host() const;
  int Connections() const { return connections_.load(); }

 private:
  void Serve();
  std::string answer_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_ {0};
  std::atomic<bool> stopping_ {false};
  std::thread thread_;
};

}  // namespace testsupport
