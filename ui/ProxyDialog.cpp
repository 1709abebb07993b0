/*
 * Asks for the proxy's user name and password in a modal dialog and brings the answer to whichever
 * thread wanted it. On the interface thread the dialog runs directly. A worker thread queues the
 * question to the application object and waits on a shared condition variable until the answer
 * arrives or Close marks the state closed. The state and each question are shared pointers, so a
 * queued call that runs after its caller stopped waiting still writes to live memory.
 */
#include "ui/ProxyDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "ui/KorvelMessageBox.h"
#include "ui/UiApp.h"
#include "ui/UiText.h"

CProxyDialog::CProxyDialog(const std::string& captionKey, const std::string& helpKey,
                           const std::string& userKey, const std::string& passwordKey, QWidget* parent)
    : QDialog(parent) {
  setObjectName("CProxyDialog");
  setWindowTitle(Tr(captionKey));
  setWindowIcon(QApplication::windowIcon());
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 14);
  layout->setSpacing(12);
  auto* help = new QLabel(Tr(helpKey), this);
  help->setObjectName("help");
  help->setWordWrap(true);
  help->setMinimumWidth(340);
  layout->addWidget(help);

  auto* form = new QFormLayout;
  userEdit_ = new QLineEdit(this);
  userEdit_->setObjectName("user");
  passwordEdit_ = new QLineEdit(this);
  passwordEdit_->setObjectName("password");
  passwordEdit_->setEchoMode(QLineEdit::Password);
  form->addRow(Tr(userKey), userEdit_);
  form->addRow(Tr(passwordKey), passwordEdit_);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(OkLabel(), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(Tr("btnCancel"), QDialogButtonBox::RejectRole);
  ok_->setObjectName("ok");
  cancel_->setObjectName("cancel");
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CProxyDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CProxyDialog::reject);
  layout->addWidget(buttons);
  // The fixed size constraint holds the dialog at its layout's size, so it neither stretches nor
  // shrinks.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  userEdit_->setFocus();
}

void CProxyDialog::accept() {
  // Both are needed; the empty one gets the focus and the dialog stays.
  if (userEdit_->text().isEmpty()) {
    userEdit_->setFocus();
    return;
  }
  if (passwordEdit_->text().isEmpty()) {
    passwordEdit_->setFocus();
    return;
  }
  // The fields are copied only on an accept with both filled, so a cancelled dialog leaves
  // UserName and Password empty.
  userName_ = FromQ(userEdit_->text());
  password_ = FromQ(passwordEdit_->text());
  QDialog::accept();
}

namespace {

// Runs the dialog modally over the interface's box owner, or with no owner when there is no
// interface object; the outputs change only when the user confirms.
bool AskOnInterfaceThread(const ProxyPromptTexts& texts, std::string& user, std::string& password) {
  UiApp* ui = UiApp::Instance();
  CProxyDialog dialog(texts.captionKey, texts.helpKey, texts.userKey, texts.passwordKey,
                      ui != nullptr ? ui->BoxOwner() : nullptr);
  if (dialog.exec() != QDialog::Accepted) return false;
  user = dialog.UserName();
  password = dialog.Password();
  return true;
}

// One question from a worker thread, shared with the call queued to the
// interface thread, which may run after the worker stopped waiting.
struct Question {
  bool answered = false;
  bool confirmed = false;
  std::string user, password;
};

}  // namespace

QtProxyPrompt::QtProxyPrompt() : state_(std::make_shared<State>()) {}

QtProxyPrompt::~QtProxyPrompt() { Close(); }

void QtProxyPrompt::Close() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->closed = true;
  state_->changed.notify_all();
}

bool QtProxyPrompt::AskProxyCredentials(const ProxyPromptTexts& texts, std::string& user,
                                        std::string& password) {
  QCoreApplication* app = QCoreApplication::instance();
  // With no application object there is no thread to show a dialog on, so the answer is cancel.
  if (app == nullptr) return false;
  // The queued call captures this copy of the state rather than the prompt object, so it never
  // touches the prompt itself.
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    // A closed prompt answers cancel to every question without showing anything.
    if (state->closed) return false;
  }
  // On the interface thread the dialog runs its own event loop; waiting here would block the very
  // thread that has to show it.
  if (QThread::currentThread() == app->thread()) return AskOnInterfaceThread(texts, user, password);

  // The caller waits for the answer, or for Close(): the interface thread
  // may join this thread without serving its queue, and must not be waited
  // for then.
  auto question = std::make_shared<Question>();
  const bool queued = QMetaObject::invokeMethod(
      app,
      [state, question, texts] {
        {
          std::lock_guard<std::mutex> guard(state->mutex);
          // If Close came before the queued call ran, no dialog appears, and the waiter has
          // already been released.
          if (state->closed) return;
        }
        std::string u, p;
        const bool confirmed = AskOnInterfaceThread(texts, u, p);
        // The answer is written under the lock, and the waiting worker is then woken.
        std::lock_guard<std::mutex> guard(state->mutex);
        question->confirmed = confirmed;
        question->user = std::move(u);
        question->password = std::move(p);
        question->answered = true;
        state->changed.notify_all();
      },
      Qt::QueuedConnection);
  // A call that could not be queued would never be answered, so the worker does not wait.
  if (!queued) return false;
  std::unique_lock<std::mutex> lock(state->mutex);
  state->changed.wait(lock, [&] { return question->answered || state->closed; });
  // When Close released the worker before an answer, or the user cancelled, the result is false
  // and the outputs stay as they were.
  if (!question->answered || !question->confirmed) return false;
  user = question->user;
  password = question->password;
  return true;
}
