#pragma once
// Keeping secrets (a remembered password digest, proxy credentials) for the
// current user. The desktop's Secret Service holds them when one is running;
// otherwise they are encrypted with a random per-user key kept in a file only
// the user can read. Either way the text returned by ProtectSecret is safe to
// store in a settings file: it never contains the secret in clear.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// name identifies the secret (the settings section and entry); a protected
// value only opens under the name it was made for.
std::optional<std::string> ProtectSecret(std::string_view name, std::string_view secret);

// Opens a value made by ProtectSecret. A value that is not in a protected form
// was stored in clear by an older version and is returned unchanged.
// nullopt when the value is protected but cannot be opened (key lost, tampered).
std::optional<std::string> UnprotectSecret(std::string_view name, std::string_view stored);

// Removes what ProtectSecret kept outside the value (the Secret Service item).
void ForgetSecret(std::string_view name, std::string_view stored);

bool IsProtectedForm(std::string_view stored);

}  // namespace platform
