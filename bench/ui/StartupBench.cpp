// Measures the whole zorvo process from its start until the login page is
// shown (the moment its trace says the page became current), against a
// local zorvo-service, and the same for a bare Qt window program that only
// shows a dialog: the ratio is what zorvo's start-up adds to the toolkit's.
// Rounds alternate between the two; medians are compared.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn, so children see the environment as changed by setenv in main before they
// are spawned.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The folder of this executable, with a trailing slash, where the benchmarked programs and
// language files are taken from; "./" when /proc/self/exe cannot be read.
std::string BinDir() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  // readlink does not terminate the path, hence the room kept by sizeof path - 1.
  path[n] = '\0';
  return fs::path(path).parent_path().string() + "/";
}

// A missing file reads as an empty string, which lets the polling loop wait for it to appear.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// argv[0] must be a full path, since posix_spawn does not search PATH. Standard error always goes
// to /dev/null; standard output is redirected only when stdoutFd is given. Returns -1 when the
// spawn fails.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // No spawn attributes, so the child keeps this process's signal setup and process group.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ignoring pid -1 matters: kill(-1, SIGKILL) would signal every process the user may signal.
// waitpid reaps the child so no zombie is left.
void End(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Waits until the child writes a line holding marker; seconds, or -1.
double TimeToLine(int fd, const std::string& marker, Clock::time_point start) {
  std::string text;
  char buf[4096];
  while (Clock::now() - start < std::chrono::seconds(60)) {
    // read blocks until output, end of file or error; end of file means every writer closed the
    // pipe, typically because the child ended without printing the marker.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return -1;
    text.append(buf, static_cast<size_t>(n));
    if (text.find(marker) != std::string::npos)
      return std::chrono::duration<double>(Clock::now() - start).count();
  }
  return -1;
}

// Polls a file until it holds marker; seconds, or -1.
double TimeToFileText(const std::string& path, const std::string& marker, Clock::time_point start) {
  // Re-reads the whole file every 2 ms until the marker appears or 60 seconds pass.
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (ReadAll(path).find(marker) != std::string::npos)
      return std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: bench_startup [rounds]\n");
    return 2;
  }
  const std::string bin = BinDir();
  char pattern[] = "/tmp/zorvo-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string root = std::string(pattern) + "/";

  // The service, with the demo account, on a free port.
  int servicePipe[2];
  if (::pipe(servicePipe) != 0) return 1;
  // Listening on port 0 lets the service pick a free port and announce it on standard output,
  // which goes into the pipe; the parent closes its write end so read returns 0 once the service
  // closes its output.
  pid_t service = Spawn({bin + "zorvo-service", "--data", root + "service", "--listen", "127.0.0.1:0",
                         "--quiet", "--seed-demo"},
                        servicePipe[1]);
  ::close(servicePipe[1]);
  std::string line;
  int port = 0;
  {
    char buf[512];
    while (port == 0) {
      ssize_t n = ::read(servicePipe[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
      // The prefix is 30 characters; a '/' after it proves the port is complete, e.g.
      // "...127.0.0.1:40123/" gives 40123.
      size_t at = line.find("listening on http://127.0.0.1:");
      if (at != std::string::npos && line.find('/', at + 30) != std::string::npos)
        port = std::atoi(line.c_str() + at + 30);
    }
  }
  // Still 0 when the service ended or closed its output without announcing a port.
  if (port == 0) {
    std::fprintf(stderr, "zorvo-service did not start\n");
    End(service);
    return 1;
  }

  // A program folder of its own that points the program at that service.
  const std::string programDir = root + "program/";
  fs::create_directories(programDir);
  std::error_code ec;
  // A hard link fails across file systems, in which case the program is copied instead; errors
  // while copying the language files are ignored.
  fs::create_hard_link(bin + "zorvo", programDir + "zorvo", ec);
  if (ec) fs::copy_file(bin + "zorvo", programDir + "zorvo", ec);
  for (const char* lng : {"zorvo-en-us.lng", "zorvo-cs.lng", "zorvo-sk.lng"})
    fs::copy_file(bin + lng, programDir + lng, ec);
  // The program is run from this folder, so it reads this file and finds the local service at that
  // port.
  std::ofstream(programDir + "zorvo_proxy_setting.ini") << "Domain=localhost:" << port << "\n";

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const char* dir : {"tmp", "config", "data", "run"}) fs::create_directories(root + dir);
  // The runtime folder is limited to its owner, the mode the XDG base directory rules require for
  // XDG_RUNTIME_DIR.
  fs::permissions(root + "run", fs::perms::owner_all);
  ::setenv("TMPDIR", (root + "tmp").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "run").c_str(), 1);
  // Inside the tmp folder that TMPDIR points to.
  const std::string trace = root + "tmp/ZorvoNet/trace.log";

  std::vector<double> zorvo, bare;
  for (int round = 0; round < rounds; ++round) {
    // Removed each round, so the marker left by the previous round cannot end the wait at once.
    fs::remove(trace, ec);
    auto start = Clock::now();
    pid_t pid = Spawn({programDir + "zorvo", "-noreg"}, -1);
    double seconds = TimeToFileText(trace, "-> CLoginDlg", start);
    // Killed as soon as it is timed, so each round measures a fresh start.
    End(pid);
    if (seconds < 0) {
      std::fprintf(stderr, "zorvo did not reach the login page (see %s)\n", trace.c_str());
      End(service);
      return 1;
    }
    zorvo.push_back(seconds);

    int out[2];
    // The parent closes its copy of the write end after spawning, so the read in TimeToLine sees
    // end of file if the child dies.
    if (::pipe(out) != 0) break;
    start = Clock::now();
    pid = Spawn({bin + "bench_bare_window"}, out[1]);
    ::close(out[1]);
    // The time until the child prints "shown", which it does once its event loop runs after the
    // dialog is shown.
    seconds = TimeToLine(out[0], "shown", start);
    ::close(out[0]);
    End(pid);
    if (seconds < 0) {
      std::fprintf(stderr, "the bare window program did not start\n");
      End(service);
      return 1;
    }
    bare.push_back(seconds);
  }
  End(service);
  fs::remove_all(root, ec);

  // Example: medians of 0.9 s and 0.3 s give 900.0 ms, 300.0 ms and a ratio of 3.00.
  double z = Median(zorvo), b = Median(bare);
  std::printf("start-up to the login page, median of %d rounds\n", rounds);
  std::printf("  zorvo (with the connection test, texts and media parameters from the service): %8.1f ms\n",
              z * 1000);
  std::printf("  bare Qt window:                                                              %8.1f ms\n",
              b * 1000);
  std::printf("  ratio zorvo / bare window: %.2f\n", z / b);
  return 0;
}
