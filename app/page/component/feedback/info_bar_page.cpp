#include "page/component/feedback/info_bar_page.h"

#include "page/component/dialog/dialog_route.h"

#include <QVariant>
#include <QWidget>

namespace zv {

namespace {

constexpr char kPageProperty[] = "zvPage";

bool isPage(const QWidget* widget) { return widget->property(kPageProperty).toBool(); }

QWidget* enclosingPage(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (isPage(w)) return w;
  }
  return nullptr;
}

// The pages open over [window] as routes, oldest first.
QList<DialogRoute*> pageRoutes(const QWidget* window) {
  QList<DialogRoute*> pages;
  for (DialogRoute* route : DialogRoute::openRoutes(window)) {
    if (route->isPage()) pages << route;
  }
  return pages;
}

}  // namespace

void markAsPage(QWidget* widget) { widget->setProperty(kPageProperty, true); }

QWidget* infoBarPageOf(QWidget* context) {
  if (!context) return nullptr;
  QWidget* page = enclosingPage(context);
  DialogRoute* dialog = page ? nullptr : DialogRoute::of(context);
  if (!dialog) return page;
  // The dialog's own page: the newest page opened before it, else the
  // pane it opened over.
  const QList<DialogRoute*> open = DialogRoute::openRoutes(context->window());
  for (qsizetype i = open.indexOf(dialog) - 1; i >= 0; --i) {
    if (open[i]->isPage()) return open[i];
  }
  if (!open.contains(dialog)) return nullptr;
  const QList<QWidget*> all = context->window()->findChildren<QWidget*>();
  for (QWidget* w : all) {
    if (isPage(w) && !qobject_cast<DialogRoute*>(w) && w->isVisible()) return w;
  }
  return nullptr;
}

bool coversPage(const QObject* added, const QWidget* page) {
  const auto* route = qobject_cast<const DialogRoute*>(added);
  return route && page && route->isPage() && route != page && !route->isAncestorOf(page) && !route->isPopped();
}

bool isPageLeft(const QWidget* page) {
  if (!page || !page->isVisible()) return true;
  const QList<DialogRoute*> pages = pageRoutes(page->window());
  const auto* own = qobject_cast<const DialogRoute*>(page);
  // A pane lies under every page route; a page route under those after it.
  const qsizetype at = own ? pages.indexOf(const_cast<DialogRoute*>(own)) : -1;
  return own ? at < 0 || at + 1 < pages.size() : !pages.isEmpty();
}

}  // namespace zv
