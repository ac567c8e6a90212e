/*
 * A text tab with an underline that grows from its middle. setActive() starts or cancels the
 * animation, each animation step stores its value in scale_ and asks for a repaint, and
 * paintEvent() derives the bar's width from scale_.
 */
#include "page/login_page/login_tab.h"

#include "constants/theme.h"

#include <QPainter>

namespace zv {

namespace {
constexpr int kUnderlineWidth = 20;
constexpr int kUnderlineHeight = 3;
constexpr int kTextSize = 16;
}  // namespace

LoginTab::LoginTab(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(kTextSize, 500));
  grow_.setStartValue(0.0);
  grow_.setEndValue(1.0);
  grow_.setDuration(300);
  grow_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scale_ = v.toDouble();
    update();
  });
}

void LoginTab::setActive(bool active) {
  // Setting the same state again must not restart an underline that is growing or grown.
  if (active == active_) return;
  active_ = active;
  grow_.stop();
  if (active) {
    scale_ = 0;
    grow_.start();
  } else {
    scale_ = 0;
  }
  update();
}

QSize LoginTab::sizeHint() const {
  const QFontMetrics fm(font());
  // The 12 extra pixels hold the 3 px underline and a gap of 9 px under the text.
  return {fm.horizontalAdvance(text()), fm.height() + 12};
}

void LoginTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font());
  p.setPen(active_ ? QColor(255, 255, 255) : QColor(255, 255, 255, 128));
  const QFontMetrics fm(font());
  p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  if (scale_ <= 0) return;
  // At scale 0.5 the bar is 10 px wide; in a tab of 60 px it starts at x = 25.
  const double w = kUnderlineWidth * scale_;
  const QRectF line((width() - w) / 2.0, height() - kUnderlineHeight, w, kUnderlineHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::kAccentGreen);
  p.drawRoundedRect(line, kUnderlineHeight / 2.0, kUnderlineHeight / 2.0);
}

}  // namespace zv

#include "moc_login_tab.cpp"
