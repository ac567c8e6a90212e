/*
 * Paints a rounded pill around a content widget and runs a callback when it is clicked. The hover
 * flag, set by enter and leave, selects the strengths of fill, light band and border at the next
 * paint. With sweep on, an endless animation drives the repaints, and paintEvent turns its
 * progress into the band's position.
 */
#include "page/app/title_promo_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zv {

TitlePromoPill::TitlePromoPill(QWidget* content, QColor accent, bool sweep, std::function<void()> onClick,
                               QWidget* parent)
    : QWidget(parent), accent_(accent), onClick_(std::move(onClick)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(10, 3, 10, 3);
  h->addWidget(content);
  // Lets the pointer reach the pill through its content, so a release over the text counts as a
  // click too.
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (sweep) {
    sweep_ = new QVariantAnimation(this);
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    sweep_->setDuration(2600);
    // A loop count of -1 repeats until the animation is destroyed with its parent, the pill.
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    sweep_->start();
  }
}

double TitlePromoPill::sweepProgress() const { return sweep_ ? sweep_->currentValue().toDouble() : 0.0; }

void TitlePromoPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px border on whole pixels and keeps it from being cut at the
  // widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = r.height() / 2;
  QPainterPath pill;
  pill.addRoundedRect(r, radius, radius);
  const double x = hovered_ ? 0.18 : 0.10;
  QColor from(255, 255, 255);
  from.setAlphaF(x);
  QColor to = accent_;
  // The accent end is slightly fainter than the white end: 0.09 against 0.10 at rest, 0.162
  // against 0.18 under the pointer.
  to.setAlphaF(0.9 * x);
  QLinearGradient fill(r.topLeft(), r.bottomRight());
  fill.setColorAt(0, from);
  fill.setColorAt(1, to);
  p.fillPath(pill, fill);
  if (sweep_) {
    p.save();
    p.setClipPath(pill);
    // s runs from -0.35 to 1.35. The band spans (s - 0.24)w to (s + 0.2)w, so it starts at -0.59w
    // to -0.15w and ends at 1.11w to 1.55w. Both lie outside the pill, which hides the jump when
    // the loop restarts.
    const double w = width(), h = height(), s = 1.7 * sweepProgress() - 0.35;
    QPolygonF band;
    band << QPointF((s - 0.24) * w, 0) << QPointF((s - 0.02) * w, 0) << QPointF((s + 0.2) * w, h)
         << QPointF((s - 0.02) * w, h);
    // The gradient belongs to the whole pill, not to the band, so the band glows brightest as it
    // crosses the middle and fades towards the corners.
    QLinearGradient shine(0, 0, w, h);
    QColor clear(255, 255, 255, 0);
    QColor bright(255, 255, 255);
    bright.setAlphaF(hovered_ ? 0.20 : 0.12);
    shine.setColorAt(0, clear);
    shine.setColorAt(0.5, bright);
    shine.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawPolygon(band);
    // Drops the clip, which would otherwise cut away the outer half of the border stroke.
    p.restore();
  }
  QColor border = hovered_ ? accent_ : QColor(255, 255, 255);
  border.setAlphaF(hovered_ ? 0.9 : 0.18);
  p.setPen(QPen(border, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(pill);
}

void TitlePromoPill::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void TitlePromoPill::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void TitlePromoPill::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the pill does nothing, so a press can be abandoned by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

namespace {

QLabel* promoLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color:white;font-size:12px;background:transparent;"));
  return l;
}

}  // namespace

QWidget* albumPromoContent() {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(promoLabel(QStringLiteral("AI相册排版"), w));
  return w;
}

QWidget* servicePromoContent() {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  const QStringList steps{QStringLiteral("开店"), QStringLiteral("选片"), QStringLiteral("交付")};
  for (int i = 0; i < steps.size(); ++i) {
    // Separators go between steps only, giving "开店 › 选片 › 交付" with three steps and two marks.
    if (i > 0) h->addWidget(promoLabel(QStringLiteral("›"), w));
    h->addWidget(promoLabel(steps[i], w));
  }
  return w;
}

}  // namespace zv
