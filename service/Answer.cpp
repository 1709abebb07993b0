/*
 * Builds the three XML answer bodies the client reads. Each holds a result tag and a value tag,
 * and ErrorAnswer adds the numeric code as an errcode tag. Values and messages are joined in as
 * they are, with no escaping.
 */
#include "service/Answer.h"

#include "app/TextFormat.h"

namespace service {

std::string OkAnswer(const std::string& value) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response><result>OK</result><value>" + value +
         "</value></response>\n";
}

std::string ErrorAnswer(const std::string& message, int code) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response><result>ERROR</result><value>" + message +
         "</value><errcode>" + IntToString(code) + "</errcode></response>\n";
}

std::string RetryAnswer() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response><result>retry</result>"
         "<value>The service is busy; send the request again.</value></response>\n";
}

}  // namespace service
