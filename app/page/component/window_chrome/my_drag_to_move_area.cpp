/*
 * Lets a drag on any watched part of the wrapped content move the window. One event filter sits on
 * this widget and on all widgets below it, and follows children added later. Left presses outside
 * drag-owning controls go to the WindowDragHelper, which then decides from the moves and the
 * release whether a drag is under way. Presses are passed on, while moves and releases the helper
 * claims are kept from the content.
 */
#include "page/component/window_chrome/my_drag_to_move_area.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/window_drag_helper.h"

namespace zv {

namespace {
// Controls that use a drag themselves keep it.
bool ownsDrag(QObject* o) {
  // Any other widget can opt out of window dragging by setting the zvOwnsDrag property to true.
  return qobject_cast<QAbstractButton*>(o) || qobject_cast<QLineEdit*>(o) || qobject_cast<QAbstractSlider*>(o) ||
         qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QTextEdit*>(o) || qobject_cast<QPlainTextEdit*>(o) ||
         o->property("zvOwnsDrag").toBool();
}
}  // namespace

MyDragToMoveArea::MyDragToMoveArea(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), drag_(new WindowDragHelper(this)) {
  auto* layout = columnLayout(this, {0, 0, 0, 0});
  layout->addWidget(content);
  watch(this);
}

void MyDragToMoveArea::watch(QObject* object) {
  // Installing the same filter twice does no harm, as Qt keeps a single entry for it, so a widget
  // reached by two routes still gets each event here once.
  object->installEventFilter(this);
  for (QObject* child : object->children()) {
    if (child->isWidgetType()) watch(child);
  }
}

void MyDragToMoveArea::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) watch(event->child());
  QWidget::childEvent(event);
}

bool MyDragToMoveArea::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      auto* ce = static_cast<QChildEvent*>(event);
      // The child may still be under construction at this point, so nothing beyond its being a
      // widget is relied on.
      if (ce->child()->isWidgetType()) watch(ce->child());
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton && !ownsDrag(watched)) drag_->handlePress(me->globalPosition());
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (drag_->handleMove(me->globalPosition(), me->buttons())) return true;
      break;
    }
    case QEvent::MouseButtonRelease:
      if (drag_->handleRelease()) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_my_drag_to_move_area.cpp"
