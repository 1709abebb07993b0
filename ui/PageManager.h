#pragma once
// Owns the wizard's pages (created once, in a fixed order) and switches
// between them: the current page may refuse to be left; the new page is
// fitted to the page area, shown and told it became current.
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "ui/Navigation.h"

class CZorvoDialog;
class QWidget;

class CPageManager {
 public:
  explicit CPageManager(QWidget* frame);

  // Takes the page into the page area (hidden) and initializes it.
  void AddPage(CZorvoDialog* page);
  const std::vector<CZorvoDialog*>& Pages() const { return pages_; }
  CZorvoDialog* Page(const std::string& name) const;

  bool GoNext(std::any argument = {});
  bool GoBack();
  // "CLoginDlg" counts as "back" when an argument is given (and the argument
  // is not passed on), as a direct jump otherwise.
  bool JumpTo(const std::string& name, std::any argument = {});
  // One switch; false when a page refused or the target is unknown.
  bool Switch(NavDirection direction, const std::string& target, std::any argument);

  CZorvoDialog* Current() const { return current_; }
  std::string CurrentName() const;
  NavDirection LastDirection() const { return lastDirection_; }
  const std::any& Argument() const { return argument_; }
  const std::string& SendEmailOpenedFrom() const { return sendEmailOpenedFrom_; }

  // Whether the album list is empty (decides where "next" leads from login).
  std::function<bool()> knownAlbumsEmpty;
  // Runs before "next" leaves the login page (refreshes the user area).
  std::function<void()> beforeLeavingLogin;
  // Runs after every switch (the frame updates its header, for instance).
  std::function<void(CZorvoDialog*)> afterSwitch;

 private:
  NavContext Context() const;

  QWidget* frame_;
  std::vector<CZorvoDialog*> pages_;
  CZorvoDialog* current_ = nullptr;
  NavDirection lastDirection_ = NavDirection::Next;
  std::any argument_;
  std::string sendEmailOpenedFrom_;
};
