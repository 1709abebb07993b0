/*
 * Holds test-only knobs under one mutex. They can be set one at a time from text, replaced or
 * reset as a whole, and read as a snapshot or as XML. The Take* calls each decide under that lock
 * whether the current operation should be retried, failed or given a forced status, counting down
 * the remaining uses.
 */
#include "service/TestKnobs.h"

#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "service/FormData.h"

namespace service {

namespace {

bool ParseInt(const std::string& text, int* out) {
  long long value = 0;
  // Accepts only strict integers within plus or minus one billion.
  if (!ParseStrictInt(text, &value) || value < -1000000000LL || value > 1000000000LL) return false;
  *out = static_cast<int>(value);
  return true;
}

// Any other text, including "0" and the empty string, is false.
bool ParseFlag(const std::string& text) { return text == "1" || text == "true" || text == "yes"; }

}  // namespace

// An empty target or "*" matches everything. Otherwise it must equal the operation or end the
// path, so "/a.jpg" matches "/x/a.jpg".
bool KnobTargetMatches(const std::string& target, const std::string& operation, const std::string& path) {
  if (target.empty() || target == "*") return true;
  if (target == operation) return true;
  return path.size() >= target.size() && path.compare(path.size() - target.size(), target.size(), target) == 0;
}

KnobValues TestKnobs::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

void TestKnobs::Replace(const KnobValues& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_ = values;
}

void TestKnobs::Reset() { Replace(KnobValues {}); }

bool TestKnobs::Set(const std::string& name, const std::string& value, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  KnobValues& v = values_;
  struct IntKnob {
    const char* name;
    int* target;
  };
  const IntKnob ints[] = {
      {"retry", &v.retryCount},
      {"delayMs", &v.delayMs},
      {"uploadDelay", &v.uploadDelay},
      {"optimumRequestTime", &v.optimumRequestTime},
      {"optimalNumThreads", &v.optimalNumThreads},
      {"failCount", &v.failCount},
      {"statusCode", &v.statusCode},
      {"statusCount", &v.statusCount},
  };
  // Integer knobs are looked up in the table; an unparsable value leaves the knob as it was.
  for (const IntKnob& knob : ints) {
    if (name != knob.name) continue;
    int parsed = 0;
    if (!ParseInt(value, &parsed)) {
      if (error != nullptr) *error = "The knob \"" + name + "\" needs a whole number, not \"" + value + "\".";
      return false;
    }
    *knob.target = parsed;
    return true;
  }
  // String knobs are stored as given, and messageError is read as a flag.
  if (name == "retryCommand") v.retryCommand = value;
  else if (name == "failCommand") v.failCommand = value;
  else if (name == "statusCommand") v.statusCommand = value;
  else if (name == "message") v.message = value;
  else if (name == "messageError") v.messageIsError = ParseFlag(value);
  else {
    if (error != nullptr) *error = "There is no knob named \"" + name + "\".";
    return false;
  }
  return true;
}

bool TestKnobs::TakeRetry(const std::string& operation) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The empty path means only a wildcard or an exact operation name matches. The count stops at 0.
  if (values_.retryCount <= 0 || !KnobTargetMatches(values_.retryCommand, operation, "")) return false;
  --values_.retryCount;
  return true;
}

bool TestKnobs::TakeFailure(const std::string& operation) {
  std::lock_guard<std::mutex> lock(mutex_);
  // failCommand must equal the operation exactly, with no wildcard. A negative failCount fails
  // without end; a count of 2 fails twice and then clears the knob.
  if (values_.failCommand.empty() || values_.failCount == 0 || values_.failCommand != operation) return false;
  if (values_.failCount > 0 && --values_.failCount == 0) {
    // Used up: back to the state of a fresh start.
    values_.failCommand.clear();
    values_.failCount = -1;
  }
  return true;
}

int TestKnobs::TakeStatus(const std::string& operation, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A statusCode of 0 or less, or a statusCount of 0, turns this off; a negative count never runs
  // out.
  if (values_.statusCode <= 0 || values_.statusCount == 0) return 0;
  if (!KnobTargetMatches(values_.statusCommand, operation, path)) return 0;
  int code = values_.statusCode;
  if (values_.statusCount > 0 && --values_.statusCount == 0) {
    values_.statusCode = 0;
    values_.statusCount = 1;
    values_.statusCommand.clear();
  }
  return code;
}

std::string TestKnobs::ToXml() const {
  // A snapshot is taken first so the lock is not held while the XML is formatted; the message text
  // itself is not included.
  KnobValues v = Snapshot();
  std::string xml = "<knobs>";
  xml += MakeTag("retry", IntToString(v.retryCount));
  xml += MakeTag("retryCommand", v.retryCommand);
  xml += MakeTag("delayMs", IntToString(v.delayMs));
  xml += MakeTag("uploadDelay", IntToString(v.uploadDelay));
  xml += MakeTag("optimumRequestTime", IntToString(v.optimumRequestTime));
  xml += MakeTag("optimalNumThreads", IntToString(v.optimalNumThreads));
  xml += MakeTag("failCommand", v.failCommand);
  xml += MakeTag("failCount", IntToString(v.failCount));
  xml += MakeTag("statusCode", IntToString(v.statusCode));
  xml += MakeTag("statusCount", IntToString(v.statusCount));
  xml += MakeTag("statusCommand", v.statusCommand);
  xml += MakeTag("messageError", v.messageIsError ? "1" : "0");
  xml += "</knobs>";
  return xml;
}

}  // namespace service
