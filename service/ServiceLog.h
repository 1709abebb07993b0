#pragma once
// The service's own log: one line per event on standard error, with the time.
// The client's trace file is not used here; the service runs as its own process.
#include <string>

namespace service {

enum class LogLevel { kError, kWarning, kInfo };

void Log(LogLevel level, const std::string& text);
inline void LogError(const std::string& text) { Log(LogLevel::kError, text); }
inline void LogWarning(const std::string& text) { Log(LogLevel::kWarning, text); }
inline void LogInfo(const std::string& text) { Log(LogLevel::kInfo, text); }

// Quiet mode keeps only errors and warnings (tests start many services).
void SetLogQuiet(bool quiet);

}  // namespace service
