/*
 * Draws and drives an HSV colour picker: a hue ring around a saturation and value square, beside a
 * swatch, three spin boxes and a hex field. A press or drag on the canvas becomes numbers through
 * WmHueRingGeometry and leaves as hsvPicked, which the picker takes in setHsv. The spin boxes and
 * the hex field end in setHsv or setColor too; both store the colour, refresh the controls through
 * showColor and then emit colorChanged. Hue is kept in degrees from 0 to 359, saturation and value
 * travel as percentages, and edits made here leave alpha as it was.
 */
#include "page/tools/watermark/wm_hue_ring_picker.h"

#include <QConicalGradient>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "page/tools/tool_settings_widgets.h"

namespace zv {

namespace {

constexpr double kWmRingPi = 3.14159265358979323846;

// QColor counts saturation and value to 255, the controls to 100. One percent spans 2.55 steps, so
// a whole percentage survives the round trip: 50 becomes 128, and 128 reads back as 50.
int wmPercentOf255(int v) { return qRound(v * 100.0 / 255.0); }
int wm255OfPercent(int p) { return qRound(std::clamp(p, 0, 100) * 255.0 / 100.0); }

}  // namespace

// For a side of 260 the outer radius is 126 and the ring 23.4 wide, so the inner radius is 102.6.
// Half the square's side is 96.6 / sqrt(2), about 68.3, which puts its corners 6 pixels inside the
// ring.
WmHueRingGeometry WmHueRingGeometry::forSide(double side) {
  WmHueRingGeometry g;
  g.centre = QPointF(side / 2, side / 2);
  g.outerRadius = side / 2 - 4;
  g.innerRadius = g.outerRadius - std::max(16.0, side * 0.09);
  const double half = (g.innerRadius - 6) / std::sqrt(2.0);
  g.square = QRectF(g.centre.x() - half, g.centre.y() - half, 2 * half, 2 * half);
  return g;
}

int WmHueRingGeometry::hueAt(QPointF p) const {
  // Screen y grows downwards, so it is negated to make hues run anticlockwise from the right: a
  // point straight above the centre gives 90, one straight below gives -90 and then 270.
  double degrees = std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / kWmRingPi;
  if (degrees < 0) degrees += 360.0;
  // 359.6 rounds to 360, which the modulo turns into 0, so the result stays within 0 to 359.
  return int(std::lround(degrees)) % 360;
}

bool WmHueRingGeometry::onRing(QPointF p) const {
  const double r = std::hypot(p.x() - centre.x(), p.y() - centre.y());
  return r >= innerRadius && r <= outerRadius;
}

QPair<int, int> WmHueRingGeometry::saturationValueAt(QPointF p) const {
  // Clamping lets a drag leave the square and still pick the nearest edge. Value is 100 at the top
  // and 0 at the bottom, hence the 1 - y below.
  const double x = std::clamp((p.x() - square.left()) / square.width(), 0.0, 1.0);
  const double y = std::clamp((p.y() - square.top()) / square.height(), 0.0, 1.0);
  return {int(std::lround(x * 100)), int(std::lround((1 - y) * 100))};
}

QPointF WmHueRingGeometry::ringPoint(int hue) const {
  // The inverse of hueAt, halfway across the ring's width and with the same flip of y.
  const double a = hue * kWmRingPi / 180.0, r = (outerRadius + innerRadius) / 2;
  return centre + QPointF(std::cos(a) * r, -std::sin(a) * r);
}

QPointF WmHueRingGeometry::squarePoint(int saturation, int value) const {
  return QPointF(square.left() + square.width() * saturation / 100.0,
                 square.top() + square.height() * (100 - value) / 100.0);
}

WmHueRingCanvas::WmHueRingCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wmHueRing"));
  setMinimumSize(220, 220);
  setCursor(Qt::CrossCursor);
}

WmHueRingGeometry WmHueRingCanvas::geometryNow() const {
  const double side = std::min(width(), height());
  WmHueRingGeometry g = WmHueRingGeometry::forSide(side);
  // The radii depend on the side alone, so centring the picker in an oblong widget only needs the
  // centre and the square moved.
  const QPointF shift((width() - side) / 2, (height() - side) / 2);
  g.centre += shift;
  g.square.translate(shift);
  return g;
}

// Emits nothing, so the picker can push its colour back here without starting a loop.
void WmHueRingCanvas::setHsv(int hue, int saturation, int value) {
  hue_ = hue;
  saturation_ = saturation;
  value_ = value;
  update();
}

void WmHueRingCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const WmHueRingGeometry g = geometryNow();
  // Qt's conical gradient runs anticlockwise from its angle, as the hues do.
  QConicalGradient hues(g.centre, 0);
  // Thirteen stops 30 degrees apart; the last wraps to hue 0, so the ring closes without a seam.
  for (int i = 0; i <= 12; ++i) hues.setColorAt(i / 12.0, QColor::fromHsv((i * 30) % 360, 255, 255));
  // The path's default odd-even fill leaves the inner circle empty, which turns the two ellipses
  // into a ring.
  QPainterPath ring;
  ring.addEllipse(g.centre, g.outerRadius, g.outerRadius);
  ring.addEllipse(g.centre, g.innerRadius, g.innerRadius);
  p.fillPath(ring, hues);

  // White to the full hue shows saturation from left to right; black fading in over it shows value
  // from top to bottom. The dark layer has to come second to cover the first.
  QLinearGradient across(g.square.topLeft(), g.square.topRight());
  across.setColorAt(0, Qt::white);
  across.setColorAt(1, QColor::fromHsv(hue_, 255, 255));
  p.fillRect(g.square, across);
  QLinearGradient down(g.square.topLeft(), g.square.bottomLeft());
  down.setColorAt(0, QColor(0, 0, 0, 0));
  down.setColorAt(1, Qt::black);
  p.fillRect(g.square, down);

  p.setBrush(Qt::NoBrush);
  for (const QPointF& at : {g.ringPoint(hue_), g.squarePoint(saturation_, value_)}) {
    // A wide black outline under a thin white one keeps the marker visible on light and dark
    // colours.
    p.setPen(QPen(Qt::black, 3));
    p.drawEllipse(at, 6, 6);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(at, 6, 6);
  }
}

void WmHueRingCanvas::pickAt(QPointF at) {
  const WmHueRingGeometry g = geometryNow();
  // The press fixed drag_, so a drag begun on the ring keeps changing the hue even while the
  // pointer crosses the square.
  if (drag_ == Drag::ring) {
    hue_ = g.hueAt(at);
  } else if (drag_ == Drag::square) {
    const auto [s, v] = g.saturationValueAt(at);
    saturation_ = s;
    value_ = v;
  } else {
    return;
  }
  update();
  emit hsvPicked(hue_, saturation_, value_);
}

void WmHueRingCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const WmHueRingGeometry g = geometryNow();
  const QPointF at = event->position();
  drag_ = g.onRing(at) ? Drag::ring : g.square.contains(at) ? Drag::square : Drag::none;
  pickAt(at);
}

void WmHueRingCanvas::mouseMoveEvent(QMouseEvent* event) { pickAt(event->position()); }

void WmHueRingCanvas::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::none; }

WmHueRingPicker::WmHueRingPicker(const QColor& start, QWidget* parent) : QWidget(parent), color_(start) {
  setObjectName(QStringLiteral("wmHueRingPicker"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(20);
  canvas_ = new WmHueRingCanvas(this);
  canvas_->setFixedSize(260, 260);
  row->addWidget(canvas_);
  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  swatch_ = new QLabel(this);
  swatch_->setObjectName(QStringLiteral("wmHueRingSwatch"));
  swatch_->setFixedSize(64, 40);
  column->addWidget(swatch_);
  auto* fields = new QFormLayout;
  fields->setHorizontalSpacing(10);
  auto spin = [this, fields](const QString& label, int max, const QString& name) {
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    box->setRange(0, max);
    box->setFixedWidth(90);
    box->setStyleSheet(QStringLiteral("QSpinBox { color: white; background: #2A2A2D; border: 1px solid #3A3A3D; "
                                      "border-radius: 4px; padding: 3px 6px; }"));
    fields->addRow(toolFieldLabel(label, this), box);
    return box;
  };
  hueBox_ = spin(QStringLiteral("色相"), 359, QStringLiteral("wmHue"));
  saturationBox_ = spin(QStringLiteral("饱和度"), 100, QStringLiteral("wmSaturation"));
  valueBox_ = spin(QStringLiteral("亮度"), 100, QStringLiteral("wmBrightness"));
  hex_ = toolLineEdit(QStringLiteral("#RRGGBB"), this);
  hex_->setObjectName(QStringLiteral("wmHex"));
  hex_->setFixedWidth(90);
  hex_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), hex_));
  fields->addRow(toolFieldLabel(QStringLiteral("色值"), this), hex_);
  column->addLayout(fields);
  column->addStretch(1);
  row->addLayout(column, 1);

  connect(canvas_, &WmHueRingCanvas::hsvPicked, this, &WmHueRingPicker::setHsv);
  for (QSpinBox* box : {hueBox_, saturationBox_, valueBox_}) {
    // showColor sets the boxes one after another and each change signals. Without the showing_
    // check the first would call setHsv with the old numbers of the other two.
    connect(box, &QSpinBox::valueChanged, this, [this] {
      if (!showing_) setHsv(hueBox_->value(), saturationBox_->value(), valueBox_->value());
    });
  }
  connect(hex_, &QLineEdit::editingFinished, this, [this] {
    QString text = hex_->text().trimmed();
    if (!text.startsWith(QLatin1Char('#'))) text.prepend(QLatin1Char('#'));
    const QColor typed(text);
    // The validator lets short texts through and QColor reads #abc as a colour, so the length is
    // checked as well. The typed text carries no alpha; the current one is kept.
    if (text.size() == 7 && typed.isValid()) {
      setColor(QColor(typed.red(), typed.green(), typed.blue(), color_.alpha()));
    } else {
      showColor();  // back to the colour as it is
    }
  });
  hue_ = std::max(0, start.hsvHue());
  showColor();
}

void WmHueRingPicker::setColor(const QColor& color) {
  color_ = color;
  // An RGB grey reports hue -1. Keeping the last hue stops the ring marker from jumping to red
  // when the colour loses its saturation.
  if (color.hsvHue() >= 0) hue_ = color.hsvHue();
  showColor();
  emit colorChanged(color_);
}

void WmHueRingPicker::setHsv(int hue, int saturation, int value) {
  hue_ = std::clamp(hue, 0, 359);
  color_ = QColor::fromHsv(hue_, wm255OfPercent(saturation), wm255OfPercent(value), color_.alpha());
  showColor();
  emit colorChanged(color_);
}

void WmHueRingPicker::showColor() {
  showing_ = true;
  const int saturation = wmPercentOf255(color_.hsvSaturation());
  const int value = wmPercentOf255(color_.value());
  hueBox_->setValue(hue_);
  saturationBox_->setValue(saturation);
  valueBox_->setValue(value);
  // Left alone while it has focus, so a text being typed isn't replaced.
  if (!hex_->hasFocus()) hex_->setText(color_.name(QColor::HexRgb).toUpper());
  canvas_->setHsv(hue_, saturation, value);
  swatch_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid rgba(255,255,255,60); border-radius: 4px;")
                             .arg(color_.name(QColor::HexRgb)));
  showing_ = false;
}

}  // namespace zv
