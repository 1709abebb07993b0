#pragma once
// The trace window: the program's trace messages as they arrive, in a tree
// where the XML elements inside a message can be unfolded. The user filters
// by level (for messages that arrive later), copies and deletes lines. At
// most 201 messages are listed; older ones make room for newer ones.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/QtMessageTarget.h"

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CKorvelTraceWnd : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxListed = 201;
  static constexpr uint32_t kElementBits = 0xff00;

  // onClose runs when the user closes the window (its close button or Esc).
  CKorvelTraceWnd(int levelFilter, const QString& caption, std::function<void()> onClose,
                  QWidget* parent = nullptr);
  ~CKorvelTraceWnd() override;

  // The receiver of kMsgTraceText; register it with SetTraceWindow().
  MessageTarget& Target() { return target_; }
  // Refuses further messages (the window is closing).
  void Detach() { target_.Close(); }

  // Handles one message as the trace delivers it (takes the buffer).
  void AddMessage(uint32_t tag, const std::string& text);
  void SetLevelFilter(int level);
  int LevelFilter() const { return filter_; }
  int ListedCount() const;
  // Every line, depth first, indented by two spaces per level, "\r\n" between lines.
  std::string AllText() const;

  void CopyAll();
  void CopySelected();
  void DeleteSelected();
  void DeleteAll();

  QTreeWidget* Tree() const { return tree_; }
  QComboBox* LevelCombo() const { return levels_; }
  QPushButton* CopyAllButton() const { return copyAll_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DeleteAllButton() const { return deleteAll_; }

  // Esc: the owner is asked to close the window.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  MsgParam HandleMessage(unsigned msg, MsgParam w, MsgParam l);
  void UpdateButtons();

  QtMessageTarget target_;
  std::function<void()> onClose_;
  int filter_ = 10;
  QComboBox* levels_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QPushButton* copyAll_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* deleteAll_ = nullptr;
};
