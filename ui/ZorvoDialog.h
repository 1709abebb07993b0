#pragma once
// The base of every wizard page. The page manager creates each page once and
// calls Initialize(), which runs InitTexts(), InitLayout() and InitData() in
// that order; then the page protocol: OnEnter() after the page became
// current, OnLeave() before another page replaces it (false keeps it),
// OnNext() and OnBack() when the user presses "next" or "back" (false
// cancels). Tooltips come from a map of control to text key; a value that
// starts with "@@@" is shown as it stands after those three characters.
#include <QWidget>
#include <map>
#include <string>

#include "app/MessageTarget.h"

class CUserSession;
struct CmdLineInfo;
class CAlbumList;
class Album;

class CZorvoDialog : public QWidget {
  Q_OBJECT
 public:
  CZorvoDialog(std::string pageName, QWidget* parent = nullptr);
  ~CZorvoDialog() override;

  const std::string& PageName() const { return pageName_; }
  void Initialize();

  virtual void InitTexts() {}
  virtual void InitLayout() {}
  virtual void InitData() {}
  virtual void OnEnter(bool /*fromBack*/) {}
  virtual bool OnLeave(const std::string& /*nextPageName*/) { return true; }
  virtual bool OnNext() { return true; }
  virtual bool OnBack() { return true; }
  // Notices the frame passes to the current page (header clicked, idle).
  virtual MsgParam OnMessage(unsigned /*msg*/, MsgParam /*w*/, MsgParam /*l*/) { return 0; }

  // key: a text key, or "@@@" + a text shown as it stands; "" removes it.
  void SetToolTipKey(QWidget* control, const std::string& key);
  // The text the control's tooltip shows now ("" for none).
  QString ToolTipText(QWidget* control) const;

 protected:
  CUserSession& Session() const;
  const CmdLineInfo& CommandLine() const;
  CAlbumList& Albums() const;
  Album& WorkingAlbum() const;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::string pageName_;
  std::map<QWidget*, std::string> toolTips_;
  bool initialized_ = false;
};

// The tooltip rule on its own: "@@@" + text gives text, any other value is a
// key whose localized text is shown, "" gives "".
std::string ToolTipFor(const std::string& value);
