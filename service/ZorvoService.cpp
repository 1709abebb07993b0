/*
 * Runs the photo-album service. Open prepares and locks the data folder, loads the key and
 * database, and builds the stores. RunSetup adds accounts and demo data. Bind creates the HTTP
 * server and binds a port, and Serve blocks until Stop. Every GET and POST reaches HandleHttp,
 * which copies the request into a WebRequest, reads the body, then routes in a fixed order: admin
 * paths, the test delay and forced statuses, account host names, the connection test, the message
 * endpoint, client endpoints, static files, /u/ pages, then the main site. Send turns each
 * HttpReply into the library's response. All handlers share the one ServiceContext held in ctx_.
 */
#include "service/ZorvoService.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/TextFormat.h"
#include "platform/Process.h"
#include "service/Api.h"
#include "service/Credentials.h"
#include "service/DemoSeed.h"
#include "service/Records.h"
#include "service/SafeNames.h"
#include "service/Schema.h"
#include "service/ServiceLog.h"
#include "service/WebPages.h"
#include "service/WebRequest.h"

namespace service {

namespace {

// Limit for a whole request body. It is also given to the server as its payload limit, and
// ReadBody checks it again for multipart bodies.
constexpr size_t kMaxBodyBytes = 256u * 1024 * 1024;
// A URL-encoded body, and each field of a multipart body that is not a
// file, holds texts; only file parts may grow to the whole body's limit.
constexpr size_t kMaxFormBodyBytes = 32u * 1024 * 1024;
// Far more parts than any request of the client carries; each part costs
// memory of its own, so a body of empty parts cannot grow without bound.
constexpr size_t kMaxFormFields = 10000;
// Size of the server's thread pool, so at most this many requests are handled at once.
constexpr size_t kThreads = 16;

// Lowers ASCII letters byte by byte. The cast to unsigned char keeps bytes above 127 from reaching
// tolower as negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A textual prefix match on the peer address: any IPv4 127.x address, IPv6 ::1, and IPv4-mapped
// 127.x addresses.
bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Reads a POST body into fields: multipart parts as they come (file parts
// keep their file names), or a URL-encoded form. False when it is too large
// or cut off.
bool ReadBody(const httplib::Request& req, const httplib::ContentReader& reader, Form& form) {
  // Counts bytes across all parts, so the whole-body limit holds however the data is split.
  size_t total = 0;
  if (req.is_multipart_form_data()) {
    return reader(
        [&](const httplib::MultipartFormData& part) {
          if (form.fields.size() >= kMaxFormFields) return false;
          FormField field;
          field.name = part.name;
          field.filename = part.filename;
          // A part with an empty file name counts as a text field and is held to the text limit
          // below.
          field.isFile = !part.filename.empty();
          form.fields.push_back(std::move(field));
          return true;
        },
        [&](const char* data, size_t length) {
          total += length;
          // Data arriving before any part header has no field to go into, so the read is refused.
          if (total > kMaxBodyBytes || form.fields.empty()) return false;
          FormField& field = form.fields.back();
          // Text fields may each grow to kMaxFormBodyBytes; file parts are bound only by the
          // total.
          if (!field.isFile && field.value.size() + length > kMaxFormBodyBytes) return false;
          field.value.append(data, length);
          return true;
        });
  }
  // Any body that is not multipart is buffered whole, up to the text limit, whatever its type.
  std::string body;
  bool ok = reader([&](const char* data, size_t length) {
    total += length;
    if (total > kMaxFormBodyBytes) return false;
    body.append(data, length);
    return true;
  });
  if (!ok) return false;
  std::string type = Lower(req.get_header_value("Content-Type"));
  // Only a body without a Content-Type, or a URL-encoded one, is parsed into fields, and the
  // parser's result is returned. Any other type is read, left unparsed, and still counts as
  // success with no fields.
  if (type.empty() || type.rfind("application/x-www-form-urlencoded", 0) == 0)
    return ParseUrlEncoded(body, form, kMaxFormFields);
  return true;
}

// Headers from the reply are set first, then every response gets Cache-Control: no-cache. For a
// file reply, the file is streamed from disk in pieces instead of being loaded into memory.
void Send(const HttpReply& reply, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value.c_str());
  res.set_header("Cache-Control", "no-cache");
  if (reply.filePath.empty()) {
    res.set_content(reply.body, reply.contentType.c_str());
    return;
  }
  struct stat st {};
  // The stream is held by a shared_ptr that the provider lambda captures, which keeps it open for
  // as long as the library holds the provider.
  auto file = std::make_shared<std::ifstream>(reply.filePath, std::ios::binary);
  // A file that is missing or cannot be opened answers 404, whatever status the reply asked for.
  if (::stat(reply.filePath.c_str(), &st) != 0 || !*file) {
    res.status = 404;
    res.set_content("Not found", "text/plain");
    return;
  }
  res.set_content_provider(static_cast<size_t>(st.st_size), reply.contentType.c_str(),
                           [file](size_t offset, size_t length, httplib::DataSink& sink) {
                             // Each call reads at most 256 KiB starting at the given offset. The
                             // library calls again with a later offset for the rest, so the stream
                             // seeks every time.
                             std::vector<char> buffer(std::min<size_t>(length, 256 * 1024));
                             file->seekg(static_cast<std::streamoff>(offset));
                             file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                             std::streamsize got = file->gcount();
                             // A file that has shrunk since stat ends the response early rather
                             // than sending a short body.
                             if (got <= 0) return false;
                             return sink.write(buffer.data(), static_cast<size_t>(got));
                           });
}

// Without a configured token, or from an address that is not loopback, answers the same not-found
// page as any unknown address. The token comes from a "token" field (body first, then query), else
// from the X-Admin-Token header, and is compared in constant time.
HttpReply Admin(ServiceContext& ctx, const WebRequest& req) {
  if (ctx.options.adminToken.empty() || !IsLoopback(req.remote)) return NotFoundPage(ctx.WebBase());
  std::string token = req.Field("token");
  if (token.empty()) token = req.adminToken;
  if (!ConstantTimeEquals(token, ctx.options.adminToken))
    return HttpReply::Text("The admin token is wrong.\n", "text/plain; charset=utf-8", 403);
  if (req.path == "/admin/knobs") {
    if (req.method == "POST") {
      // Each field other than token and eof names a knob to set, and "reset" restores all of them.
      // Fields apply in order, so a reset listed after a setting undoes it. The first invalid
      // field returns 400, but fields applied before it stay applied.
      for (const FormField& field : req.body.fields) {
        if (field.name == "token" || field.name == "eof") continue;
        std::string error;
        if (field.name == "reset") ctx.knobs.Reset();
        else if (!ctx.knobs.Set(field.name, field.value, &error))
          return HttpReply::Text(error + "\n", "text/plain; charset=utf-8", 400);
      }
    }
    // A GET and a successful POST both answer with the current knob values.
    return HttpReply::Xml(ctx.knobs.ToXml());
  }
  if (req.path == "/admin/records") {
    // RecordsXml returns an empty string for an unknown kind, which is turned into a 400 here.
    std::string xml = RecordsXml(ctx.db, req.query.Get("kind"));
    if (xml.empty()) return HttpReply::Text("Unknown kind of records.\n", "text/plain; charset=utf-8", 400);
    return HttpReply::Xml(xml);
  }
  return NotFoundPage(ctx.WebBase());
}

}  // namespace

// The context exists from construction, so Context() is valid even before Open.
ZorvoService::ZorvoService(ServiceOptions options) : ctx_(std::make_unique<ServiceContext>()) {
  ctx_->options = std::move(options);
}

ZorvoService::~ZorvoService() { Stop(); }

bool ZorvoService::Open(std::string* error) {
  ServiceContext& ctx = *ctx_;
  // Cryptography starts before anything that hashes passwords or loads the key.
  if (!InitCrypto()) {
    if (error != nullptr) *error = "The cryptography library could not start.";
    return false;
  }
  SetFastPasswordHash(ctx.options.fastPasswordHash);
  const std::string& data = ctx.options.dataDir;
  if (!Storage::MakeFolder(data)) {
    if (error != nullptr) *error = "Cannot create the data folder " + data;
    return false;
  }
  ::chmod(data.c_str(), 0700);
  // The clean-up at start deletes partial writes; run beside a serving
  // instance it would break that instance's uploads in flight.
  dataLock_ = platform::FileLock(data + "service.lock", platform::FileLock::Mode::Try);
  const bool owner = dataLock_.IsLocked();
  // The only case that carries on without the lock is a setup-only run (not serving) while another
  // instance holds it. Serving without the lock fails, and so does a lock that failed for any
  // other reason.
  if (!owner && (ctx.options.serve || !dataLock_.HeldElsewhere())) {
    if (error != nullptr)
      *error = dataLock_.HeldElsewhere()
                   ? "Another zorvo-service is using the data folder " + data +
                         "; stop it first, or add accounts beside it with --no-serve."
                   : "Cannot lock the data folder " + data + ": " + platform::ErrorText();
    return false;
  }
  ctx.storage.SetRoot(data);
  if (!ctx.secret.Load(data + "secret.key", error)) return false;
  if (!ctx.db.Open(data + "service.db", error) || !CreateSchema(ctx.db, error)) return false;
  ctx.accounts = std::make_unique<AccountStore>(ctx.db, ctx.secret);
  ctx.albums = std::make_unique<AlbumStore>(ctx.db, ctx.storage);
  ctx.uploads = std::make_unique<VideoUploads>(ctx.db, ctx.storage);
  // Only the holder of the lock prunes stale uploads and removes partial writes, because a
  // setup-only run beside a serving instance would delete that instance's files in flight.
  if (owner) {
    ctx.uploads->PruneStale(14);
    ctx.storage.RemovePartialWrites();
  }
  ctx.knobs.Replace(ctx.options.knobs);
  if (!EnsureUpdateFolders(ctx, error)) return false;
  // With no web host set, this uses the configured port. When that port is 0, Bind replaces
  // "localhost:0" with the port the system chose.
  ctx.webHost = ctx.options.webHost.empty() ? "localhost:" + IntToString(ctx.options.listenPort) : ctx.options.webHost;
  return true;
}

bool ZorvoService::RunSetup(std::string* error) {
  // Stops at the first account that fails; accounts added before it remain.
  for (const NewAccount& account : ctx_->options.addUsers)
    if (!AddAccount(*ctx_, account, error)) return false;
  if (ctx_->options.seedDemo && !SeedDemo(*ctx_, error)) return false;
  return true;
}

int ZorvoService::Bind(std::string* error) {
  server_ = std::make_unique<httplib::Server>();
  httplib::Server& svr = *server_;
  // The library takes ownership of the pool that this factory returns.
  svr.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  svr.set_payload_max_length(kMaxBodyBytes);
  svr.set_read_timeout(60, 0);
  svr.set_write_timeout(60, 0);
  // The client opens a connection per request; a short keep-alive lets the
  // service stop promptly.
  svr.set_keep_alive_timeout(1);
  // Address reuse only: the library's default also shares the port with any
  // other listener, so a second service on the same port would quietly take
  // half of the requests instead of being refused.
  svr.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Every path and method goes through HandleHttp. POST gets a content reader so that ReadBody
  // streams the body with its own limits.
  svr.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { HandleHttp(req, res, nullptr); });
  svr.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    HandleHttp(req, res, &reader);
  });
  const ServiceOptions& o = ctx_->options;
  int port = o.listenPort;
  // Port 0 asks the system for any free port. bind_to_any_port returns that port, or a negative
  // value on failure.
  if (port == 0) port = svr.bind_to_any_port(o.listenHost);
  else if (!svr.bind_to_port(o.listenHost, port)) port = -1;
  if (port < 0) {
    if (error != nullptr)
      *error = "Cannot listen on " + o.listenHost + ":" + IntToString(o.listenPort) + " (in use or not allowed).";
    return -1;
  }
  port_ = port;
  // Corrects the default web host to the port actually bound; an explicit web host is left as it
  // is.
  if (o.webHost.empty()) ctx_->webHost = "localhost:" + IntToString(port);
  return port;
}

// Fails when Bind has not created a server, or when listening fails.
bool ZorvoService::Serve() { return server_ && server_->listen_after_bind(); }

void ZorvoService::Stop() {
  if (server_) server_->stop();
}

void ZorvoService::HandleHttp(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader* reader) {
  ServiceContext& ctx = *ctx_;
  WebRequest web;
  web.method = req.method;
  web.path = req.path.empty() ? "/" : req.path;
  web.host = req.get_header_value("Host");
  web.remote = req.remote_addr;
  web.userAgent = req.get_header_value("User-Agent");
  web.adminToken = req.get_header_value("X-Admin-Token");
  web.cookies = ParseCookies(req.get_header_value("Cookie"));
  for (const auto& [name, value] : req.params) web.query.Add(name, value);
  // A POST without a body and without a length (not what the client sends,
  // but some tools do) counts as an empty form.
  if (reader != nullptr && !ReadBody(req, *reader, web.body) && req.has_header("Content-Length")) {
    Send(HttpReply::Text("The request body is too large or incomplete.\n", "text/plain", 413), res);
    return;
  }
  // Admin paths are routed before the delay and forced-status knobs, so those test settings never
  // affect admin requests.
  if (web.path.rfind("/admin/", 0) == 0) {
    Send(Admin(ctx, web), res);
    return;
  }
  KnobValues knobs = ctx.knobs.Snapshot();
  // The delay applies to every other request, pages and files included.
  if (knobs.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(knobs.delayMs));

  std::string endpoint;
  // "/client14/" is 10 characters long, so only direct children count. "/client14/upload.php"
  // gives "upload.php", while "/client14/lang/x.lng" gives no endpoint.
  if (web.path.rfind("/client14/", 0) == 0 && web.path.find('/', 10) == std::string::npos) endpoint = web.path.substr(10);
  std::string operation = endpoint.empty() ? "" : OperationOf(endpoint, web.body);
  // A nonzero status from the knobs for this operation or path replaces the real answer.
  if (int status = ctx.knobs.TakeStatus(operation, web.path)) {
    Send(HttpReply::Html("<html><body>Status " + IntToString(status) + " answered on purpose (test setting).</body></html>",
                         status),
         res);
    return;
  }

  // The host name decides between the main site and an account's pages.
  std::string host = Lower(web.host);
  std::string webHost = Lower(ctx.webHost);
  std::string label;
  // The label is whatever comes before "." plus the web host. With web host "example.org:8080",
  // the host "jan.example.org:8080" gives "jan", and "a.b.example.org:8080" gives "a.b". A host
  // equal to the web host, or with a different port, gives no label and goes to the main site.
  if (host.size() > webHost.size() + 1 && host.compare(host.size() - webHost.size() - 1, std::string::npos, "." + webHost) == 0)
    label = host.substr(0, host.size() - webHost.size() - 1);
  if (!label.empty() && label != "www") {
    if (label == kCatalogueLabel) Send(HandleCataloguePage(ctx, web), res);
    else Send(HandleUserSite(ctx, web, label, web.path.substr(1), "/"), res);
    return;
  }

  if (web.path == "/test_connection/client.php") {
    Send(HttpReply::Ok("ZorvoNet"), res);
    return;
  }
  if (web.path == "/client14/messages.php") {
    std::string value = knobs.message;
    Send(HttpReply::Xml("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response><result>OK</result><value>" + value +
                        "</value><error>" + (knobs.messageIsError ? "true" : "false") + "</error></response>\n"),
         res);
    return;
  }
  // Client endpoints ending in .php take their fields from the body when it has any, otherwise
  // from the query. Other names fall through to static files.
  if (!endpoint.empty() && endpoint.size() > 4 && endpoint.compare(endpoint.size() - 4, 4, ".php") == 0) {
    Send(HandleApiRequest(ctx, endpoint, web.body.fields.empty() ? web.query : web.body, web.remote), res);
    return;
  }
  // Static files are checked before the /u/ pages and the main site's pages.
  if (std::optional<HttpReply> file = HandleStaticFile(ctx, web)) {
    Send(*file, res);
    return;
  }
  if (web.path.rfind("/u/", 0) == 0) {
    std::string rest = web.path.substr(3);
    size_t slash = rest.find('/');
    std::string user = rest.substr(0, slash);
    std::string below = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // "/u/jan" is redirected to "/u/jan/", so that every page below it sees the same base path.
    if (slash == std::string::npos) {
      Send(HttpReply::Redirect("/u/" + UrlEncode(user) + "/"), res);
      return;
    }
    Send(HandleUserSite(ctx, web, user, below, "/u/" + UrlEncode(user) + "/"), res);
    return;
  }
  // Everything not matched above is a page of the main host.
  Send(HandleSitePage(ctx, web), res);
}

}  // namespace service
