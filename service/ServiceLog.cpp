/*
 * Writes time-stamped lines to standard error. A mutex keeps lines from different threads whole,
 * and the quiet flag is atomic so it can change while other threads log.
 */
#include "service/ServiceLog.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace service {

namespace {
std::mutex gLogMutex;
std::atomic<bool> gQuiet {false};
}  // namespace

void SetLogQuiet(bool quiet) { gQuiet = quiet; }

void Log(LogLevel level, const std::string& text) {
  // Quiet mode drops only info lines; errors and warnings are written regardless.
  if (level == LogLevel::kInfo && gQuiet) return;
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const char* tag = level == LogLevel::kError ? "error" : level == LogLevel::kWarning ? "warning" : "info";
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::fprintf(stderr, "%s zorvo-service %s: %s\n", stamp, tag, text.c_str());
  std::fflush(stderr);
}

}  // namespace service
