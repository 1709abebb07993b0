/*
 * Gives every wizard page its shared behaviour: a one-time initialization, tooltips looked up
 * through a map of control to text key, a way to open the trace window, and access to the
 * program-wide objects held by UiApp. SetToolTipKey fills the map and makes this object the
 * control's event filter. eventFilter then answers each tooltip event through ToolTipFor, so the
 * text follows the active language at the moment it is shown.
 */
#include "ui/ZorvoDialog.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "app/LocalizeHook.h"
#include "ui/UiApp.h"
#include "ui/UiText.h"

std::string ToolTipFor(const std::string& value) {
  static const std::string kAsItStands = "@@@";
  if (value.empty()) return {};
  // For example "@@@Hello" gives "Hello", and "@@@" alone gives "", which eventFilter shows as no
  // tooltip at all.
  if (value.compare(0, kAsItStands.size(), kAsItStands) == 0) return value.substr(kAsItStands.size());
  return LocalizeText(value);
}

CZorvoDialog::CZorvoDialog(std::string pageName, QWidget* parent)
    : QWidget(parent), pageName_(std::move(pageName)) {
  setObjectName(QString::fromStdString(pageName_));
  setAutoFillBackground(true);
}

CZorvoDialog::~CZorvoDialog() {
  // The controls outlive this part of the page: they must not report back.
  for (const auto& [control, key] : toolTips_) {
    // Without this, a control destroyed later, as a child in the QWidget destructor, would run the
    // lambda on a map that is already gone.
    disconnect(control, &QObject::destroyed, this, nullptr);
    control->removeEventFilter(this);
  }
  toolTips_.clear();
}

void CZorvoDialog::Initialize() {
  // A second call does nothing, so the three Init steps run once per page.
  if (initialized_) return;
  initialized_ = true;
  InitTexts();
  InitLayout();
  InitData();
}

void CZorvoDialog::SetToolTipKey(QWidget* control, const std::string& key) {
  if (control == nullptr) return;
  if (key.empty()) {
    toolTips_.erase(control);
    return;
  }
  // emplace reports a control as new only once, so the filter and the destroyed connection are set
  // up once per control; a known control just gets its key replaced.
  if (toolTips_.emplace(control, key).second) {
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, [this, control] { toolTips_.erase(control); });
  } else {
    toolTips_[control] = key;
  }
}

QString CZorvoDialog::ToolTipText(QWidget* control) const {
  auto it = toolTips_.find(control);
  return it == toolTips_.end() ? QString() : ToQ(ToolTipFor(it->second));
}

bool CZorvoDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* control = qobject_cast<QWidget*>(watched);
    if (control != nullptr && toolTips_.count(control) != 0) {
      QString text = ToolTipText(control);
      auto* help = static_cast<QHelpEvent*>(event);
      if (text.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), text, control);
      // Consuming the event keeps Qt's own tooltip handling from showing anything else.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CZorvoDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  // Shift+Ctrl with a left double-click opens the trace window.
  const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
  // Both modifiers must be held; others such as Alt may be held as well.
  if (event->button() == Qt::LeftButton && (event->modifiers() & both) == both) {
    UiApp& app = UiApp::Get();
    if (!app.TraceWindowOpen()) app.ToggleTraceWindow();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

CUserSession& CZorvoDialog::Session() const { return UiApp::Get().Session(); }
const CmdLineInfo& CZorvoDialog::CommandLine() const { return UiApp::Get().CommandLine(); }
CAlbumList& CZorvoDialog::Albums() const { return UiApp::Get().Albums(); }
Album& CZorvoDialog::WorkingAlbum() const { return UiApp::Get().WorkingAlbum(); }
