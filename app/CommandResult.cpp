/*
 * Turns a service answer into a CommandResult: "OK" yields success with the value, anything else a
 * failure with text and errcode.
 */
#include "app/CommandResult.h"

#include "app/XmlTags.h"

CommandResult ParseAnswer(std::string_view answerText) {
  std::string result = GetTag(answerText, "result");
  std::string value = GetTag(answerText, "value");
  if (result == "OK") return CommandResult::Success(std::move(value));
  CommandResult failure;
  failure.errorText = value.empty() ? std::string(answerText) : value;
  failure.errorCode = GetTag(answerText, "errcode");
  return failure;
}
