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
  if (email.find('@') == std::string_view::npos) return "btnEmailFormat";
  return {};
}

std::string PasswordCheck(std::string_view password) {
  if (password.empty()) return "btnPasswdEmpty";
  std::u32string characters = DecodeUtf8(password);
  for (char32_t c : characters) {
    const bool printable = c >= 0x20 && c <= 0x7e;
    if (!printable && kExtraPasswordLetters.find(c) == std::u32string::npos) return "btnPasswdFormat";
  }
  if (characters.size() > kMaxPasswordLength) return "btnPasswdFormat2";
  return {};
}

std::string NicknameServiceCheck(const CommandResult& answer) {
  if (!answer.Succeeded()) return {};
  switch (AnswerCode(answer)) {
    case 1:
      return "btnNickFormat";
    case 2:
      return "btnNickUsed";
    default:
      return {};
  }
}

std::string EmailServiceCheck(const CommandResult& answer) {
  if (!answer.Succeeded()) return {};
  switch (AnswerCode(answer)) {
    case 1:
      return "btnEmailFormat";
    case 2:
      return "btnEmailUsed";
    default:
      return {};
  }
}

CreateAccountOutcome InterpretCreateUser(const CommandResult& answer) {
  CreateAccountOutcome outcome;
  if (!answer.Succeeded()) {
    outcome.messageKey = "msgCreateAccountFailed";
    return outcome;
  }
  const int code = AnswerCode(answer);
  switch (code) {
    case 0:
      if (GetTagInt(answer.value, "userID") >= 1) {
        outcome.created = true;
        return outcome;
      }
      outcome.messageKey = "msgCreateAccountFailed";
      return outcome;
    case 1:
      outcome.messageKey = "btnNickEmpty";
      return outcome;
    case 4:
      outcome.messageKey = "btnNickFormat";
      return outcome;
    case 6:
      outcome.messageKey = "btnNickUsed";
      return outcome;
    // The e-mail's codes follow the nickname's pattern: empty, format, used.
    case 2:
      outcome.field = CreateAccountOutcome::kEmail;
      outcome.messageKey = "btnEmailEmpty";
      return outcome;
    case 5:
      outcome.field = CreateAccountOutcome::kEmail;
      outcome.messageKey = "btnEmailFormat";
      return outcome;
    case 7:
      outcome.field = CreateAccountOutcome::kEmail;
      outcome.messageKey = "btnEmailUsed";
      return outcome;
    case 3:
      outcome.field = CreateAccountOutcome::kPassword;
      outcome.messageKey = "btnPasswdEmpty";
      return outcome;
    case 9:
      outcome.field = CreateAccountOutcome::kPassword;
      outcome.messageKey = "btnPasswdFormat";
      return outcome;
    default:
      outcome.messageKey = "msgCreateAccountFailed";
      return outcome;
  }
}
