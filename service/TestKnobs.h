#pragma once
// Behaviour switches for tests, all off by default. They are set from the
// command line at start and changed at run time through the admin endpoint,
// so a test can provoke retries, slow answers and failures without restarting.
#include <functional>
#include <mutex>
#include <string>

namespace service {

struct KnobValues {
  int retryCount = 0;            // answer "retry" to the next N API requests
  std::string retryCommand;      // only for this operation ("" = any)
  int delayMs = 0;               // wait before every answer
  int uploadDelay = 0;           // "uploadDelay" sent with every UploadFile answer
  int optimumRequestTime = 0;    // video hint, sent when above 0
  int optimalNumThreads = 0;     // video hint, sent when above 0
  std::string failCommand;       // this operation answers a failure
  int failCount = -1;            // how many times (-1 = until cleared)
  int statusCode = 0;            // answer this HTTP status ...
  int statusCount = 1;           // ... to the next N matching requests (-1 = always)
  std::string statusCommand;     // operation name or path suffix ("" = any)
  std::string message;           // start-up message (messages.php)
  bool messageIsError = false;   // the start-up message ends the client
};

class TestKnobs {
 public:
  KnobValues Snapshot() const;
  void Replace(const KnobValues& values);
  // Sets one knob from its text form; false (with a reason) for an unknown
  // name or a value that is not a number where one is needed.
  bool Set(const std::string& name, const std::string& value, std::string* error);
  void Reset();

  // Each of these consumes one use when it applies.
  bool TakeRetry(const std::string& operation);
  bool TakeFailure(const std::string& operation);
  // The status code to answer instead of the normal answer, or 0.
  int TakeStatus(const std::string& operation, const std::string& path);

  std::string ToXml() const;

 private:
  mutable std::mutex mutex_;
  KnobValues values_;
};

// Matches an operation name or the end of a request path against a knob's
// target; an empty target or "*" matches everything.
bool KnobTargetMatches(const std::string& target, const std::string& operation, const std::string& path);

}  // namespace service
