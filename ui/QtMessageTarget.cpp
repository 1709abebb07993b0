#include "ui/QtMessageTarget.h"

#include <QMetaObject>
#include <QThread>

namespace {

// What a posted message carries until it is handled. When the queued call is
// dropped (the receiver went away first), the payload is freed here.
struct PostedMessage {
  unsigned msg;
  MsgParam w, l;
  bool handled = false;
  PostedMessage(unsigned m, MsgParam wp, MsgParam lp) : msg(m), w(wp), l(lp) {}
  ~PostedMessage() {
    if (!handled) ReleaseUnhandledMessage(msg, w, l);
  }
};

// The rendezvous of one blocking Send.
struct SentMessage {
  MsgParam result = 0;
  bool done = false;
};

}  // namespace

QtMessageTarget::QtMessageTarget(QObject* receiver, Handler handler)
    : receiver_(receiver), state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
}

QtMessageTarget::~QtMessageTarget() { Close(); }

void QtMessageTarget::Close() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->alive = false;
  state_->changed.notify_all();
}

bool QtMessageTarget::IsAlive() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->alive && !receiver_.isNull();
}

bool QtMessageTarget::Post(unsigned msg, MsgParam w, MsgParam l) {
  std::shared_ptr<State> state = state_;
  // The lock is held while the call is queued so that the receiver cannot be
  // destroyed in between (its owner closes this target first).
  std::lock_guard<std::mutex> guard(state->mutex);
  QObject* receiver = receiver_.data();
  if (!state->alive || receiver == nullptr) return false;
  auto posted = std::make_shared<PostedMessage>(msg, w, l);
  bool queued = QMetaObject::invokeMethod(
      receiver,
      [state, posted] {
        Handler handler;
        {
          std::lock_guard<std::mutex> lock(state->mutex);
          if (!state->alive) return;
          handler = state->handler;
        }
        posted->handled = true;
        if (handler) handler(posted->msg, posted->w, posted->l);
      },
      Qt::QueuedConnection);
  // A call that was never queued leaves the payload with the caller, who is told so.
  if (!queued) posted->handled = true;
  return queued;
}

MsgParam QtMessageTarget::Send(unsigned msg, MsgParam w, MsgParam l) {
  std::shared_ptr<State> state = state_;
  std::unique_lock<std::mutex> lock(state->mutex);
  QObject* receiver = receiver_.data();
  if (!state->alive || receiver == nullptr) return 0;
  if (QThread::currentThread() == receiver->thread()) {
    Handler handler = state->handler;
    lock.unlock();
    return handler ? handler(msg, w, l) : 0;
  }
  auto sent = std::make_shared<SentMessage>();
  bool queued = QMetaObject::invokeMethod(
      receiver,
      [state, sent, msg, w, l] {
        Handler handler;
        {
          std::lock_guard<std::mutex> guard(state->mutex);
          if (!state->alive) return;
          handler = state->handler;
        }
        MsgParam result = handler ? handler(msg, w, l) : 0;
        std::lock_guard<std::mutex> guard(state->mutex);
        sent->result = result;
        sent->done = true;
        state->changed.notify_all();
      },
      Qt::QueuedConnection);
  if (!queued) return 0;
  // Waits on the state's lock, so Close() wakes every blocked sender.
  state->changed.wait(lock, [&] { return sent->done || !state->alive; });
  return sent->done ? sent->result : 0;
}
