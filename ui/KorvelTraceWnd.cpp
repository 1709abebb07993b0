/*
 * Shows trace messages in a tree as they arrive through a message target. HandleMessage takes
 * ownership of each delivered buffer and passes its tag and text to AddMessage. AddMessage drops
 * messages above the level filter, trims the list and adds one top-level line, with child lines
 * built from the text. The top four bits of the tag give the level, and the level picks the
 * colour. The buttons copy to the clipboard or delete lines, UpdateButtons re-enables them after
 * every change, and closing is handed to the owner's callback when one is given.
 */
#include "ui/KorvelTraceWnd.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/KorvelBuffer.h"
#include "app/Trace.h"
#include "ui/TraceElements.h"
#include "ui/UiText.h"

namespace {

// Each item stores its full tag under this role, for top-level and child lines alike.
constexpr int kTagRole = Qt::UserRole;

// Level 1 and below is red, 2 to 5 is blue and anything higher is black. For element lines, OR-ing
// 0x808080 lifts every channel: red 0xFF0000 becomes 0xFF8080 and black becomes 0x808080.
QColor LevelColour(int level, bool element) {
  QRgb rgb = level <= 1 ? qRgb(255, 0, 0) : level <= 5 ? qRgb(0, 0, 255) : qRgb(0, 0, 0);
  // Lines of elements are drawn lighter: the colour combined with grey.
  if (element) rgb |= 0x808080;
  return QColor::fromRgb(rgb);
}

// Every descendant, however deep, gets the same tag with kElementBits set, because the recursion
// passes the original tag on rather than childTag. Each descendant is also drawn in the lighter
// colour of the message's level.
void AddChildren(QTreeWidgetItem* parent, const std::vector<TraceNode>& nodes, uint32_t tag, int level) {
  const uint32_t childTag = tag | CKorvelTraceWnd::kElementBits;
  for (const TraceNode& node : nodes) {
    auto* child = new QTreeWidgetItem(parent);
    child->setText(0, ToQ(node.text));
    child->setData(0, kTagRole, QVariant::fromValue<quint32>(childTag));
    child->setForeground(0, LevelColour(level, true));
    AddChildren(child, node.children, tag, level);
  }
}

// A "\r\n" goes before every line except the first of the whole output. For example, a line "A"
// with one child "b" gives "A\r\n  b".
void AppendText(const QTreeWidgetItem* item, int depth, std::string& out) {
  if (!out.empty()) out += "\r\n";
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + FromQ(item->text(0));
  for (int i = 0; i < item->childCount(); ++i) AppendText(item->child(i), depth + 1, out);
}

}  // namespace

// Qt::Window makes this a separate top-level window even when it has a parent. The message target
// forwards everything it receives to HandleMessage.
CKorvelTraceWnd::CKorvelTraceWnd(int levelFilter, const QString& caption, std::function<void()> onClose,
                                 QWidget* parent)
    : QDialog(parent, Qt::Window),
      target_(this, [this](unsigned msg, MsgParam w, MsgParam l) { return HandleMessage(msg, w, l); }),
      onClose_(std::move(onClose)),
      filter_(levelFilter) {
  setObjectName("CKorvelTraceWnd");
  setWindowTitle(caption);
  setSizeGripEnabled(true);
  resize(760, 420);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* bar = new QHBoxLayout;
  auto* label = new QLabel("&Level:", this);
  levels_ = new QComboBox(this);
  levels_->setObjectName("levels");
  label->setBuddy(levels_);
  // Combo index i holds level i+1, so the index and the filter convert by adding or subtracting
  // one.
  for (int level = 1; level <= 10; ++level) {
    QString entry = QString::number(level);
    if (level == 1)
      entry += " (error)";
    else if (level == 5)
      entry += " (warning)";
    else if (level == 10)
      entry += " (notice)";
    levels_->addItem(entry, level);
  }
  // Out-of-range filters show as the nearest end, but filter_ itself keeps the value it was given
  // until the user picks a level or SetLevelFilter is called.
  levels_->setCurrentIndex(std::clamp(filter_, 1, 10) - 1);
  connect(levels_, &QComboBox::activated, this, [this](int index) { filter_ = index + 1; });

  copyAll_ = new QPushButton("&Copy All", this);
  copy_ = new QPushButton("Cop&y", this);
  delete_ = new QPushButton("&Delete", this);
  deleteAll_ = new QPushButton("Delete &All", this);
  copyAll_->setObjectName("copyAll");
  copy_->setObjectName("copy");
  delete_->setObjectName("delete");
  deleteAll_->setObjectName("deleteAll");
  // Without this, the dialog would treat these buttons as default buttons and Return would press
  // one of them.
  for (QPushButton* button : {copyAll_, copy_, delete_, deleteAll_}) button->setAutoDefault(false);
  connect(copyAll_, &QPushButton::clicked, this, &CKorvelTraceWnd::CopyAll);
  connect(copy_, &QPushButton::clicked, this, &CKorvelTraceWnd::CopySelected);
  connect(delete_, &QPushButton::clicked, this, &CKorvelTraceWnd::DeleteSelected);
  connect(deleteAll_, &QPushButton::clicked, this, &CKorvelTraceWnd::DeleteAll);

  bar->addWidget(label);
  bar->addWidget(levels_);
  bar->addSpacing(12);
  for (QPushButton* button : {copyAll_, copy_, delete_, deleteAll_}) bar->addWidget(button);
  bar->addStretch(1);
  layout->addLayout(bar);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName("messages");
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  QFont mono("Monospace");
  mono.setStyleHint(QFont::TypeWriter);
  tree_->setFont(mono);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CKorvelTraceWnd::UpdateButtons);
  layout->addWidget(tree_, 1);
  UpdateButtons();
}

CKorvelTraceWnd::~CKorvelTraceWnd() {
  // Nothing may be delivered to a window that is going away.
  target_.Close();
}

// Messages of any other kind, and those with no buffer, are ignored. The buffer pointer arrives in
// l and is deleted once AddMessage has copied its text.
MsgParam CKorvelTraceWnd::HandleMessage(unsigned msg, MsgParam w, MsgParam l) {
  if (msg != kMsgTraceText || l == 0) return 0;
  std::unique_ptr<CKorvelBuffer> buffer(reinterpret_cast<CKorvelBuffer*>(l));
  AddMessage(static_cast<uint32_t>(w), buffer->Data());
  return 0;
}

void CKorvelTraceWnd::AddMessage(uint32_t tag, const std::string& message) {
  // The level is the tag's top four bits, so a tag of 0x5xxxxxxx gives level 5, which is shown at
  // filter 5 or higher but dropped at filter 4.
  const int level = static_cast<int>(tag >> 28);
  if (level > filter_) return;
  while (tree_->topLevelItemCount() > kMaxListed - 1) delete tree_->takeTopLevelItem(0);

  std::string text;
  text.reserve(message.size());
  // Line breaks are removed so each message stays on one row.
  for (char c : message)
    if (c != '\r' && c != '\n') text += c;

  auto* item = new QTreeWidgetItem(tree_);
  std::vector<TraceNode> nodes;
  ExpandTraceElements(text, nodes);
  AddChildren(item, nodes, tag, level);
  item->setText(0, ToQ(MakeTracePrefix(tag) + text));
  item->setData(0, kTagRole, QVariant::fromValue<quint32>(tag));
  item->setForeground(0, LevelColour(level, false));
  // The newest line is scrolled into view.
  tree_->scrollToItem(item);
  UpdateButtons();
}

// This changes only what later messages must pass; lines already listed stay.
void CKorvelTraceWnd::SetLevelFilter(int level) {
  filter_ = std::clamp(level, 1, 10);
  levels_->setCurrentIndex(filter_ - 1);
}

int CKorvelTraceWnd::ListedCount() const { return tree_->topLevelItemCount(); }

std::string CKorvelTraceWnd::AllText() const {
  std::string out;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) AppendText(tree_->topLevelItem(i), 0, out);
  return out;
}

void CKorvelTraceWnd::CopyAll() {
  // With an empty list the clipboard is left untouched.
  if (tree_->topLevelItemCount() == 0) return;
  QApplication::clipboard()->setText(ToQ(AllText()));
}

void CKorvelTraceWnd::CopySelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  // Only the line's own text is copied, not its unfolded children.
  QApplication::clipboard()->setText(item->text(0));
}

void CKorvelTraceWnd::DeleteSelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  // Deleting an item also removes its children; the selected item may be a child line.
  delete item;
  UpdateButtons();
}

void CKorvelTraceWnd::DeleteAll() {
  tree_->clear();
  UpdateButtons();
}

void CKorvelTraceWnd::UpdateButtons() {
  const bool any = tree_->topLevelItemCount() > 0;
  QTreeWidgetItem* current = tree_->currentItem();
  const bool selected = any && current != nullptr && current->isSelected();
  copyAll_->setEnabled(any);
  deleteAll_->setEnabled(any);
  copy_->setEnabled(selected);
  delete_->setEnabled(selected);
}

// When an onClose callback is set, the dialog does not close itself; the owner decides.
void CKorvelTraceWnd::reject() {
  if (onClose_)
    onClose_();
  else
    QDialog::reject();
}

void CKorvelTraceWnd::closeEvent(QCloseEvent* event) {
  // The close button is routed through reject, so it behaves the same as Esc.
  event->ignore();
  reject();
}
