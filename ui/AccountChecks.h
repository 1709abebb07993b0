#pragma once
// The checks of the new-account page. Each gives the text key of its
// message, "" when the value is accepted.
#include <string>
#include <string_view>

#include "app/CommandResult.h"

inline constexpr size_t kMaxNicknameLength = 25;
inline constexpr size_t kMaxPasswordLength = 128;

// Empty or too long; "" means the service is to be asked.
std::string NicknameLocalCheck(std::string_view nickname);
// Empty or without "@"; "" means the service is to be asked.
std::string EmailLocalCheck(std::string_view email);
// Empty, a character outside the allowed set, or too long (characters are
// counted, not bytes).
std::string PasswordCheck(std::string_view password);
// The service's answer to "CheckUserName"/"CheckUserMail": code 1 format, 2
// used; a failed request accepts the value.
std::string NicknameServiceCheck(const CommandResult& answer);
std::string EmailServiceCheck(const CommandResult& answer);

// What the "CreateUser" answer means for the page.
struct CreateAccountOutcome {
  enum Field { kNickname, kEmail, kPassword };
  bool created = false;
  Field field = kNickname;
  std::string messageKey;
};
CreateAccountOutcome InterpretCreateUser(const CommandResult& answer);
