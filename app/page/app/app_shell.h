// The main screen: title bar with the account menu, the navigation rail and
// the pane of the selected entry. Panes whose area is not built into the
// program show their title and nothing else.
#pragma once

#include <QWidget>

#include <functional>

class QStackedWidget;
class QToolButton;
class QLabel;

namespace zv {

class AppController;

// Builds the pane of an index; registered by each area's pane.
using PaneFactory = std::function<QWidget*()>;
void setPaneFactory(int paneIndex, PaneFactory factory);

class App : public QWidget {
  Q_OBJECT
 public:
  explicit App(QWidget* parent = nullptr);
  ~App() override;

  AppController* controller() const { return controller_; }
  QWidget* currentPane() const;
  QToolButton* railButton(int entry) const;
  static QString paneTitle(int paneIndex);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QWidget* buildTitleBar();
  QWidget* buildRail();
  void showUserMenu();

  AppController* controller_;
  QStackedWidget* panes_ = nullptr;
  QList<QToolButton*> rail_;
  QList<int> rail_panes_;
  QLabel* account_label_ = nullptr;
  QToolButton* avatar_ = nullptr;
};

}  // namespace zv
