/*
 * Stacks the pages in one cell of a grid over the frame and shows one of them at a time. GoNext,
 * GoBack and JumpTo ask Navigation for the target, and each of them ends in Switch. Switch asks
 * the current page for leave, records the direction and argument, and tells the new page it has
 * become current. Callbacks set by the owner supply the album state and react to leaving login and
 * to each switch.
 */
#include "ui/PageManager.h"

#include <QGridLayout>
#include <QWidget>

#include "app/Trace.h"
#include "ui/ZorvoDialog.h"

CPageManager::CPageManager(QWidget* frame) : frame_(frame) {
  auto* layout = new QGridLayout(frame_);
  layout->setContentsMargins(0, 0, 0, 0);
}

// The page is hidden before it joins the layout, and it is initialized only once it sits in the
// frame.
void CPageManager::AddPage(CZorvoDialog* page) {
  page->hide();
  static_cast<QGridLayout*>(frame_->layout())->addWidget(page, 0, 0);
  pages_.push_back(page);
  page->Initialize();
}

CZorvoDialog* CPageManager::Page(const std::string& name) const {
  for (CZorvoDialog* page : pages_)
    if (page->PageName() == name) return page;
  return nullptr;
}

std::string CPageManager::CurrentName() const { return current_ ? current_->PageName() : std::string(); }

NavContext CPageManager::Context() const {
  NavContext context;
  // Without the callback the album list counts as not empty, so next from login leads to the
  // albums page.
  context.knownAlbumsEmpty = knownAlbumsEmpty ? knownAlbumsEmpty() : false;
  context.sendEmailOpenedFrom = sendEmailOpenedFrom_;
  return context;
}

bool CPageManager::GoNext(std::any argument) {
  if (current_ != nullptr && current_->PageName() == kLoginPage && beforeLeavingLogin) beforeLeavingLogin();
  NavStep step = NextStep(CurrentName(), Context());
  if (step.target.empty()) return false;
  // When the step says not to pass the argument, as on the e-mail page's return, the target gets
  // an empty one.
  return Switch(step.direction, step.target, step.passArgument ? std::move(argument) : std::any());
}

bool CPageManager::GoBack() {
  if (current_ == nullptr) return false;
  NavStep step = BackStep(CurrentName(), Context());
  if (step.target.empty()) return false;
  return Switch(step.direction, step.target, {});
}

bool CPageManager::JumpTo(const std::string& name, std::any argument) {
  if (name == kLoginPage)
    return Switch(argument.has_value() ? NavDirection::Back : NavDirection::Jump, name, {});
  return Switch(NavDirection::Jump, name, std::move(argument));
}

bool CPageManager::Switch(NavDirection direction, const std::string& target, std::any argument) {
  CZorvoDialog* next = Page(target);
  if (next == nullptr) {
    TraceText(kTraceError, "Page manager: unknown page " + target);
    return false;
  }
  if (current_ != nullptr) {
    // A refusal from OnNext, OnBack or OnLeave ends the switch with the old page still shown; a
    // jump asks only OnLeave.
    if (direction == NavDirection::Next && !current_->OnNext()) return false;
    if (direction == NavDirection::Back && !current_->OnBack()) return false;
    if (!current_->OnLeave(target)) return false;
    current_->hide();
  }
  // This is recorded while current_ is still the page being left, so the e-mail page's return
  // knows where to go.
  if (target == kSendEmailPage) sendEmailOpenedFrom_ = CurrentName();
  TraceText(kTraceNotice,
            "Page manager: " + (current_ ? current_->PageName() : std::string("(none)")) + " -> " + target);
  current_ = next;
  lastDirection_ = direction;
  argument_ = std::move(argument);
  next->show();
  next->raise();
  next->OnEnter(direction == NavDirection::Back);
  // OnEnter may have moved on to another page already.
  if (current_ != next) return true;
  if (afterSwitch) afterSwitch(next);
  next->repaint();
  return true;
}
