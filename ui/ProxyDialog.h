#pragma once
// The question for the proxy's user name and password, and the prompt that
// the HTTP manager calls from whichever thread runs a request: the dialog is
// always shown on the interface thread and the caller waits for the answer.
#include <QDialog>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "server/ProxyPrompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CProxyDialog : public QDialog {
  Q_OBJECT
 public:
  CProxyDialog(const std::string& captionKey, const std::string& helpKey, const std::string& userKey,
               const std::string& passwordKey, QWidget* parent = nullptr);

  std::string UserName() const { return userName_; }
  std::string Password() const { return password_; }

  QLineEdit* UserEdit() const { return userEdit_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 public slots:
  void accept() override;

 private:
  QLineEdit* userEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::string userName_;
  std::string password_;
};

class QtProxyPrompt : public ProxyCredentialsPrompt {
 public:
  QtProxyPrompt();
  ~QtProxyPrompt() override;
  QtProxyPrompt(const QtProxyPrompt&) = delete;
  QtProxyPrompt& operator=(const QtProxyPrompt&) = delete;

  bool AskProxyCredentials(const ProxyPromptTexts& texts, std::string& user, std::string& password) override;

  // Called on the interface thread once it stops serving windows and may
  // wait for worker threads: a thread waiting for the user's answer gets
  // "cancel" at once, and so does every later question.
  void Close();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  std::shared_ptr<State> state_;
};
