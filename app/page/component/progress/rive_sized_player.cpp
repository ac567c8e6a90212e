/*
 * Shows a round picture that is either a looping animation or a still image. Showing the widget
 * starts the loop if the runtime is ready, each tick stores the phase and asks for a repaint, and
 * painting picks the branch by whether the loop runs.
 */
#include "page/component/progress/rive_sized_player.h"

#include <QPainter>
#include <QPainterPath>

#include "constants/theme.h"
#include "page/component/progress/bear_running_painter.h"
#include "page/component/progress/rive_init.h"

namespace zv {

RiveSizedPlayer::RiveSizedPlayer(double size, std::function<void(QPainter&, const QRectF&, double)> paintFrame,
                                 QImage placeholder, int periodMs, QWidget* parent)
    : QWidget(parent), size_(size), paintFrame_(std::move(paintFrame)), placeholder_(std::move(placeholder)) {
  // sizeHint reads size_, which the initialiser list has already set.
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TranslucentBackground);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(periodMs);
  animation_.setLoopCount(-1);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toDouble();
    update();
  });
}

// Readiness is read only on showing, so a widget already visible stays still until it is shown
// again.
void RiveSizedPlayer::showEvent(QShowEvent*) {
  // The runtime decides at build time, as the still image is the fallback.
  if (isRiveReady() && paintFrame_) animation_.start();
}

void RiveSizedPlayer::hideEvent(QHideEvent*) { animation_.stop(); }

void RiveSizedPlayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  const QRectF box(0, 0, size_, size_);
  circle.addEllipse(box);
  p.setClipPath(circle);
  if (isPlaying()) {
    // The frame painter draws no ground of its own, while the bear's still image brings one.
    p.fillRect(box, theme::kBearBackground);
    paintFrame_(p, box, phase_);
  } else if (!placeholder_.isNull()) {
    p.drawImage(box, placeholder_);
  }
  // A missing still image leaves the empty square.
}

// One stride lasts 700 ms; the still image is made at double density, 140 pixels for a size of 70.
BearRunningRive::BearRunningRive(double size, QWidget* parent)
    : RiveSizedPlayer(size, paintRunningBear, staticBearImage(qRound(size), 2.0), 700, parent) {}

}  // namespace zv

#include "moc_rive_sized_player.cpp"
