#pragma once
// The questions, boxes and wait notes that the album flows show. The user
// interface implements it (captions come from the box kind: the web host
// name, " | " and the localized "msgInfo", "msgWarning" or "msgError").
// Texts arrive localized.
#include <string>

class AlbumPrompts {
 public:
  enum class BoxKind { Info, Warning, Error };

  virtual ~AlbumPrompts() = default;
  // The modal wait note while a request runs; HideWait closes it.
  virtual void ShowWait(BoxKind caption, const std::string& text) = 0;
  virtual void HideWait() = 0;
  // A message box with one OK button.
  virtual void ShowMessage(BoxKind kind, const std::string& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(BoxKind kind, const std::string& text) = 0;
  // The three-button question box; an empty option text hides that button.
  // Returns 0, 1 or 2 for the button pressed, -1 when the box was closed.
  virtual int AskThreeWay(BoxKind kind, const std::string& text, const std::string& option1,
                          const std::string& option2, const std::string& option3) = 0;
};
