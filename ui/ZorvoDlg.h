#pragma once
// The main window: the header band, the page area with the wizard's pages
// and the footer band. It creates every page once, restores and saves its
// placement, keeps a minimum size that fits the screen, and runs the close
// sequence (unsaved work, running uploads, logout).
#include <QDialog>
#include <memory>

#include "ui/PageManager.h"
#include "ui/QtMessageTarget.h"

class CTopDlg;
class CUserDlg;
class QFrame;

class CzorvoDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CzorvoDlg(QWidget* parent = nullptr);
  ~CzorvoDlg() override;

  CTopDlg* Header() const { return header_; }
  CUserDlg* Footer() const { return footer_; }
  CPageManager& Pages() { return *pages_; }
  QWidget* PageFrame() const { return pageFrame_; }
  // The receiver of the program-wide notifications (video-tool progress).
  MessageTarget& Target() { return target_; }

  // Shows the window, goes to the login page and sets the caption.
  void Start();
  // Shows the window and returns when it was closed.
  void RunModal();
  // Asks the close questions; true when the window may close.
  bool CloseSequence();

  // The caption: "mainTitle | version ..." (+ " - label uploader").
  static QString Caption();
  // 632x524, or 914x680 on a screen wider than 800 and taller than 600.
  static QSize MinimumSizeFor(const QSize& screen);
  // Brings the window back inside the screen and up to the minimum size.
  void FitToScreen();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  MsgParam HandleMessage(unsigned msg, MsgParam w, MsgParam l);
  void CreatePages();
  void RestorePlacement();
  void SavePlacement();
  void OnScreenChanged();

  QtMessageTarget target_;
  CTopDlg* header_ = nullptr;
  CUserDlg* footer_ = nullptr;
  QWidget* pageFrame_ = nullptr;
  std::unique_ptr<CPageManager> pages_;
  bool placementSaved_ = false;
  bool closing_ = false;
};
