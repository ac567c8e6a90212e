/*
 * Wraps a child and turns desktop drags over it into a list of local paths for the callback.
 * acceptsNow() is asked anew on enter, move and drop, since a dialog can open or the target be
 * switched off during a drag. setDragging() keeps the flag and the highlight overlay in step.
 */
#include "page/component/controls/desktop_image_drop_target.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {

namespace {

class DropHighlight : public QWidget {
 public:
  explicit DropHighlight(QWidget* parent) : QWidget(parent) {
    // The overlay covers the child, so mouse events must pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor fill = theme::kDropBlue;
    fill.setAlpha(0x33);
    p.fillRect(rect(), fill);
    p.setPen(QPen(theme::kDropBlue, 2));
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
};

}  // namespace

DesktopImageDropTarget::DesktopImageDropTarget(QWidget* child, DropHandler onDrop, std::optional<bool> enable,
                                               QWidget* parent)
    : QWidget(parent), onDrop_(std::move(onDrop)), enable_(enable.value_or(true)) {
  auto* layout = columnLayout(this, {0, 0, 0, 0});
  if (child) layout->addWidget(child);
  highlight_ = new DropHighlight(this);
  setAcceptDrops(enable_);
}

void DesktopImageDropTarget::setEnabledForDrops(bool enable) {
  enable_ = enable;
  setAcceptDrops(enable);
  // Switching off during a drag clears the highlight at once.
  if (!enable) setDragging(false);
}

bool DesktopImageDropTarget::acceptsNow() const {
  if (!enable_ || !isVisible()) return false;
  // An open dialog route blocks the page beneath it, but a target that itself sits inside a route
  // still accepts.
  if (!DialogRoute::openRoutes(window()).isEmpty() && !DialogRoute::of(this)) return false;
  QWidget* modal = QApplication::activeModalWidget();
  // A modal window blocks other windows; a target inside that modal window keeps working.
  return !modal || modal == window();
}

QStringList DesktopImageDropTarget::pathsOf(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    // Web links and other remote URLs are left out, so a drag of only those gives an empty list.
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.append(url.toLocalFile());
  }
  return paths;
}

void DesktopImageDropTarget::setDragging(bool dragging) {
  dragging_ = dragging;
  highlight_->setGeometry(rect());
  highlight_->setVisible(dragging);
  // Raised on each show, so that it lies above the child and anything added later.
  if (dragging) highlight_->raise();
}

void DesktopImageDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsNow()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setDragging(true);
}

void DesktopImageDropTarget::dragMoveEvent(QDragMoveEvent* event) {
  if (acceptsNow()) event->acceptProposedAction();
  else event->ignore();
}

void DesktopImageDropTarget::dragLeaveEvent(QDragLeaveEvent*) { setDragging(false); }

void DesktopImageDropTarget::dropEvent(QDropEvent* event) {
  // Cleared before any check, because Qt sends no leave event after a drop and a refused one would
  // keep the highlight on.
  setDragging(false);
  if (!acceptsNow()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const QStringList paths = pathsOf(event->mimeData());
  if (!paths.isEmpty() && onDrop_) onDrop_(paths);
}

// The overlay is in no layout, so it must follow the size by hand, also during a drag.
void DesktopImageDropTarget::resizeEvent(QResizeEvent*) { highlight_->setGeometry(rect()); }

}  // namespace zv

#include "moc_desktop_image_drop_target.cpp"
