#pragma once
// The result of every server command, raw transfer and job.
#include <string>
#include <string_view>

struct CommandResult {
  int ok = 0;  // 1 on success
  std::string errorText;
  std::string value;
  std::string errorCode;

  bool Succeeded() const { return ok == 1; }

  static CommandResult Success(std::string value = {}) {
    CommandResult r;
    r.ok = 1;
    r.value = std::move(value);
    return r;
  }
  static CommandResult Failure(std::string errorText, std::string errorCode = {}) {
    CommandResult r;
    r.errorText = std::move(errorText);
    r.errorCode = std::move(errorCode);
    return r;
  }
};

// Reads the service's "<result>OK</result><value>…</value>" answer form. Any
// other result is a failure whose text is the value, or the whole answer when
// there is no value, with the "errcode" element as its code.
CommandResult ParseAnswer(std::string_view answerText);
