/*
 * Shows the grading wheels and their sliders and feeds changes back into the shared
 * PrColorPanelEdits. Drags and slider moves build a new state from edits_.effective() and preview
 * it, and their end commits the pending change; a double click applies its reset directly. The
 * selected tab lives in edits_.view(), not in a widget, so the tab bar only writes it and asks for
 * a redraw. refresh() then picks the view to show and points the sliders at the wheel on display.
 * The wheels read the state whenever they paint, so update() is enough to bring them up to date.
 */
#include "page/portrait_retouch/panels/color/pr_color_grading_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/color/painters/pr_color_wheel_painter.h"
#include "page/portrait_retouch/panels/color/pr_color_grading_model.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_sync.h"

namespace zv {

namespace {

constexpr int kTabCount = 5;
constexpr int kLargeArea = 180;

QLabel* smallText(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(10));
  label->setAlignment(Qt::AlignHCenter);
  label->setStyleSheet(
      QStringLiteral("color:%1;background:transparent;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  return label;
}

// Tab 0: three small wheels; 1..3: a disc filled by its tonal range's share
// of darkness; 4: a ring round a dot.
void drawTabIcon(QPainter& p, int tab, QPointF c, QColor colour) {
  // The icon changes pen and brush, so both are restored for the caller's remaining drawing.
  p.save();
  p.setPen(QPen(colour, 1));
  p.setBrush(Qt::NoBrush);
  const double r = 4.5;
  if (tab == 0) {
    // The centres lie at -5.5, 0 and 5.5 with radius 2.5, so the row spans -8 to 8, the 16 that
    // paintEvent() reserves for this icon.
    for (int k = -1; k <= 1; ++k) p.drawEllipse(c + QPointF(k * 5.5, 0), 2.5, 2.5);
  } else {
    p.drawEllipse(c, r, r);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    if (tab == 1) {
      p.drawEllipse(c, r, r);
    } else if (tab == 2) {
      // drawPie() counts in sixteenths of a degree and sweeps counter-clockwise: from the top
      // through 180 degrees fills the left half.
      p.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16, 180 * 16);
    } else if (tab == 4) {
      p.drawEllipse(c, 1.5, 1.5);
    }
  }
  p.restore();
}

}  // namespace

// The wheel keeps a reference to the edits, which must outlive it.
PrCgWheel::PrCgWheel(PrColorPanelEdits& edits, int wheel, bool compact, QWidget* parent)
    : QWidget(parent), edits_(edits), wheel_(wheel), compact_(compact) {}

void PrCgWheel::setWheel(int wheel) {
  if (wheel == wheel_) return;
  wheel_ = wheel;
  update();
}

void PrCgWheel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const PrAdjustState& s = edits_.effective();
  PrColorWheelPainter(prCgHue(s, wheel_), prCgSat(s, wheel_), compact_).paint(p, size());
}

// setFixedHeight() causes another resize, which the comparison ends once both sides are equal. The
// large wheel is left alone here because LargeWheelArea sets its geometry.
void PrCgWheel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The small wheels are as high as their third of the row is wide.
  if (compact_ && height() != width()) setFixedHeight(width());
}

// The width serves as the side, which relies on the widget being square. Building on the effective
// state keeps the values that earlier steps of the drag previewed in other fields.
void PrCgWheel::pan(QPointF pos) {
  const PrCgHueSat hs = prCgWheelHueSat(pos, width());
  edits_.previewSliderChange(prCopyWithCgWheel(edits_.effective(), wheel_, hs.hue, hs.saturation));
}

void PrCgWheel::panEnd() { edits_.commitPendingSliderChange(); }

void PrCgWheel::doubleTap() { edits_.applyImmediateChange(prCopyWithResetCgWheel(edits_.effective(), wheel_)); }

void PrCgWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !edits_.disabled()) pan_.press(event->position());
}

// Whether the panel is disabled is tested at the press; moves depend only on what pan_ is
// tracking.
void PrCgWheel::mouseMoveEvent(QMouseEvent* event) {
  if (pan_.move(event->position()) != PrPanTracker::Step::None) pan(event->position());
}

void PrCgWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pan_.release()) panEnd();
}

// Qt sends the second press of a double click here instead of to mousePressEvent(). The base
// handler, which would forward it there, is not called, so this press starts no drag over the
// reset.
void PrCgWheel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !edits_.disabled()) doubleTap();
}

PrCgTabs::PrCgTabs(PrColorPanelEdits& edits, QWidget* parent) : QWidget(parent), edits_(edits) {
  setFixedHeight(kHeight);
  // Without tracking, moves would arrive only while a button is held and hovering would not show.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF PrCgTabs::tabRect(int tab) const {
  // The gaps come off before the division: a width of 208 leaves 200, so each tab is 40 wide and
  // tab 2 starts at 84.
  const double w = (width() - (kTabCount - 1) * kGap) / double(kTabCount);
  return QRectF(tab * (w + kGap), 0, w, kHeight);
}

// A point in the gap between two tabs belongs to neither and gives -1, which clears the hover and
// selects nothing.
int PrCgTabs::tabAt(QPointF pos) const {
  for (int t = 0; t < kTabCount; ++t)
    if (tabRect(t).contains(pos)) return t;
  return -1;
}

void PrCgTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int selected = edits_.view().cgTab;
  const QFont font = theme::font(10);
  const QFontMetricsF metrics(font);
  p.setFont(font);
  for (int t = 0; t < kTabCount; ++t) {
    const QRectF r = tabRect(t);
    const bool on = t == selected;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::white(on ? 0.10 : (t == hovered_ ? 0.05 : 0.02)));
    p.drawRoundedRect(r, 3, 3);
    const QColor ink = on ? QColor(Qt::white) : MyColors::secondaryTxt();
    const QString name = prCgWheelName(t);
    const double iconWidth = t == 0 ? 16 : 10;
    // The 3 is the space between icon and name. It counts towards the width being centred, and
    // drops out for a tab without a name.
    const double textWidth = name.isEmpty() ? 0 : 3 + metrics.horizontalAdvance(name);
    const double left = r.center().x() - (iconWidth + textWidth) / 2;
    drawTabIcon(p, t, QPointF(left + iconWidth / 2, r.center().y()), ink);
    if (!name.isEmpty()) {
      p.setPen(ink);
      p.drawText(QRectF(left + iconWidth + 3, r.top(), textWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
  }
}

void PrCgTabs::mouseMoveEvent(QMouseEvent* event) {
  const int tab = tabAt(event->position());
  setCursor(tab >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Repaints only when the hovered tab changes, not on every pixel of movement.
  if (tab == hovered_) return;
  hovered_ = tab;
  update();
}

void PrCgTabs::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

// The position of the release picks the tab. Only the view changes here, not the adjust state, so
// there is nothing to commit.
void PrCgTabs::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int tab = tabAt(event->position());
  if (tab < 0) return;
  edits_.view().cgTab = tab;
  edits_.redraw();
}

namespace {

// The large wheel's 180-high area, the wheel centred at up to 180 square.
class LargeWheelArea : public QWidget {
 public:
  // Taking the wheel as a child hands its ownership to this area, which also places it without a
  // layout.
  explicit LargeWheelArea(PrCgWheel* wheel) : wheel_(wheel) {
    wheel_->setParent(this);
    setFixedHeight(kLargeArea);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // A width of 300 gives side 180 at x 60; a width of 120 gives side 120 at y 30.
    const int side = std::clamp(width(), 0, kLargeArea);
    wheel_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
  }

 private:
  PrCgWheel* wheel_;
};

}  // namespace

PrColorGradingSection::PrColorGradingSection(PrColorPanelEdits& edits, QWidget* parent)
    : PrColorSectionBody(edits, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabs_ = new PrCgTabs(edits_);
  layout->addWidget(tabs_);
  layout->addSpacing(12);

  threeWheels_ = new QWidget;
  auto* row = new QHBoxLayout(threeWheels_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // Wheel numbers start at 1, so array slot k holds wheel k + 1.
  for (int k = 0; k < 3; ++k) {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    miniWheels_[k] = new PrCgWheel(edits_, k + 1, true);
    v->addWidget(miniWheels_[k]);
    v->addWidget(smallText(prCgWheelName(k + 1)));
    // Equal stretch gives each column a third of the row, and the top alignment keeps it at its
    // own height.
    row->addWidget(column, 1, Qt::AlignTop);
  }
  layout->addWidget(threeWheels_);

  singleView_ = new QWidget;
  auto* single = new QVBoxLayout(singleView_);
  single->setContentsMargins(0, 0, 0, 0);
  single->setSpacing(0);
  largeWheel_ = new PrCgWheel(edits_, 1, false);
  largeArea_ = new LargeWheelArea(largeWheel_);
  single->addWidget(largeArea_);
  single->addSpacing(8);
  readout_ = smallText(QString());
  single->addWidget(readout_);
  single->addSpacing(16);
  // This slider and the two below get their current value, disabled flag and change handlers from
  // refresh().
  lum_ = buildBidirectionalSlider(true, QStringLiteral("明度"), nullptr, nullptr, 0, 0.0);
  single->addWidget(lum_);
  layout->addWidget(singleView_);

  layout->addSpacing(16);
  blend_ = buildParameterSlider(QStringLiteral("混合"), nullptr, nullptr, 0.5, 0.5, true);
  layout->addWidget(blend_);
  layout->addSpacing(16);
  balance_ = buildBidirectionalSlider(true, QStringLiteral("平衡"), nullptr, nullptr, 0, 0.0);
  layout->addWidget(balance_);
  // Has to come last, since refresh() uses the widgets created above.
  refresh();
}

void PrColorGradingSection::refresh() {
  const PrAdjustState& s = edits_.effective();
  const bool disabled = edits_.disabled();
  const int tab = edits_.view().cgTab;
  // An out-of-range tab falls back to the three wheels, so the single view is only ever given a
  // wheel number that has fields.
  const bool three = tab < 1 || tab > 4;
  threeWheels_->setVisible(three);
  singleView_->setVisible(!three);
  const auto commit = [this] { edits_.commitPendingSliderChange(); };
  if (!three) {
    largeWheel_->setWheel(tab);
    readout_->setText(prCgReadout(s, tab));
    // The change handler holds the tab by value and so keeps writing to this wheel until the next
    // refresh() replaces it. It asks for the effective state again on each call, because s may be
    // outdated by then.
    prSyncSlider(
        lum_, prCgLum(s, tab), disabled,
        [this, tab](double v) { edits_.previewSliderChange(prCopyWithCgLum(edits_.effective(), tab, v)); }, commit);
  }
  prSyncSlider(
      blend_, s.colorGradingBlend(), disabled,
      [this](double v) { edits_.previewSliderChange(edits_.effective().copyWith(PrAdjustEdit().colorGradingBlend(v))); },
      commit);
  prSyncSlider(
      balance_, s.colorGradingBalance(), disabled,
      [this](double v) {
        edits_.previewSliderChange(edits_.effective().copyWith(PrAdjustEdit().colorGradingBalance(v)));
      },
      commit);
  tabs_->update();
  for (PrCgWheel* w : miniWheels_) w->update();
  largeWheel_->update();
}

}  // namespace zv
