#include "routes/my_app.h"

#include <QStackedLayout>

namespace zv {

MyApp::MyApp(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  setObjectName(QStringLiteral("MyApp"));
  stack_->setContentsMargins(0, 0, 0, 0);
}

void MyApp::registerRoute(const QString& name, PageFactory factory) { factories_.insert(name, std::move(factory)); }

bool MyApp::push(const QString& name) {
  auto it = factories_.constFind(name);
  if (it == factories_.constEnd()) return false;
  QWidget* page = (*it)();
  if (!page) return false;
  stack_->addWidget(page);
  stack_->setCurrentWidget(page);
  names_ << name;
  emit routeChanged(name);
  return true;
}

bool MyApp::replaceAll(const QString& name) {
  if (!factories_.contains(name)) return false;
  while (stack_->count() > 0) {
    QWidget* w = stack_->widget(stack_->count() - 1);
    stack_->removeWidget(w);
    w->deleteLater();
  }
  names_.clear();
  return push(name);
}

QString MyApp::currentRoute() const { return names_.isEmpty() ? QString() : names_.last(); }
QWidget* MyApp::currentPage() const { return stack_->currentWidget(); }
int MyApp::depth() const { return names_.size(); }

}  // namespace zv
