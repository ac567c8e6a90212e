/*
 * Keeps one content widget at its preferred size, centred until the user drags it. The content's
 * layout requests reach measure() through the event filter; a new size before any drag resets the
 * position to -1, which place() turns into centred offsets. Mouse moves seen by the same filter go
 * to dragBy(), which ends the re-centring for good.
 */
#include "page/component/dialog/my_floating_dialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>

namespace zv {

MyFloatingDialog::MyFloatingDialog(QWidget* content, bool draggable, QWidget* parent)
    : MyFloatingDialog(draggable, parent) {
  setContent(content);
}

MyFloatingDialog::MyFloatingDialog(bool draggable, QWidget* parent) : QWidget(parent), draggable_(draggable) {
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_TranslucentBackground);
}

void MyFloatingDialog::setContent(QWidget* content) {
  content_ = content;
  if (content->parentWidget() != this) content->setParent(this);
  content->installEventFilter(this);
  // Qt delivers a mouse press to the innermost widget under the cursor, so descendants need the
  // filter too for a drag to start on them.
  if (draggable_) {
    for (QWidget* w : content->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  measure();
}

void MyFloatingDialog::resizeEvent(QResizeEvent*) { place(); }

void MyFloatingDialog::measure() {
  if (!content_) return;
  // The hint is raised to the minimum and then capped by the maximum, so a hint 400 wide under a
  // maximum of 368 gives 368.
  const QSize size = content_->sizeHint().expandedTo(content_->minimumSizeHint()).boundedTo(content_->maximumSize());
  if (size.isEmpty()) return;  // not laid out yet; tried again on the next layout request
  const bool changed = !lastSize_ || *lastSize_ != size;
  lastSize_ = size;
  if (changed && !movedByUser_) {
    lastBounds_ = QRect(QPoint(0, 0), size);
    left_ = top_ = -1;
  } else if (lastBounds_.isNull()) {
    lastBounds_ = QRect(QPoint(0, 0), size);
  } else {
    // After a drag, or when the size is unchanged, the position is left alone.
    lastBounds_.setSize(size);
  }
  place();
}

void MyFloatingDialog::place() {
  // Placed once a route has given it the window's size (a dialog built
  // inside its route has a parent before that).
  if (!content_ || lastBounds_.isNull() || !parentWidget() || !testAttribute(Qt::WA_Resized)) return;
  if (left_ == -1) {
    // Content of 300 by 300 in an area of 1000 by 800 gets left 350 and top 250.
    left_ = (width() - lastBounds_.width()) / 2.0;
    top_ = (height() - lastBounds_.height()) / 2.0;
  }
  const double x = left_ == -1 ? 0 : left_;
  const double y = top_ == -1 ? 0 : top_;
  content_->setGeometry(QRect(QPoint(qRound(x), qRound(y)), lastBounds_.size()));
}

void MyFloatingDialog::dragBy(QPointF delta) {
  movedByUser_ = true;
  left_ += delta.x();
  top_ += delta.y();
  place();
}

bool MyFloatingDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::LayoutRequest) measure();
  if (watched == content_ && event->type() == QEvent::ChildAdded && draggable_) {
    // Covers widgets added later. Installing the same filter twice does not make it run twice.
    for (QWidget* w : content_->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  if (!draggable_) return QWidget::eventFilter(watched, event);
  // Presses on these widgets belong to them, for clicking or selecting text, and must not start a
  // drag.
  const bool control = qobject_cast<QAbstractButton*>(watched) || qobject_cast<QLineEdit*>(watched) ||
                       watched->property("zvOwnsDrag").toBool();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton && !control) {
        pressed_ = true;
        lastGlobal_ = me->globalPosition();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (pressed_ && (me->buttons() & Qt::LeftButton)) {
        // Global positions are used because the content moves under the cursor, which would shift
        // local ones. Each delta is the step since the previous move.
        dragBy(me->globalPosition() - lastGlobal_);
        lastGlobal_ = me->globalPosition();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_my_floating_dialog.cpp"
