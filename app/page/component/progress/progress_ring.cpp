/*
 * Draws a faint full circle and over it either an arc for the fraction or a turning arc when there
 * is no fraction. The animation feeds spinValue_ and asks for a repaint; it is started only for a
 * visible ring without a fraction and stopped on hiding.
 */
#include "page/component/progress/progress_ring.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include "constants/theme.h"

namespace zv {

ProgressRing::ProgressRing(double size, double strokeWidth, QWidget* parent)
    : QWidget(parent), size_(size), stroke_(strokeWidth), color_(theme::kAccentGreen) {
  setFixedSize(qRound(size), qRound(size));
  setAttribute(Qt::WA_TranslucentBackground);
  spin_.setStartValue(0.0);
  spin_.setEndValue(1.0);
  spin_.setDuration(1400);
  spin_.setLoopCount(-1);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    spinValue_ = v.toDouble();
    update();
  });
}

void ProgressRing::setProgress(std::optional<double> progress) {
  progress_ = progress;
  // A hidden ring just stores the value; showEvent starts the turning later if it is needed.
  if (isVisible()) {
    if (isIndeterminate()) spin_.start();
    else spin_.stop();
  }
  update();
}

double ProgressRing::shownFraction() const {
  if (!progress_) return 0;
  return qBound(0.0, *progress_, 1.0);
}

void ProgressRing::showEvent(QShowEvent*) {
  if (isIndeterminate()) spin_.start();
}

void ProgressRing::hideEvent(QHideEvent*) { spin_.stop(); }

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half the stroke is kept free on each side, so the pen's outer edge stays inside the widget.
  const QRectF r(stroke_ / 2, stroke_ / 2, size_ - stroke_, size_ - stroke_);
  QPen track(theme::white(0.07), stroke_);
  p.setPen(track);
  p.drawEllipse(r);
  QPen active(color_, stroke_, Qt::SolidLine, Qt::RoundCap);
  p.setPen(active);
  if (isIndeterminate()) {
    // A quarter arc turning and breathing in length.
    const double start = 90 - spinValue_ * 720;
    // The length goes from 60 degrees to 180 at half time and back, and 720 degrees are two whole
    // turns, so the loop closes without a jump.
    const double span = 60 + 120 * qAbs(qSin(spinValue_ * M_PI));
    p.drawArc(r, int(start * 16), int(-span * 16));
  } else if (shownFraction() > 0) {
    // Qt counts in sixteenths of a degree, negative being clockwise: 0.25 gives -1440, a quarter
    // from the top.
    p.drawArc(r, 90 * 16, int(-360 * 16 * shownFraction()));
  }
}

QWidget* progressRingPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->addWidget(new ProgressRing(36, 4.5, page), 0, Qt::AlignCenter);
  return page;
}

}  // namespace zv

#include "moc_progress_ring.cpp"
