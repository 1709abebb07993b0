#pragma once
// The question for the proxy's user name and password, asked when the proxy
// still refuses the request after the stored settings, the system's settings
// and the methods the proxy offers were tried. The UI implements it with a
// modal dialog; it is called on whichever thread performs the request, so the
// implementation must show the dialog on the interface thread and block the
// caller until the user answers.
#include <string>

struct ProxyPromptTexts {
  // Localization keys of the dialog's caption, help text and the two labels.
  std::string captionKey = "msgProxyAuthenticationCaption";
  std::string helpKey = "msgProxyHelpText";
  std::string userKey = "msgProxyUserName";
  std::string passwordKey = "msgProxyPassword";
};

class ProxyCredentialsPrompt {
 public:
  virtual ~ProxyCredentialsPrompt() = default;
  // True when the user confirmed; user and password are then both non-empty
  // (the dialog does not close on OK while either is empty). False on cancel.
  virtual bool AskProxyCredentials(const ProxyPromptTexts& texts, std::string& user, std::string& password) = 0;
};
