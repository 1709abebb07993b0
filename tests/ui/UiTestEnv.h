#pragma once
// Shared pieces of the interface tests: the Qt application (offscreen), the
// installed language files, waiting for modal boxes, and screenshots.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Localization.h"
#include "tests/support/TestEnv.h"

namespace uitest {

// The program folder of the build, where the language files are.
std::string ProgramDir();

// A language table loaded from the installed files and made the active one
// for as long as the object lives.
class TestLanguage {
 public:
  explicit TestLanguage(int languageId = 1033);
  ~TestLanguage();
  TestLanguage(const TestLanguage&) = delete;
  TestLanguage& operator=(const TestLanguage&) = delete;
  CLocalization* operator->() { return localization_.get(); }
  CLocalization& operator*() { return *localization_; }

 private:
  std::unique_ptr<CLocalization> localization_;
};

// Clicks a button once the current event handling is over, so that a modal
// box it opens does not hold up the test.
void ClickLater(QAbstractButton* button);
void RunLater(std::function<void()> action);

// Waits until a window of type T is the active modal window; null after
// timeoutMs. Only for modal windows whose event loop does not run below the
// caller (shown by another thread's request, or by a RunLater action).
template <typename T>
T* WaitForModal(int timeoutMs = 15000);
QWidget* WaitForModalWidget(const char* className, int timeoutMs);

// Answers the next modal window of type T from inside its own event loop:
// call it before the action that opens the window; handler must close it.
template <typename T>
void OnNextModal(std::function<void(T*)> handler, int timeoutMs = 20000);
void OnNextModalWidget(const char* className, std::function<void(QWidget*)> handler, int timeoutMs);

// Processes events until condition holds or timeoutMs passed; the result of condition.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000);

// Takes the addresses the program opens in the browser, instead of a browser.
class BrowserStandIn : public QObject {
  Q_OBJECT
 public:
  BrowserStandIn();
  ~BrowserStandIn() override;
  std::vector<std::string> opened;

 public slots:
  void Open(const QUrl& url);
};

// Saves what the widget shows as screenshots/<name>.png in the build folder.
void SaveScreenshot(QWidget* widget, const std::string& name);

template <typename T>
T* WaitForModal(int timeoutMs) {
  return qobject_cast<T*>(WaitForModalWidget(T::staticMetaObject.className(), timeoutMs));
}

template <typename T>
void OnNextModal(std::function<void(T*)> handler, int timeoutMs) {
  OnNextModalWidget(
      T::staticMetaObject.className(),
      [handler = std::move(handler)](QWidget* widget) { handler(qobject_cast<T*>(widget)); }, timeoutMs);
}

}  // namespace uitest
