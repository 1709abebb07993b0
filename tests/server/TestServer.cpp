/*
 * Runs two kinds of loopback HTTP server for the transport tests. RecordingServer wraps an httplib
 * server listening on its own thread. Each GET or POST becomes a ReceivedRequest holding headers,
 * the raw query and the decoded form or multipart fields. That request is appended to a
 * mutex-guarded list and answered by the current handler, or by Reply::Ok() when none is set.
 * RawAnswerServer uses a plain socket and a polling thread: it reads each request up to its
 * Content-Length, writes one fixed raw answer and counts connections. Both stop and join their
 * thread in the destructor.
 */
#include "tests/server/TestServer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

namespace {

// Decodes one form token. '+' is turned into a space first because curl_easy_unescape only handles
// percent escapes; for example "a+b%26c" gives "a b&c".
std::string Decode(const std::string& text) {
  std::string plus = text;
  for (char& c : plus)
    if (c == '+') c = ' ';
  int length = 0;
  char* plain = curl_easy_unescape(nullptr, plus.data(), static_cast<int>(plus.size()), &length);
  std::string result(plain, static_cast<size_t>(length));
  curl_free(plain);
  return result;
}

// Splits a urlencoded body on '&' and each pair at its first '=', keeping order and duplicates. A
// pair without '=' gives an empty value, and "a=1&&b" gives three fields, the middle one with an
// empty name. An empty body gives no fields.
std::vector<ReceivedField> DecodeForm(const std::string& body) {
  std::vector<ReceivedField> fields;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(pos, end - pos);
    // Stepping past the '&' also ends the loop after the last pair, since pos then exceeds
    // body.size().
    pos = end + 1;
    size_t eq = pair.find('=');
    ReceivedField field;
    field.name = Decode(pair.substr(0, eq));
    if (eq != std::string::npos) field.value = Decode(pair.substr(eq + 1));
    fields.push_back(field);
  }
  return fields;
}

}  // namespace

// Names compare case-insensitively because HTTP header names may arrive in any case. The first
// match in multimap order wins, and a missing header gives "", which HasHeader tells apart from a
// header sent empty.
std::string ReceivedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

bool ReceivedRequest::HasHeader(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (::strcasecmp(key.c_str(), name.c_str()) == 0) return true;
  return false;
}

std::vector<std::string> ReceivedRequest::FieldNames() const {
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.name);
  return names;
}

std::string ReceivedRequest::Field(const std::string& name) const {
  for (const auto& f : fields)
    if (f.name == name) return f.value;
  return {};
}

struct RecordingServer::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  Handler handler;
  std::vector<ReceivedRequest> requests;

  // The request is recorded and the handler copied under the lock, then the copy runs outside it.
  // A slow handler therefore does not block SetHandler or the readers, and a handler replaced
  // meanwhile is not destroyed while running.
  void Answer(ReceivedRequest request, httplib::Response& res) {
    Handler h;
    {
      std::lock_guard<std::mutex> guard(mutex);
      requests.push_back(request);
      h = handler;
    }
    Reply reply = h ? h(request) : Reply::Ok();
    res.status = reply.status;
    if (reply.contentType.empty()) res.body = reply.body;
    else res.set_content(reply.body, reply.contentType.c_str());
  }
};

RecordingServer::RecordingServer() : impl_(std::make_unique<Impl>()) {
  // Shared by GET and POST. Copies method, path, Content-Type and every header, plus the text
  // after '?' in the raw target, with the query left undecoded.
  auto record = [](const httplib::Request& req) {
    ReceivedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.contentType = req.get_header_value("Content-Type");
    for (const auto& [key, value] : req.headers) r.headers.emplace(key, value);
    size_t q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    return r;
  };
  impl_->server.Get(".*", [this, record](const httplib::Request& req, httplib::Response& res) {
    impl_->Answer(record(req), res);
  });
  // POST takes the content-reader form so the body is streamed. For multipart, each part header
  // opens a new field and its data chunks are appended to the last field. Any other body is
  // gathered whole and decoded as a urlencoded form.
  impl_->server.Post(".*", [this, record](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
    ReceivedRequest r = record(req);
    bool complete;
    if (req.is_multipart_form_data()) {
      complete = reader(
          [&](const httplib::MultipartFormData& part) {
            r.fields.push_back({part.name, {}, !part.filename.empty(), part.filename});
            return true;
          },
          [&](const char* data, size_t length) {
            r.fields.back().value.append(data, length);
            // bodySize counts only part contents, not the multipart boundaries and part headers.
            r.bodySize += length;
            return true;
          });
    } else {
      std::string body;
      complete = reader([&](const char* data, size_t length) {
        body.append(data, length);
        return true;
      });
      r.bodySize = body.size();
      r.fields = DecodeForm(body);
    }
    // A request whose body broke off is not counted: the server never saw it whole.
    if (!complete) {
      res.status = 400;
      return;
    }
    impl_->Answer(std::move(r), res);
  });
  // Binding first fixes port_ before listening starts. The spin that follows keeps the constructor
  // from returning before the server runs, so a test's first request cannot be refused.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RecordingServer::~RecordingServer() {
  // stop makes listen_after_bind return, which lets the join finish.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string RecordingServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

void RecordingServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::vector<ReceivedRequest> RecordingServer::Requests() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->requests;
}

size_t RecordingServer::Count() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->requests.size();
}

ReceivedRequest RecordingServer::Last() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  // Gives an empty ReceivedRequest when nothing has arrived, so checks on Last() fail on their
  // values.
  return impl_->requests.empty() ? ReceivedRequest {} : impl_->requests.back();
}

void RecordingServer::Clear() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->requests.clear();
}

// addr is zero-initialized, so port 0 lets the system choose a free loopback port, read back with
// getsockname.
RawAnswerServer::RawAnswerServer(std::string rawAnswer) : answer_(std::move(rawAnswer)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 8);
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawAnswerServer::~RawAnswerServer() {
  // Serve sees stopping_ between polls of at most 50 ms, so the join waits for that poll plus any
  // connection still being read.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
}

std::string RawAnswerServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

void RawAnswerServer::Serve() {
  while (!stopping_) {
    pollfd p {listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    // Counted on accept, before reading, so every attempt counts even if the client gives up
    // mid-answer.
    ++connections_;
    // Read the head and a body of Content-Length bytes, then answer.
    std::string in;
    char buf[4096];
    size_t need = std::string::npos;
    while (true) {
      pollfd q {fd, POLLIN, 0};
      // Two seconds without data end the read, and the answer is written anyway.
      if (::poll(&q, 1, 2000) <= 0) break;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      size_t head = in.find("\r\n\r\n");
      // Content-Length is parsed once, from a lowercased copy of the head, when the blank line
      // first appears. For example, a head ending at offset 100 with "Content-Length: 19" gives
      // need = 100 + 4 + 19 = 123. Without the header the body counts as empty.
      if (head != std::string::npos && need == std::string::npos) {
        size_t cl = 0;
        std::string lower = in.substr(0, head);
        for (char& c : lower) c = static_cast<char>(::tolower(c));
        size_t pos = lower.find("content-length:");
        if (pos != std::string::npos) cl = std::stoul(lower.substr(pos + 15));
        need = head + 4 + cl;
      }
      if (need != std::string::npos && in.size() >= need) break;
    }
    // The raw text goes out in one write and the socket is shut down at once. A Content-Length
    // larger than the text sent therefore reaches the client as an answer cut short.
    ssize_t ignored = ::write(fd, answer_.data(), answer_.size());
    (void)ignored;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

}  // namespace testsupport
