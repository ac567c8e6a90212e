// The full-width title bar of the main window and full-page routes, on #232326:
// leading, a move strip with double-click maximise, trailing, window buttons.
// With mainWindow false the single close button leaves the page.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace zv {

class WindowButtons;
class MyMoveWindow;

class TitleBar : public QWidget {
  Q_OBJECT
 public:
  TitleBar(QWidget* leading, QWidget* trailing, bool mainWindow = true, std::function<void()> onClose = {},
           QWidget* parent = nullptr);
  WindowButtons* buttons() const { return buttons_; }
  MyMoveWindow* moveStrip() const { return move_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowButtons* buttons_;
  MyMoveWindow* move_;
};

// A project page's name in its title bar ("pageTitle"): white, 14 medium.
QLabel* titleBarPageTitle(const QString& name, QWidget* parent);

}  // namespace zv
