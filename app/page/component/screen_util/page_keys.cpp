#include "page/component/screen_util/page_keys.h"

#include "page/component/dialog/dialog_route.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace zv {

PageKeys::PageKeys(QWidget* page, Handler handler) : QObject(page), page_(page), handler_(std::move(handler)) {
  qApp->installEventFilter(this);
}

PageKeys::~PageKeys() { qApp->removeEventFilter(this); }

bool PageKeys::typesText(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
  return false;
}

bool PageKeys::pageOnTop(const QWidget* page) {
  if (!page || !page->isVisible() || QApplication::activePopupWidget()) return false;
  const QList<DialogRoute*> routes = DialogRoute::openRoutes(page->window());
  const DialogRoute* own = DialogRoute::of(page);
  return own ? !routes.isEmpty() && routes.last() == own : routes.isEmpty();
}

bool PageKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || !page_ || target->window() != page_->window()) return false;
  // Looked at once, where the window hands it (its focus widget, else
  // itself): it then travels up the parents.
  QWidget* focus = target->window()->focusWidget();
  if (target != (focus ? focus : target->window())) return false;
  if (!pageOnTop(page_)) return false;
  // A field of the page types the key; one under the page's route, left
  // with the focus when a dialog closed, does not.
  if (focus && page_->isAncestorOf(focus) && typesText(focus)) return false;
  return handler_(static_cast<QKeyEvent*>(event));
}

}  // namespace zv
