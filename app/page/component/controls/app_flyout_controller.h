// Opens one flyout (pop-up menu or panel) at a time; disposal closes an open
// one first so a screen that goes away never leaves its menu floating.
#pragma once

#include <QList>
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

  // Closes an open flyout; never raises. Safe inside the flyout's own handler.
  void dismissIfOpen();

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A closed flyout is often still inside its own mouse or key handler (a
  // menu hides before it triggers its action), and a dialog opened there
  // runs a nested loop that would delete it under that handler; it is
  // deleted once the loop it closed in is the one running again.
  void retire(QWidget* flyout);
  void deleteRetired();

  struct Retired {
    QPointer<QWidget> flyout;
    int closedAtLevel = 0;
  };
  QPointer<QWidget> flyout_;
  QList<Retired> retired_;
};

}  // namespace zv
