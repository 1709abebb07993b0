#pragma once
// Requests that need not hold the user up (live checks while typing, the
// news refresh, a sign-in ticket) run on threads of their own; their result
// is handed to the interface thread, and dropped when the window that asked
// is gone by then. The owner waits for every thread when it is destroyed.
#include <QObject>
#include <QPointer>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class BackgroundTasks {
 public:
  // Work runs on a new thread and returns what is to happen on the
  // interface thread afterwards (may be empty).
  using Work = std::function<std::function<void()>()>;

  BackgroundTasks() = default;
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  void Run(QObject* context, Work work);
  // Waits for every thread started so far.
  void WaitAll();
  // Threads not finished yet.
  int Pending() const;

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void JoinFinished();

  mutable std::mutex mutex_;
  std::list<Task> tasks_;
};
