/*
 * The widgets are built once in the constructor, and refresh() then brings them in line with the
 * shared edits object. Selecting a channel writes only to the view state and requests a redraw;
 * refresh() reads that channel to choose between captions and zone sliders. Slider movement runs
 * the other way: each value previews a new adjustment state, and a separate callback commits the
 * pending change.
 */
#include "page/portrait_retouch/panels/color/pr_curve_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/color/painters/pr_parametric_icon_painter.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_sync.h"
#include "page/portrait_retouch/panels/color/pr_curve_canvas.h"
#include "page/portrait_retouch/panels/color/pr_curve_editing.h"

namespace zv {

namespace {

// Fill of each channel's button; none for the parametric one.
QColor buttonFill(int channel) {
  switch (channel) {
    case 1: return QColor(0xDD, 0xDD, 0xDD);
    case 2: return QColor(0x99, 0x99, 0x99);
    case 3: return QColor(0xFF, 0x44, 0x44);
    case 4: return QColor(0x44, 0xCC, 0x44);
    case 5: return QColor(0x44, 0x88, 0xFF);
    default: return QColor(0x88, 0x88, 0x88);
  }
}

// A 1-pixel frame of faint white around the canvas.
class CanvasFrame : public QWidget {
 public:
  explicit CanvasFrame(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    // Children paint over their parent, so without this margin the content would hide the frame.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(theme::white(0.05), 1));
    // The half-pixel inset centres the 1-wide pen on the outermost pixels; on the bare edge, half
    // of the line would fall outside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

QLabel* caption(const QString& text, Qt::Alignment align) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(10));
  label->setAlignment(align);
  // HexArgb keeps the colour's alpha, which the default name format drops.
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  return label;
}

// The zone number is stored with the label because the display runs from highlights to shadows,
// the reverse of the zone numbering.
struct ZoneSlider {
  const char* label;
  int zone;
};
// In display order.
constexpr std::array<ZoneSlider, 4> kZoneSliders = {{{"高光", 3}, {"亮调", 2}, {"暗调", 1}, {"阴影", 0}}};

}  // namespace

PrCurveChannelSelector::PrCurveChannelSelector(PrColorPanelEdits& edits, QWidget* parent)
    : QWidget(parent), edits_(edits) {
  // Six buttons and five gaps make 6 * 24 + 5 * 10 = 194 pixels. The height adds a 3-pixel gap and
  // the 4-pixel dot below the buttons: 31.
  setFixedSize(kPrCurveChannelCount * kButton + (kPrCurveChannelCount - 1) * kGap, kButton + 3 + 4);
  // Without tracking, move events arrive only while a button is held, and the hover cursor would
  // not change.
  setMouseTracking(true);
}

QRect PrCurveChannelSelector::buttonRect(int channel) {
  return QRect(channel * (kButton + kGap), 0, kButton, kButton);
}

int PrCurveChannelSelector::channelAt(QPointF pos) const {
  for (int c = 0; c < kPrCurveChannelCount; ++c) {
    const QRectF r = buttonRect(c);
    // The hit area is the circle, not its square: a corner is about 17 pixels from the centre and
    // misses. Centres are 34 apart, so two circles cannot both match.
    if (QLineF(r.center(), pos).length() <= kButton / 2.0) return c;
  }
  return -1;
}

void PrCurveChannelSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int selected = edits_.view().curveChannel;
  const PrAdjustState& s = edits_.effective();
  for (int c = 0; c < kPrCurveChannelCount; ++c) {
    const QRectF r = QRectF(buttonRect(c));
    const bool on = c == selected;
    const double stroke = on ? 2 : 1.5;
    p.setPen(QPen(on ? QColor(Qt::white) : buttonFill(c), stroke));
    p.setBrush(c == 0 ? QBrush(Qt::NoBrush) : QBrush(buttonFill(c)));
    // The outline is centred on the ellipse's edge, so shrinking by half the stroke keeps it
    // inside the button for both widths.
    p.drawEllipse(r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
    if (c == 0) {
      p.save();
      p.translate(r.center() - QPointF(6, 6));
      PrParametricIconPainter().paint(p, QSizeF(12, 12));
      p.restore();
    }
    if (prIsCurveModified(s, c)) {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      // Spans y 27 to 31, exactly the strip the fixed height reserves.
      p.drawEllipse(QRectF(r.center().x() - 2, r.bottom() + 3, 4, 4));
    }
  }
}

void PrCurveChannelSelector::mouseMoveEvent(QMouseEvent* event) {
  setCursor(channelAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PrCurveChannelSelector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int channel = channelAt(event->position());
  // A release in a gap or in the dot row keeps the current channel.
  if (channel < 0) return;
  edits_.view().curveChannel = channel;
  edits_.redraw();
}

PrCurveSection::PrCurveSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSectionBody(edits, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Created without a parent; adding it to the layout makes the section its parent, which then
  // deletes it. The other widgets here are handed over in the same way.
  selector_ = new PrCurveChannelSelector(edits_);
  layout->addWidget(selector_, 0, Qt::AlignLeft);
  layout->addSpacing(12);
  canvas_ = new PrCurveCanvas(edits_);
  layout->addWidget(new CanvasFrame(canvas_));

  captions_ = new QWidget;
  auto* row = new QHBoxLayout(captions_);
  row->setContentsMargins(0, 4, 0, 0);
  row->addWidget(caption(QStringLiteral("阴影"), Qt::AlignLeft));
  row->addStretch(1);
  row->addWidget(caption(QStringLiteral("中间调"), Qt::AlignHCenter));
  row->addStretch(1);
  row->addWidget(caption(QStringLiteral("高光"), Qt::AlignRight));
  layout->addWidget(captions_);

  zoneSliders_ = new QWidget;
  auto* column = new QVBoxLayout(zoneSliders_);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(16);
  for (std::size_t k = 0; k < kZoneSliders.size(); ++k) {
    sliders_[k] = buildBidirectionalSlider(true, QString::fromUtf8(kZoneSliders[k].label), nullptr, nullptr, 0, 0.0);
    column->addWidget(sliders_[k]);
  }
  layout->addWidget(zoneSliders_);
  // Must come last, since it uses every widget created above. Within the constructor the call
  // resolves to this class's refresh().
  refresh();
}

void PrCurveSection::refresh() {
  const PrAdjustState& s = edits_.effective();
  const bool parametric = edits_.view().curveChannel == 0;
  captions_->setVisible(!parametric);
  zoneSliders_->setVisible(parametric);
  // The sliders are synced even while hidden, so they are current when the parametric channel is
  // shown.
  for (std::size_t k = 0; k < kZoneSliders.size(); ++k) {
    const int zone = kZoneSliders[k].zone;
    // The callbacks outlive this loop, so zone is captured by value. The preview reads effective()
    // when it runs rather than using s, so each change builds on the state of that moment.
    prSyncSlider(
        sliders_[k], prCurveZoneValue(s, zone), edits_.disabled(),
        [this, zone](double v) { edits_.previewSliderChange(prCurveWithZone(edits_.effective(), zone, v)); },
        [this] { edits_.commitPendingSliderChange(); });
  }
  // Both are only scheduled for repainting; the selector reads the state when it paints.
  selector_->update();
  canvas_->update();
}

}  // namespace zv
