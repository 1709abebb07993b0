/*
 * Starts each piece of work on its own thread, keeps the threads in a list under a mutex, and
 * joins them. Finished threads are joined at the next Run; all of them are joined in WaitAll and
 * the destructor. Each thread has a shared flag that marks completion, so joining a thread whose
 * flag is set does not wait.
 */
#include "ui/BackgroundTasks.h"

#include <QCoreApplication>
#include <QMetaObject>

BackgroundTasks::~BackgroundTasks() { WaitAll(); }

void BackgroundTasks::Run(QObject* context, Work work) {
  // Reaps threads from earlier calls so the list does not grow with every request.
  JoinFinished();
  // Shared because the thread sets it while the list entry reads it long after Run returns.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  QPointer<QObject> target(context);
  std::thread thread([target, work = std::move(work), finished] {
    std::function<void()> then = work();
    QCoreApplication* app = QCoreApplication::instance();
    if (then && app != nullptr) {
      // Delivered through the application object, which outlives every
      // window; whether the window that asked still exists is checked on the
      // interface thread, where windows are destroyed.
      QMetaObject::invokeMethod(
          app,
          [target, then = std::move(then)] {
            if (!target.isNull()) then();
          },
          Qt::QueuedConnection);
    }
    *finished = true;
  });
  std::lock_guard<std::mutex> guard(mutex_);
  tasks_.push_back({std::move(thread), finished});
}

void BackgroundTasks::JoinFinished() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (*it->finished) {
      it->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

void BackgroundTasks::WaitAll() {
  std::list<Task> tasks;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Joining happens outside the lock, so Run and Pending are not held up; threads started
    // meanwhile land in the fresh list and are not joined by this call.
    tasks.swap(tasks_);
  }
  for (Task& task : tasks) task.thread.join();
}

int BackgroundTasks::Pending() const {
  std::lock_guard<std::mutex> guard(mutex_);
  int pending = 0;
  for (const Task& task : tasks_)
    if (!*task.finished) ++pending;
  return pending;
}
