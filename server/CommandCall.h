#pragma once
// The skeleton every server command follows: prepare, set the address, add
// the fields in order, trace "(S)", perform, trace "(R)" and turn the answer
// into a CommandResult. Used inside server/ only.
#include <string>

#include "server/HttpCurl.h"

class CommandCall {
 public:
  // name is the command's name ("GetSetting"); the trace prefix is name + ": ".
  CommandCall(CHttpCurl& connection, const std::string& name, const std::string& url);

  CommandCall& Add(const std::string& name, const std::string& value);
  CommandCall& Add(const std::string& name, long long value);
  CommandCall& AddFile(const std::string& name, const std::string& path);
  // The answer's value is a credential (a sign-in ticket): the "(R)" trace
  // line shows a mask in its place.
  CommandCall& HideAnswerValue() {
    hideAnswerValue_ = true;
    return *this;
  }

  // Performs the request; true when the transfer succeeded (then BodyText() holds the answer).
  bool Send(CancelFlag cancelFlag = nullptr, const std::string* downloadPath = nullptr);
  // The failure of a transfer that did not succeed (or could not start).
  CommandResult Failure(CancelFlag cancelFlag = nullptr);

  // The standard answer: ParseAnswer of the body; a failure without any text
  // gets one that says what came back.
  CommandResult Parsed(CancelFlag cancelFlag = nullptr);
  // Not parsed: ok = 1 and value = the body whenever the transfer succeeded.
  CommandResult Raw();

  const std::string& Prefix() const { return prefix_; }
  CHttpCurl& Connection() { return connection_; }

 private:
  CHttpCurl& connection_;
  std::string prefix_;
  std::string url_;
  std::string logLine_;
  bool prepared_ = false;
  bool hideAnswerValue_ = false;
};

// Traces "(R) " + prefix + body, cutting very long answers.
void TraceAnswer(const std::string& prefix, const std::string& body);
