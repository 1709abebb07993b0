// Measures UploadFile against the curl command-line program: both send the
// same generated file with the same form fields to the same local endpoint,
// in alternating rounds, and the medians are compared as a ratio.
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Files.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"
#include "server/HttpStartup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Same single-quote wrapping as the shell needs, e.g. "a'b" becomes 'a'\''b'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Incompressible content, so nothing on the way can shortcut it.
bool WriteTestFile(const std::string& path, size_t megabytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(12345);
  // 1 << 17 words of 8 bytes each is 1048576 bytes, one MB per block; the fixed seed makes the
  // same content on every run.
  std::vector<uint64_t> block(1 << 17);  // 1 MB
  for (size_t m = 0; m < megabytes; ++m) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  // False when the file could not be opened or any write failed.
  return static_cast<bool>(out);
}

// Takes a copy to sort; an even count averages the two middle values, e.g. {3, 1, 2, 4} gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // strtoul gives 0 for text that is not a number, which ends in the usage message.
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (megabytes == 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_upload [size in MB] [rounds]\n");
    return 2;
  }
  std::string curl = FindProgram("curl");
  if (curl.empty()) {
    std::fprintf(stderr, "curl is not installed\n");
    return 2;
  }

  // The process id in the name keeps runs made at the same time apart.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("zorvo-bench-upload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::string file = (folder / "upload.bin").string();
  if (!WriteTestFile(file, megabytes)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }

  // The endpoint reads the whole multipart body and answers like the service.
  httplib::Server server;
  std::atomic<size_t> lastSize {0};
  // The handler reads the body as a stream: the first callback records the name of each multipart
  // part, the second counts the bytes only while inside the part "soubor", the one that carries
  // the file.
  server.Post("/client14/upload.php", [&](const httplib::Request&, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
    size_t fileBytes = 0;
    std::string current;
    reader([&](const httplib::MultipartFormData& part) {
             current = part.name;
             return true;
           },
           [&](const char*, size_t length) {
             if (current == "soubor") fileBytes += length;
             return true;
           });
    // lastSize is atomic because this runs on the server thread while the main thread reads it.
    lastSize = fileBytes;
    res.set_content("<result>OK</result><value><fileSize>" + std::to_string(fileBytes) + "</fileSize></value>",
                    "text/xml");
  });
  // The largest size_t as the limit, so even a multi-gigabyte upload is accepted by the server.
  server.set_payload_max_length(static_cast<size_t>(-1));
  // Port 0 binding lets the system pick a free port; the loop below waits until the listening
  // thread is serving.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serverThread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  InitHttpLibrary();
  std::string host = "127.0.0.1:" + std::to_string(port);
  SetUploadHost(host);
  CHttpMngr manager;
  manager.SetProxy("", "", true);
  ConnectionPtr connection = manager.CreateConnection();
  std::atomic<bool> cancel {false};
  std::string url = ApiUrl("upload.php");
  // --form-string sends values literally, so "<item/>" is not read as a file name; -H 'Expect:'
  // drops curl's Expect header, --noproxy '*' bypasses any proxy, and only "soubor" is sent with
  // -F as a file.
  std::string curlCommand = ShellQuote(curl) + " -s -S -o /dev/null --noproxy '*' -H 'Expect:'" +
                            " --form-string userName=bench --form-string userPass=digest --form-string directory=album" +
                            " --form-string albumID=1 --form-string 'setting=<item/>' -F " +
                            ShellQuote("soubor=@" + file) + " --form-string eof=1 " +
                            ShellQuote(url);

  // Example: 100 MB gives 104857600 bytes, the count the handler must report for a round to pass.
  size_t expected = megabytes << 20;
  std::vector<double> ours, theirs;
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    auto start = Clock::now();
    CommandResult result = connection->UploadFile("bench", "digest", "album", 1, "<item/>", file, &cancel);
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // Each side is checked against what actually arrived, and lastSize is reset to 0 after it, so
    // a value left by the previous upload cannot pass.
    if (!result.Succeeded() || lastSize != expected) {
      std::fprintf(stderr, "UploadFile failed: %s (%zu bytes arrived)\n", result.errorText.c_str(), lastSize.load());
      ok = false;
      break;
    }
    lastSize = 0;
    start = Clock::now();
    int status = std::system(curlCommand.c_str());
    theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (status != 0 || lastSize != expected) {
      std::fprintf(stderr, "curl -F failed (status %d, %zu bytes arrived)\n", status, lastSize.load());
      ok = false;
    }
    lastSize = 0;
  }

  connection.reset();
  server.stop();
  serverThread.join();
  std::filesystem::remove_all(folder);
  // Failure returns only after the server, its thread and the temporary folder are cleaned up.
  if (!ok) return 1;

  double a = Median(ours), b = Median(theirs);
  // Throughput is megabytes per median second, e.g. 100 MB in 0.5 s gives 200 MB/s; the ratio
  // below 1 means UploadFile took less time.
  double mb = static_cast<double>(megabytes);
  std::printf("upload of %zu MB over loopback, median of %d rounds\n", megabytes, rounds);
  std::printf("  UploadFile   %8.3f s  %8.1f MB/s\n", a, mb / a);
  std::printf("  curl -F      %8.3f s  %8.1f MB/s\n", b, mb / b);
  std::printf("  ratio UploadFile / curl = %.3f (below 1 is faster than curl)\n", a / b);
  return 0;
}
