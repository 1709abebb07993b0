#pragma once
// Runs the whole zorvo program in this process while a driver thread plays
// the user: it reads and acts on the widgets through calls that run on the
// interface thread, between the program's own steps, so the program's event
// loops (and its modal boxes) are never held up by the test.
#include <QApplication>
#include <QMetaObject>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ui/ZorvoProgram.h"

namespace uitest {

class ProgramDriver {
 public:
  using Script = std::function<void(ProgramDriver&)>;

  // Runs the program with args while script runs on the driver thread; when
  // the script ends, whatever is still open is closed. The program's exit code.
  int Run(const std::vector<std::string>& args, const Script& script);

  // Runs f on the interface thread and returns its result.
  template <typename F>
  auto OnUi(F f) -> std::invoke_result_t<F>;
  // Queues an action that may open modal windows or wait for the service.
  void PostUi(std::function<void()> action);
  // Polls a condition on the interface thread until it holds.
  bool Eventually(const std::function<bool()>& condition, int timeoutMs = 30000);
  // The class name of the active modal window ("" for none).
  std::string ActiveModal();
  // Waits for a modal window of that class and runs handle on it (on the
  // interface thread); false when none came.
  bool HandleModal(const char* className, const std::function<void(QWidget*)>& handle, int timeoutMs = 30000);

  CZorvoProgram* Program() { return program_; }
  bool Running() const { return running_; }

 private:
  CZorvoProgram* program_ = nullptr;
  std::atomic<bool> running_{false};
};

template <typename F>
auto ProgramDriver::OnUi(F f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    if (!running_) return;
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
  } else {
    R result{};
    if (!running_) return result;
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

}  // namespace uitest
