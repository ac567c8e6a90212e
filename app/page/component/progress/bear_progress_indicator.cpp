/*
 * Stacks the bear on the ring inside one fixed square and passes progress on to the ring alone.
 */
#include "page/component/progress/bear_progress_indicator.h"

#include "page/component/progress/progress_ring.h"
#include "page/component/progress/rive_sized_player.h"

namespace zv {

BearProgressIndicator::BearProgressIndicator(std::optional<double> progress, double ringSize, double bearSize,
                                             double strokeWidth, QWidget* parent)
    : QWidget(parent) {
  setFixedSize(qRound(ringSize), qRound(ringSize));
  ring_ = new ProgressRing(ringSize, strokeWidth, this);
  ring_->setProgress(progress);
  bear_ = new BearRunningRive(bearSize, this);
  // Half the difference centres the bear: a ring of 90 and a bear of 70 give an inset of 10 on
  // each side.
  const int inset = qRound((ringSize - bearSize) / 2);
  bear_->move(inset, inset);
}

void BearProgressIndicator::setProgress(std::optional<double> progress) { ring_->setProgress(progress); }

}  // namespace zv

#include "moc_bear_progress_indicator.cpp"
