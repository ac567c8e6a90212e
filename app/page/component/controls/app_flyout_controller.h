// Opens one flyout (pop-up menu or panel) at a time; disposal closes an open
// one first so a screen that goes away never leaves its menu floating.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace zv {

class AppFlyoutController : public QObject {
  Q_OBJECT
 public:
  explicit AppFlyoutController(QObject* parent = nullptr);
  ~AppFlyoutController() override;

  // Shows [flyout] (a pop-up widget, for example a QMenu, or a child widget
  // floating inside its window) at [globalPos]; closes the one already open
  // first. Takes ownership of [flyout].
  void showFlyout(QWidget* flyout, const QPoint& globalPos);
  bool isOpen() const;
  QWidget* openFlyout() const { return flyout_; }

  // Closes an open flyout; never raises.
  void dismissIfOpen();

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> flyout_;
};

}  // namespace zv
