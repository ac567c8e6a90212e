/*
 * Keeps a map from route name to page factory and builds a route's page on request. When no
 * factory yields a page it logs a warning and returns a placeholder, so callers get a widget
 * either way.
 */
#include "routes/route_pages.h"

#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace zv {

namespace {
QHash<QString, RoutePageFactory>& factories() {
  // Built on first use, so static registrars in other sources find a live map whatever the
  // initialisation order.
  static QHash<QString, RoutePageFactory> map;
  return map;
}
}  // namespace

void setRoutePageFactory(const QString& route, RoutePageFactory factory) {
  // A second registration for the same route replaces the first.
  factories().insert(route, std::move(factory));
}

bool hasRoutePageFactory(const QString& route) { return factories().contains(route); }

QWidget* createRoutePage(const QString& route) {
  auto it = factories().constFind(route);
  // An empty std::function counts as unregistered here, since calling it would throw.
  if (it != factories().constEnd() && *it) {
    if (QWidget* page = (*it)()) return page;
  }
  qWarning().noquote() << "route " + route + ": page not built into this program, showing a placeholder";
  return new RoutePlaceholderPage(route);
}

RoutePlaceholderPage::RoutePlaceholderPage(const QString& route, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RoutePlaceholderPage"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x10, 0x10, 0x12));
  pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
  setPalette(pal);
  auto* title = new QLabel(route, this);
  title->setObjectName(QStringLiteral("RoutePlaceholderTitle"));
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  f.setPixelSize(24);
  title->setFont(f);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
}

}  // namespace zv
