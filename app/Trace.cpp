/*
 * Builds each trace line and sends it to three places while holding one mutex: the recent list,
 * the trace window and the trace file. WriteTrace formats the text and adds the prefix made by
 * MakeTraceTag and MakeTracePrefix. It then holds g_traceMutex while it updates g_recent, posts a
 * copy to g_window and appends to the file, so lines from this program's threads never interleave.
 */
#include "app/Trace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "app/Files.h"
#include "app/KorvelBuffer.h"
#include "app/MessageTarget.h"
#include "app/TextConvert.h"
#include "app/Utf8.h"
#include "platform/Process.h"

namespace {

std::mutex g_traceMutex;  // one writer at a time: recent list, window, file
std::deque<std::string> g_recent;
MessageTarget* g_window = nullptr;
bool g_traceLockStuck = false;  // under g_traceMutex

void AppendToFile(const std::string& path, const std::string& line) {
  struct stat st {};
  // A file grown past kTraceWriteLimit is deleted, and the open below starts a new one.
  if (::stat(path.c_str(), &st) == 0 && st.st_size > kTraceWriteLimit) ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // Another copy of the program may write the same file; the lock keeps lines
  // whole. A copy stopped while holding it must not stop this one: after a
  // second the line is written anyway, and later lines try only once.
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Up to 100 waits of 10 ms, about one second; after a failure g_traceLockStuck skips the waits
  // until a lock succeeds again.
  for (int i = 0; !locked && !g_traceLockStuck && i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  }
  g_traceLockStuck = !locked;
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    // A write broken by a signal is retried, and a short write continues with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (locked) ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace

uint32_t MakeTraceTag(int level) {
  return (static_cast<uint32_t>(level) << 28) | (platform::ThreadId() & 0x0fffffffu);
}

std::string MakeTracePrefix(uint32_t tag) {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  // (ticks / 10) mod 6000 lies in 0..5999 and is printed as seconds and hundredths: 4321 gives
  // "43.21".
  unsigned t = static_cast<unsigned>((platform::TickCount() / 10) % 6000);
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2u) (%.4x) %.4d-%.2d-%.2d %.2d:%.2d:%.2u.%.2u ", tag >> 28,
                tag & 0x0fffffffu, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, t / 100, t % 100);
  return buf;
}

void WriteTrace(int level, int sizeHint, const char* format, ...) {
  if (format == nullptr) return;
  // The size leaves room for the hinted argument plus the format's own text; vsnprintf cuts what
  // does not fit but returns the full length, hence the min below.
  size_t size = (sizeHint <= 0 ? 4097 : static_cast<size_t>(sizeHint) + 1) + std::strlen(format);
  std::string text(size, '\0');
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(text.data(), size, format, args);
  va_end(args);
  if (written < 0) written = 0;
  text.resize(std::min(static_cast<size_t>(written), size - 1));
  TrimIncompleteUtf8Tail(text);

  uint32_t tag = MakeTraceTag(level);
  std::string line = MakeTracePrefix(tag) + LineBreaksToSpaces(text) + "\r\n";
  std::string path = TraceFilePath();

  std::lock_guard<std::mutex> guard(g_traceMutex);
  g_recent.push_back(text);
  if (g_recent.size() > 4) g_recent.pop_front();
  if (g_window != nullptr) {
    // The window gets its own copy; if posting fails, nothing else will free it, so it is deleted
    // here.
    auto* buffer = new CKorvelBuffer(text.size());
    std::memcpy(buffer->Data(), text.data(), text.size());
    if (!g_window->Post(kMsgTraceText, tag, reinterpret_cast<MsgParam>(buffer))) delete buffer;
  }
  AppendToFile(path, line);
}

void TraceText(int level, const std::string& text) {
  WriteTrace(level, static_cast<int>(text.size()), "%s\n", text.c_str());
}

void SetTraceWindow(MessageTarget* window) {
  std::lock_guard<std::mutex> guard(g_traceMutex);
  g_window = window;
}

MessageTarget* TraceWindow() {
  std::lock_guard<std::mutex> guard(g_traceMutex);
  return g_window;
}

std::vector<std::string> RecentTraceMessages() {
  std::lock_guard<std::mutex> guard(g_traceMutex);
  return {g_recent.begin(), g_recent.end()};
}

std::string TraceFilePath() { return GetWorkDir() + "trace.log"; }

void TrimTraceFileAtStartup() {
  std::string path = TraceFilePath();
  if (FileSize(path) > kTraceStartupLimit) ::unlink(path.c_str());
}
