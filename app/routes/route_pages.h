#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace zv {

// Pages of the login and main routes come from the features that own them;
// they fill the factory of their route (for example from a static
// RoutePageRegistrar in their own source). Until a factory is set the route
// shows a plain placeholder page titled by the route.
using RoutePageFactory = std::function<QWidget*()>;

void setRoutePageFactory(const QString& route, RoutePageFactory factory);
bool hasRoutePageFactory(const QString& route);
// The registered page, else a placeholder.
QWidget* createRoutePage(const QString& route);

struct RoutePageRegistrar {
  RoutePageRegistrar(const char* route, RoutePageFactory factory) {
    setRoutePageFactory(QString::fromLatin1(route), std::move(factory));
  }
};

// A dark page that names its route; shown while the route's page is not
// built into the program.
class RoutePlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  explicit RoutePlaceholderPage(const QString& route, QWidget* parent = nullptr);
};

}  // namespace zv
