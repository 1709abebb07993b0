#pragma once
// What every window and page reaches through the application: the session,
// the language table, the command line, the album list and the working
// album, navigation between the pages, the wait windows, the trace window,
// the clipboard and the browser. One object, owned by the program's main,
// lives while windows exist.
#include <QPointer>
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/CmdLineInfo.h"
#include "media/Album.h"
#include "media/AlbumList.h"
#include "media/LoadedItems.h"
#include "media/MediaUser.h"

class CKorvelTraceWnd;
class CLocalization;
class CMessageDlg;
class CUserSession;
class CZorvoDialog;
class CzorvoDlg;
class QWidget;

using PageArgument = std::any;

class UiApp {
 public:
  UiApp(CLocalization& localization, CUserSession& session, const CmdLineInfo& commandLine);
  ~UiApp();
  UiApp(const UiApp&) = delete;
  UiApp& operator=(const UiApp&) = delete;

  static UiApp& Get();
  static UiApp* Instance();

  CLocalization& Localization() { return localization_; }
  CUserSession& Session() { return session_; }
  const CmdLineInfo& CommandLine() const { return commandLine_; }
  CAlbumList& Albums() { return albums_; }
  Album& WorkingAlbum() { return workingAlbum_; }
  // The items that keep their preview image in memory.
  CLoadedItems& LoadedItems() { return loadedItems_; }

  // Set by the upload page: whether an upload runs, and how to stop it
  // (the close sequence waits for it).
  std::function<bool()> uploadRunning;
  std::function<void()> stopUpload;

  // --- The main window and navigation between its pages.
  void SetMainWindow(CzorvoDlg* window);
  CzorvoDlg* MainWindow() const;
  void GoNext(PageArgument argument = {});
  void GoBack();
  void JumpTo(const std::string& pageName, PageArgument argument = {});
  CZorvoDialog* CurrentPage() const;
  std::string CurrentPageName() const;
  void SetHeaderTitle(const std::string& text);
  void SetHeaderText(const std::string& text);
  void EnableNext(bool enable);
  void SetStatusText(const std::string& text);

  // --- The wait window (one, reused) and the second one with its own task
  // bar entry, for waits while no main window is shown.
  void ShowWait(const std::string& caption, const std::string& text);
  void HideWait();
  CMessageDlg* WaitWindow() const;
  void DestroyWaitWindows();

  // --- The trace window.
  void ToggleTraceWindow();
  bool TraceWindowOpen() const;
  CKorvelTraceWnd* TraceWindow() const;
  // Its whole text ("" when closed).
  std::string TraceWindowText() const;

  void CopyToClipboard(const std::string& text);
  // Opens an address in the user's browser.
  void OpenInBrowser(const std::string& url);
  // Opens target through the service's sign-in by ticket when a user is
  // logged in (the ticket is asked for in the background), else directly.
  void OpenThroughTicketLogin(const std::string& target);

  // The login text of the last account that was created on this run, for
  // the login page to log it in.
  struct AccountHandOver {
    bool created = false;
    std::string email;
    std::string password;
  };
  AccountHandOver handOver;

  // Tells the media code who is logged in now, and shows the account's
  // partners in the header (after login and logout).
  void PublishUser();
  // Puts the active language's texts on the frame: caption, footer.
  void RetranslateFrame();

  // The window's owner for boxes: the main window when there is one.
  QWidget* BoxOwner() const;

 private:
  CLocalization& localization_;
  CUserSession& session_;
  const CmdLineInfo& commandLine_;
  CAlbumList albums_;
  Album workingAlbum_;
  CKorvelLock loadedLock_;
  CLoadedItems loadedItems_{loadedLock_};
  QPointer<CzorvoDlg> mainWindow_;
  std::unique_ptr<CMessageDlg> wait_;
  std::unique_ptr<CMessageDlg> ownWait_;
  QPointer<CKorvelTraceWnd> trace_;
  // What worker threads read about the user: a copy taken on the interface thread.
  std::mutex userMutex_;
  MediaUser user_;
};
