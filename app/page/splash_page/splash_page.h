#pragma once

#include "page/splash_page/splash_startup.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zv {
class AnimatedBackground;
class MyTitleBar;
}

namespace zv {

// The first screen: product name, status line, model progress, the retry
// button after a failure, the version and a copyright line. It runs the
// start-up sequence and leaves for the login or the main route.
class SplashPage : public QWidget {
  Q_OBJECT
 public:
  explicit SplashPage(QWidget* parent = nullptr);
  // Brings the window to the splash shape and runs the start-up; without
  // it the page only shows its status line (tests, tools).
  void start(SplashSteps steps);

  void setStatus(const QString& text);
  QString status() const;
  AnimatedBackground* background() const { return background_; }
  // The 42-pixel strip that moves the window and offers minimise and close.
  MyTitleBar* titleBar() const { return title_bar_; }
  // The dark cover drawn over everything once the page starts to leave.
  QWidget* leavingCover() const { return cover_; }
  SplashStartup* startup() const { return startup_; }

 signals:
  void leaveFor(SplashStartup::Target target);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void render();
  void prepareWindow();
  void placeLayers();

  SplashStartup* startup_ = nullptr;
  QWidget* content_ = nullptr;
  AnimatedBackground* background_ = nullptr;
  QWidget* shade_ = nullptr;
  MyTitleBar* title_bar_ = nullptr;
  QWidget* cover_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* detail_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* retry_ = nullptr;
  QLabel* version_ = nullptr;
  bool window_ready_ = false;
};

}  // namespace zv
