#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace zv {

// The root application: a stack of routes, the first being the splash.
class MyApp : public QWidget {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*()>;

  explicit MyApp(QWidget* parent = nullptr);

  void registerRoute(const QString& name, PageFactory factory);
  // Pushes the named route's page; false for an unknown route.
  bool push(const QString& name);
  // Pops every page, then shows the named route.
  bool replaceAll(const QString& name);
  QString currentRoute() const;
  QWidget* currentPage() const;
  int depth() const;

 signals:
  void routeChanged(const QString& name);

 private:
  QStackedLayout* stack_;
  QHash<QString, PageFactory> factories_;
  QStringList names_;
};

}  // namespace zv
