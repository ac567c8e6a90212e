/*
 * Draws the title bar's promotion pills and the HOT badge by hand. The two factory functions fill
 * a PromoRow with steps and dividers and wrap it in a TitlePromoShell, which owns the hover state.
 * Enter and leave reach setHovered, which animates hoverT_ for the shell's own painting and passes
 * the plain flag to the row. Steps and dividers therefore switch at once while the shell fades.
 */
#include "page/component/promo/title_promos.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/window_glyph.h"

namespace zv {

namespace {

QColor mix(QColor a, QColor b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

void paintPromoGlyph(QPainter& p, PromoGlyph glyph, const QRectF& r, const QColor& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double x = r.left(), y = r.top(), s = r.width();
  switch (glyph) {
    case PromoGlyph::album:  // two stacked photos
      p.drawRoundedRect(QRectF(x + s * 0.25, y + s * 0.1, s * 0.65, s * 0.55), 1.5, 1.5);
      p.drawRoundedRect(QRectF(x + s * 0.1, y + s * 0.35, s * 0.65, s * 0.55), 1.5, 1.5);
      break;
    case PromoGlyph::shop:  // a shop front with an awning
      p.drawPolyline(QPolygonF({QPointF(x + s * 0.1, y + s * 0.4), QPointF(x + s * 0.2, y + s * 0.1),
                                QPointF(x + s * 0.8, y + s * 0.1), QPointF(x + s * 0.9, y + s * 0.4)}));
      p.drawRect(QRectF(x + s * 0.15, y + s * 0.4, s * 0.7, s * 0.5));
      p.drawLine(QPointF(x + s * 0.1, y + s * 0.4), QPointF(x + s * 0.9, y + s * 0.4));
      break;
    case PromoGlyph::pick:  // a check in a frame
      p.drawRoundedRect(QRectF(x + s * 0.1, y + s * 0.1, s * 0.8, s * 0.8), 2, 2);
      p.drawPolyline(QPolygonF({QPointF(x + s * 0.3, y + s * 0.5), QPointF(x + s * 0.45, y + s * 0.65),
                                QPointF(x + s * 0.72, y + s * 0.35)}));
      break;
    case PromoGlyph::deliver:  // a box with an arrow out
      p.drawRect(QRectF(x + s * 0.1, y + s * 0.35, s * 0.6, s * 0.55));
      p.drawLine(QPointF(x + s * 0.45, y + s * 0.6), QPointF(x + s * 0.92, y + s * 0.15));
      p.drawPolyline(QPolygonF({QPointF(x + s * 0.62, y + s * 0.15), QPointF(x + s * 0.92, y + s * 0.15),
                                QPointF(x + s * 0.92, y + s * 0.45)}));
      break;
  }
  p.restore();
}

// The chevron between steps: 11 pixels, white at 75 % hovered, 50 % otherwise.
class FlowDivider : public QWidget {
 public:
  explicit FlowDivider(QWidget* parent) : QWidget(parent) { setFixedSize(11, 16); }
  void setHovered(bool h) {
    hovered_ = h;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintWindowGlyph(p, WindowGlyph::chevronRight, rect(), 7, theme::white(hovered_ ? 0.75 : 0.5));
  }

 private:
  bool hovered_ = false;
};

// Passes the shell's hover state on to its steps and dividers.
class PromoRow : public QWidget {
 public:
  explicit PromoRow(QWidget* parent = nullptr) : QWidget(parent) {
    rowLayout(this, {0, 0, 0, 0}, 6);
  }
  // Adding to the layout makes the row the parent of w, which the child search in setHovered
  // depends on.
  void add(QWidget* w) { layout()->addWidget(w); }
  void setHovered(bool h) {
    for (auto* s : findChildren<PromoStep*>()) s->setHovered(h);
    // FlowDivider has no Q_OBJECT macro, so findChildren cannot select it by type; the cast picks
    // it out of the child widgets.
    for (auto* d : findChildren<QWidget*>()) {
      if (auto* fd = dynamic_cast<FlowDivider*>(d)) fd->setHovered(h);
    }
  }
};

}  // namespace

TitlePromoShell::TitlePromoShell(QColor accent, bool sweep, QWidget* content, QWidget* parent)
    : QWidget(parent), accent_(accent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  auto* layout = rowLayout(this, {12, 7, 12, 7});
  // The content must stay the first layout item, because setHovered looks for it at index 0.
  layout->addWidget(content);
  hoverAnim_.setDuration(theme::kHoverAnimationMs);
  hoverAnim_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&hoverAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    hoverT_ = v.toDouble();
    update();
  });
  if (sweep) {
    sweep_.setStartValue(0.0);
    sweep_.setEndValue(1.0);
    sweep_.setDuration(2600);
    // A count of -1 repeats without end, so a shell with a sweep repaints on the animation's ticks
    // even when the pointer is elsewhere.
    sweep_.setLoopCount(-1);
    connect(&sweep_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      sweepPainter_.progress = v.toDouble();
      update();
    });
    sweep_.start();
  }
}

void TitlePromoShell::setHovered(bool hovered) {
  // A repeated state would restart the animation for nothing.
  if (hovered == hovered_) return;
  hovered_ = hovered;
  sweepPainter_.hovered = hovered;
  hoverAnim_.stop();
  // Starts from the present value, so leaving at 0.6 fades from 0.6 to 0 without a jump.
  hoverAnim_.setStartValue(hoverT_);
  hoverAnim_.setEndValue(hovered ? 1.0 : 0.0);
  hoverAnim_.start();
  // Content other than a PromoRow fails the cast and simply gets no hover state.
  if (auto* row = dynamic_cast<PromoRow*>(layout()->itemAt(0)->widget())) row->setHovered(hovered);
}

void TitlePromoShell::enterEvent(QEnterEvent*) { setHovered(true); }
void TitlePromoShell::leaveEvent(QEvent*) { setHovered(false); }

void TitlePromoShell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inward keeps the 1-pixel border inside the widget and aligned to whole pixels.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath pill;
  pill.addRoundedRect(r, 6, 6);
  if (hoverT_ > 0) {  // the glow: accent at 18 %, 4 pixels down
    QColor glow = accent_;
    // Three widening shapes overlap, so a single layer has an alpha of just 0.09 at full hover.
    // The 4 pixels come from 2 in translated and 2 in adjusted.
    glow.setAlphaF(float(0.18 * hoverT_ * 0.5));
    for (int i = 1; i <= 3; ++i) {
      QPainterPath g;
      g.addRoundedRect(r.translated(0, 2).adjusted(-i, -i + 2, i, i + 2), 6 + i, 6 + i);
      p.fillPath(g, glow);
    }
  }
  // Runs from 0.10 at rest to 0.18 at full hover, which takes the accent stop from 0.09 to 0.162.
  const double x = 0.10 + 0.08 * hoverT_;
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, theme::white(x));
  QColor accentStop = accent_;
  accentStop.setAlphaF(float(0.9 * x));
  g.setColorAt(1, accentStop);
  // The gradient is translucent, so an opaque base goes first to keep the glow from showing
  // through.
  p.fillPath(pill, QColor(0x23, 0x23, 0x26));
  p.fillPath(pill, g);
  p.save();
  // Keeps the sweep inside the rounded corners. It is undone before the border is drawn, as the
  // clip would cut off the outer half of that line.
  p.setClipPath(pill);
  if (sweeps()) sweepPainter_.paint(p, size());
  p.restore();
  QColor accentBorder = accent_;
  accentBorder.setAlphaF(0.9f);
  p.setPen(QPen(mix(theme::white(0.18), accentBorder, hoverT_), 1));
  p.drawPath(pill);
}

PromoStep::PromoStep(PromoGlyph glyph, const QString& label, int spacing, QWidget* parent)
    : QWidget(parent), glyph_(glyph), label_(label), spacing_(spacing) {
  // Leaves the pointer to the shell, which handles hover for the whole pill.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

QSize PromoStep::sizeHint() const {
  // Must be the font that paintEvent uses: the constructor fixes the widget to this size, and a
  // wider font would cut the label off.
  const QFontMetrics fm(theme::font(12, 600));
  return QSize(12 + spacing_ + fm.horizontalAdvance(label_), qMax(16, fm.height()));
}

void PromoStep::setHovered(bool hovered) {
  hovered_ = hovered;
  update();
}

void PromoStep::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor c = theme::white(hovered_ ? 1.0 : 0.92);
  // Centres the 12-pixel glyph vertically: a height of 16 puts it at y = 2.
  paintPromoGlyph(p, glyph_, QRectF(0, (height() - 12) / 2.0, 12, 12), c);
  p.setPen(c);
  p.setFont(theme::font(12, 600));
  p.drawText(QRectF(12 + spacing_, 0, width() - 12 - spacing_, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

QWidget* makeTitleAlbumPromo(QWidget* parent) {
  // Created without a parent; the shell's layout takes it over.
  auto* row = new PromoRow;
  row->add(new PromoStep(PromoGlyph::album, QStringLiteral("AI相册排版"), 6));
  return new TitlePromoShell(theme::kAlbumAccent, false, row, parent);
}

QWidget* makeTitleServicePromo(QWidget* parent) {
  auto* row = new PromoRow;
  row->add(new PromoStep(PromoGlyph::shop, QStringLiteral("开店"), 4));
  row->add(new FlowDivider(row));
  row->add(new PromoStep(PromoGlyph::pick, QStringLiteral("选片"), 4));
  row->add(new FlowDivider(row));
  row->add(new PromoStep(PromoGlyph::deliver, QStringLiteral("交付"), 4));
  return new TitlePromoShell(theme::kAccentGreen, true, row, parent);
}

NavHotBadge::NavHotBadge(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

// A fixed size, not measured from the text, so a longer text or larger font in paintEvent needs a
// new size here.
QSize NavHotBadge::sizeHint() const { return QSize(22, 11); }

void NavHotBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, width(), 0);
  g.setColorAt(0, QColor(0xFF, 0x8A, 0x3D));
  g.setColorAt(1, QColor(0xE7, 0x4C, 0x3C));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(rect(), 2, 2);
  QFont f = theme::font(7, 700);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("HOT"));
}

}  // namespace zv

#include "moc_title_promos.cpp"
