/*
 * Covers a window with a modal child widget, centres content on it and delivers one result through
 * a future. showMyDialog creates and shows the route, has the content built inside it and gives it
 * the focus. From then on the route follows the window's size and the content's layout changes. It
 * ends by pop() or by destruction, and popped_ makes sure the promise is answered once. A shared
 * registry keeps the open routes in the order they were created.
 */
#include "page/component/dialog/dialog_route.h"

#include "constants/theme.h"
#include "page/component/feedback/info_bar_page.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPromise>

namespace zv {

class DialogRoutePromise : public QPromise<std::optional<QVariant>> {};

namespace {
QList<QPointer<DialogRoute>>& registry() {
  static QList<QPointer<DialogRoute>> routes;
  return routes;
}
}  // namespace

DialogRoute::DialogRoute(QWidget* window, const DialogOptions& options)
    : QWidget(window), options_(options), promise_(std::make_shared<DialogRoutePromise>()) {
  promise_->start();
  future_ = promise_->future();
  setFocusPolicy(Qt::StrongFocus);
  // An opaque barrier hides the whole window: what lies under it is not
  // painted again with each frame of the route.
  setAttribute(Qt::WA_OpaquePaintEvent, options_.barrierColor.alpha() == 255);
  setGeometry(window->rect());
  window->installEventFilter(this);
  registry().append(this);
  if (options_.page) markAsPage(this);
}

DialogRoute::~DialogRoute() {
  registry().removeAll(QPointer<DialogRoute>(this));
  registry().removeAll(QPointer<DialogRoute>());
  // Destroyed without a pop, for instance along with its window: an empty result is still
  // delivered, because a promise dropped unfinished cancels its future and plain continuations
  // would not run.
  if (!popped_) {
    popped_ = true;
    promise_->addResult(std::optional<QVariant>());
    promise_->finish();
  }
}

void DialogRoute::setContent(QWidget* content) {
  content_ = content;
  // Built in place is cheaper: a tree moved in afterwards has its styles,
  // fonts and palettes resolved again.
  if (content->parentWidget() != this) content->setParent(this);
  placeContent();  // before showing, so the content's first size is its real one
  content->show();
}

void DialogRoute::pop(std::optional<QVariant> result) {
  if (popped_) return;
  // Set before anything else, since finish() and popped() can run code that calls pop() again. The
  // route also leaves the registry and hides first, so that code no longer finds it open.
  popped_ = true;
  registry().removeAll(QPointer<DialogRoute>(this));
  hide();
  promise_->addResult(result);
  promise_->finish();
  emit popped();
  // Deferred because pop() is often called from a handler of one of the route's own children,
  // which must survive until that handler returns.
  deleteLater();
}

DialogRoute* DialogRoute::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<DialogRoute*>(const_cast<QWidget*>(w))) return route;
  }
  return nullptr;
}

QList<DialogRoute*> DialogRoute::openRoutes(const QWidget* window) {
  QList<DialogRoute*> out;
  for (const auto& r : registry()) {
    // A null window lists the routes of all windows.
    if (r && !r->popped_ && (!window || r->window() == window)) out.append(r);
  }
  return out;
}

void DialogRoute::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), options_.barrierColor);
}

void DialogRoute::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && options_.dismissWithEsc) {
    event->accept();
    pop();
    return;
  }
  // Keys stay inside the modal route.
  event->accept();
}

// Qt also passes up presses that a child ignores, so content over a dismissible barrier has to
// accept its own presses to stay open.
void DialogRoute::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (options_.barrierDismissible) pop();
}

void DialogRoute::resizeEvent(QResizeEvent*) { placeContent(); }

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // A layout request means the content's wanted size may have changed, so it is measured and
  // centred again.
  if (watched == content_ && event->type() == QEvent::LayoutRequest) placeContent();
  return QWidget::eventFilter(watched, event);
}

void DialogRoute::placeContent() {
  if (!content_) return;
  if (content_->property("zvPlacesItself").toBool()) {
    content_->setGeometry(rect());
    return;
  }
  // Repeated calls are harmless: Qt keeps one entry per filter object.
  content_->installEventFilter(this);
  // Within the content's own limits: a fixed width wider or narrower than
  // its hint was centred by the hint and sat off the middle.
  QSize size = content_->sizeHint().expandedTo(content_->minimumSizeHint());
  // The route's size is applied last, so it wins over the content's minimum. In a 1000x700 route,
  // a 420x300 hint with a fixed width of 500 becomes 500x300 at (250, 200).
  size = size.expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize()).boundedTo(this->size());
  content_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

QFuture<std::optional<QVariant>> showMyDialog(QWidget* context, const std::function<QWidget*(DialogRoute*)>& builder,
                                              const DialogOptions& options) {
  if (!context) return QtFuture::makeReadyFuture(std::optional<QVariant>());
  auto* route = new DialogRoute(context->window(), options);
  route->show();
  route->raise();
  route->setContent(builder(route));
  // Comes after the builder, so it overrides focus the content took while being built; content
  // that wants the focus has to ask for it later.
  route->setFocus(Qt::OtherFocusReason);
  return route->result();
}

bool popCurrentRoute(QWidget* widget) {
  // A route anywhere up the parent chain is taken before a QDialog, even a nearer one.
  if (DialogRoute* route = DialogRoute::of(widget)) {
    route->pop();
    return true;
  }
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
      return true;
    }
  }
  return false;
}

QFuture<std::optional<QVariant>> showProjectPageRoute(QWidget* context,
                                                      const std::function<QWidget*(DialogRoute*)>& builder) {
  DialogOptions options;
  options.barrierColor = theme::kBearBackground;
  options.dismissWithEsc = false;
  options.page = true;
  return showMyDialog(context, builder, options);
}

}  // namespace zv

#include "moc_dialog_route.cpp"
