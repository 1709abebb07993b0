/*
 * Turns account details into text keys for messages, with an empty string meaning the value
 * passed. Local checks cover the nickname, e-mail and password. The service's answers to the name
 * and mail checks and to account creation are mapped the same way, through the number in the
 * answer's "code" tag. A failed request gives no key for the field checks, while
 * InterpretCreateUser reports a general failure key for it.
 */
#include "ui/AccountChecks.h"

#include "app/Utf8.h"
#include "app/XmlTags.h"

namespace {

// Letters allowed in passwords besides the printable ASCII characters.
const std::u32string kExtraPasswordLetters = U"ŠŤŽšťž§ÁČÉĚÍĎŇÓŘŮÚÝáčéěíďňóřůúý";

int AnswerCode(const CommandResult& answer) { return GetTagInt(answer.value, "code"); }

}  // namespace

std::string NicknameLocalCheck(std::string_view nickname) {
  if (nickname.empty()) return "btnNickEmpty";
  if (Utf8Length(nickname) > kMaxNicknameLength) return "btnNickFormat2";
  return {};
}

std::string EmailLocalCheck(std::string_view email) {
  if (email.empty()) return "btnEmailEmpty";
  // Only the presence of '@' is checked here; the service's check judges the rest.
  if (email.find('@') == std::string_view::npos) return "btnEmailFormat";
  return {};
}

std::string PasswordCheck(std::string_view password) {
  if (password.empty()) return "btnPasswdEmpty";
  // Decoded so that each character is tested and counted once, not once per byte.
  std::u32string characters = DecodeUtf8(password);
  for (char32_t c : characters) {
    const bool printable = c >= 0x20 && c <= 0x7e;
    if (!printable && kExtraPasswordLetters.find(c) == std::u32string::npos) return "btnPasswdFormat";
  }
  // The length limit is tested after the characters, so an over-long password with a bad letter
  // gets "btnPasswdFormat", not "btnPasswdFormat2".
  if (characters.size() > kMaxPasswordLength) return "btnPasswdFormat2";
  return {};
}

namespace {

// The service's "CheckUserName"/"CheckUserMail" answer: code 1 format, 2 used.
std::string ServiceCheck(const CommandResult& answer, const char* formatKey, const char* usedKey) {
  // A request that failed shows no complaint on the field.
  if (!answer.Succeeded()) return {};
  // For example, code 2 from the nickname check gives "btnNickUsed"; code 0 or any other unlisted
  // code gives "".
  switch (AnswerCode(answer)) {
    case 1:
      return formatKey;
    case 2:
      return usedKey;
    default:
      return {};
  }
}

// The "CreateUser" codes that name a field. The e-mail's codes follow the
// nickname's pattern: empty, format, used.
struct RefusalCode {
  int code;
  CreateAccountOutcome::Field field;
  const char* messageKey;
};
// A code missing from this table, such as 8, leaves the field as it was and keeps the general
// failure key.
constexpr RefusalCode kRefusalCodes[] = {
    {1, CreateAccountOutcome::kNickname, "btnNickEmpty"},
    {4, CreateAccountOutcome::kNickname, "btnNickFormat"},
    {6, CreateAccountOutcome::kNickname, "btnNickUsed"},
    {2, CreateAccountOutcome::kEmail, "btnEmailEmpty"},
    {5, CreateAccountOutcome::kEmail, "btnEmailFormat"},
    {7, CreateAccountOutcome::kEmail, "btnEmailUsed"},
    {3, CreateAccountOutcome::kPassword, "btnPasswdEmpty"},
    {9, CreateAccountOutcome::kPassword, "btnPasswdFormat"},
};

}  // namespace

std::string NicknameServiceCheck(const CommandResult& answer) {
  return ServiceCheck(answer, "btnNickFormat", "btnNickUsed");
}

std::string EmailServiceCheck(const CommandResult& answer) {
  return ServiceCheck(answer, "btnEmailFormat", "btnEmailUsed");
}

CreateAccountOutcome InterpretCreateUser(const CommandResult& answer) {
  CreateAccountOutcome outcome;
  outcome.messageKey = "msgCreateAccountFailed";
  if (!answer.Succeeded()) return outcome;
  const int code = AnswerCode(answer);
  if (code == 0) {
    // Created only when the answer names the new account.
    if (GetTagInt(answer.value, "userID") >= 1) {
      outcome.created = true;
      outcome.messageKey.clear();
    }
    return outcome;
  }
  // For example, code 7 marks the e-mail field with "btnEmailUsed".
  for (const RefusalCode& refusal : kRefusalCodes) {
    if (refusal.code != code) continue;
    outcome.field = refusal.field;
    outcome.messageKey = refusal.messageKey;
    break;
  }
  return outcome;
}
