#pragma once
// The footer band of the main window: "next" and "back", the logged-in
// user's name (a link to the account details), the VIP mark, logout, links
// to the user's page, the settings and the service, the news item with its
// refresh timer, and a status line.
#include <QTimer>
#include <QWidget>
#include <string>

#include "ui/BackgroundTasks.h"

class FooButton;
class LinkLabel;
class QLabel;

class CUserDlg : public QWidget {
  Q_OBJECT
 public:
  explicit CUserDlg(QWidget* parent = nullptr);
  ~CUserDlg() override;

  FooButton* NextButton() const { return next_; }
  FooButton* BackButton() const { return back_; }
  FooButton* LogoutButton() const { return logout_; }
  LinkLabel* UserNameLink() const { return userName_; }
  LinkLabel* NewsLink() const { return news_; }
  LinkLabel* UserPageLink() const { return userPage_; }
  QLabel* VipMark() const { return vip_; }
  QLabel* StatusLabel() const { return status_; }

  void SetNextText(const std::string& key, const std::string& toolTipKey = {});
  void SetBackText(const std::string& key, const std::string& toolTipKey = {});
  void SetStatusText(const QString& text);
  // The video-tool download's progress: 1..99 a percentage, 100 or more
  // finished, 0 or less clears the status.
  void ShowUpdateProgress(int percent);

  // Texts, links and which of them are shown, from the session; starts or
  // stops the news refresh.
  void RefreshUser();
  // Puts the texts of the active language on every control.
  void InitTexts();

  void Logout();

 private:
  void OpenUserPage();
  void OpenService();
  void OpenNews();
  void OpenUserDetails();
  void RefreshNews();
  void SetUserControlsEnabled(bool enabled);

  FooButton* next_ = nullptr;
  FooButton* back_ = nullptr;
  FooButton* logout_ = nullptr;
  LinkLabel* userName_ = nullptr;
  QLabel* vip_ = nullptr;
  LinkLabel* userPage_ = nullptr;
  LinkLabel* settings_ = nullptr;
  LinkLabel* service_ = nullptr;
  LinkLabel* news_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer newsTimer_;
  int newsInterval_ = 0;
  std::string nextKey_ = "next", nextToolKey_;
  std::string backKey_ = "back", backToolKey_;
  BackgroundTasks tasks_;
};
