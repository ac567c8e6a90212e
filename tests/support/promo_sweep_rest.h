// The title bar's service promotion pill sweeps a light band across itself
// without end, so no two pictures of it would agree. Its look is still
// while the band is off the pill, for about a fifth of each 2.6 s cycle: a
// picture waits for that stretch instead of stopping the sweep, so the
// program shows what users see.
#pragma once

#include <QEvent>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "page/component/promo/title_promos.h"
#include "turn_until.h"

namespace zv::testing_support {

// A sweeping pill watched for rest: the paints its window gives it (not
// those of the watcher's own grabs) and its look at the last change.
class SweepWatch : public QObject {
 public:
  explicit SweepWatch(QWidget* pill) : pill_(pill) { pill->installEventFilter(this); }
  ~SweepWatch() override {
    if (pill_) pill_->removeEventFilter(this);
  }
  SweepWatch(const SweepWatch&) = delete;
  SweepWatch& operator=(const SweepWatch&) = delete;

  // True once the window has repainted the pill since its look last
  // changed and it still looks the same: the sweep moved on and left no
  // band on it. A pill gone from the screen, or covered (by a page over
  // the shell), counts as at rest: no picture shows it.
  bool atRest() {
    if (!pill_ || !pill_->isVisible() || pill_->visibleRegion().isEmpty()) return true;
    grabbing_ = true;
    const QImage now = pill_->grab().toImage();
    grabbing_ = false;
    if (now != look_) {
      look_ = now;
      paintsAtLook_ = paints_;
      return false;
    }
    return paints_ > paintsAtLook_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == pill_ && event->type() == QEvent::Paint && !grabbing_) ++paints_;
    return false;
  }

 private:
  QPointer<QWidget> pill_;
  QImage look_;
  int paints_ = 0;
  int paintsAtLook_ = 0;
  bool grabbing_ = false;
};

// Turns the event loop until every sweeping pill shown within [shown] has
// its band off the pill, for at most [ms] (a little over one cycle). False
// when one still sweeps over itself then (its window not repainting it);
// the picture shows it so. Returns at once after the last check, so that a
// picture taken next shows the pills as checked.
inline bool promoSweepsOffPill(QWidget* shown, int ms = 3000) {
  std::vector<std::unique_ptr<SweepWatch>> watches;
  for (TitlePromoShell* pill : shown->findChildren<TitlePromoShell*>()) {
    if (pill->isVisible() && pill->sweeps()) watches.push_back(std::make_unique<SweepWatch>(pill));
  }
  if (watches.empty()) return true;
  return turnUntil(
      [&] {
        bool all = true;
        // Every pill is grabbed on every pass, so each one's look is current.
        for (auto& watch : watches) all = watch->atRest() && all;
        return all;
      },
      ms);
}

}  // namespace zv::testing_support
