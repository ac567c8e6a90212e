/*
 * Paints and reads a hue ring around a saturation and brightness square, and keeps one colour in
 * step across canvas, number fields, hex field and swatch. The geometry maps points to values and
 * back, so painting and picking share the same formulas. A pick or an edited number goes through
 * setHsv, a hex entry through setColor; both store the colour, refresh the views through showColor
 * and then emit colorChanged. The showing_ flag stops that refresh from being taken for user
 * input.
 */
#include "page/component/controls/hue_ring_picker.h"

#include "page/component/common/box_layouts.h"

#include <QConicalGradient>
#include <QFormLayout>
#include <QGridLayout>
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

namespace zv {

namespace {

constexpr double kHueRingPi = 3.14159265358979323846;

// A percent survives the trip through 0..255 and back, since one percent spans 2.55 steps: 50
// becomes 128, which reads as 50 again. The other way loses detail: 127 reads as 50 and returns as
// 128.
int hueRingPercentOf255(int v) { return qRound(v * 100.0 / 255.0); }
int hueRing255OfPercent(int p) { return qRound(std::clamp(p, 0, 100) * 255.0 / 100.0); }

QLabel* hueRingFieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px;"));
  return l;
}

constexpr auto kHueRingFieldStyle = "color: white; background: #2A2A2D; border: 1px solid #3A3A3D; "
                                    "border-radius: 4px; padding: 3px 6px;";

}  // namespace

// Four pixels stay free outside the ring for the marker's overhang. The square's half side is the
// inner radius less 6, divided by the root of two, so its corners end 6 pixels short of the ring.
// For a side of 260 the outer radius is 126, the inner 102.6 and the square about 136.6 wide.
HueRingGeometry HueRingGeometry::forSide(double side) {
  HueRingGeometry g;
  g.centre = QPointF(side / 2, side / 2);
  g.outerRadius = side / 2 - 4;
  g.innerRadius = g.outerRadius - std::max(16.0, side * 0.09);
  const double half = (g.innerRadius - 6) / std::sqrt(2.0);
  g.square = QRectF(g.centre.x() - half, g.centre.y() - half, 2 * half, 2 * half);
  return g;
}

// Widget y grows downwards, so it is negated to make angles run anticlockwise. atan2 gives
// negative angles for the lower half, hence the added 360. The final modulo catches rounding:
// 359.7 rounds to 360 and has to become 0.
int HueRingGeometry::hueAt(QPointF p) const {
  double degrees = std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / kHueRingPi;
  if (degrees < 0) degrees += 360.0;
  return int(std::lround(degrees)) % 360;
}

bool HueRingGeometry::onRing(QPointF p) const {
  const double r = std::hypot(p.x() - centre.x(), p.y() - centre.y());
  return r >= innerRadius && r <= outerRadius;
}

// Clamping lets a drag that leaves the square go on along its edge. Brightness is flipped because
// the top edge stands for 100.
QPair<int, int> HueRingGeometry::saturationValueAt(QPointF p) const {
  const double x = std::clamp((p.x() - square.left()) / square.width(), 0.0, 1.0);
  const double y = std::clamp((p.y() - square.top()) / square.height(), 0.0, 1.0);
  return {int(std::lround(x * 100)), int(std::lround((1 - y) * 100))};
}

// The inverse of hueAt, at the middle of the ring's width.
QPointF HueRingGeometry::ringPoint(int hue) const {
  const double a = hue * kHueRingPi / 180.0, r = (outerRadius + innerRadius) / 2;
  return centre + QPointF(std::cos(a) * r, -std::sin(a) * r);
}

QPointF HueRingGeometry::squarePoint(int saturation, int value) const {
  return QPointF(square.left() + square.width() * saturation / 100.0,
                 square.top() + square.height() * (100 - value) / 100.0);
}

HueRingCanvas::HueRingCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hueRing"));
  setMinimumSize(220, 220);
  setCursor(Qt::CrossCursor);
}

// Centres the largest square that fits: a canvas of 300 by 260 shifts the parts 20 pixels to the
// right. The radii need no change.
HueRingGeometry HueRingCanvas::geometryNow() const {
  const double side = std::min(width(), height());
  HueRingGeometry g = HueRingGeometry::forSide(side);
  const QPointF shift((width() - side) / 2, (height() - side) / 2);
  g.centre += shift;
  g.square.translate(shift);
  return g;
}

// Emits nothing, so the picker can write a picked value back here without starting a loop.
void HueRingCanvas::setHsv(int hue, int saturation, int value) {
  hue_ = hue;
  saturation_ = saturation;
  value_ = value;
  update();
}

void HueRingCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HueRingGeometry g = geometryNow();
  // Qt's conical gradient runs anticlockwise from its angle, as the hues do.
  QConicalGradient hues(g.centre, 0);
  // Thirteen stops 30 degrees apart; the last wraps to hue 0, the same red as the first, so the
  // ring closes without a seam. A hue of 360 would be out of range for fromHsv.
  for (int i = 0; i <= 12; ++i) hues.setColorAt(i / 12.0, QColor::fromHsv((i * 30) % 360, 255, 255));
  QPainterPath ring;
  ring.addEllipse(g.centre, g.outerRadius, g.outerRadius);
  // Under the path's default odd-even rule the second circle cuts a hole into the first, leaving
  // only the band to fill.
  ring.addEllipse(g.centre, g.innerRadius, g.innerRadius);
  p.fillPath(ring, hues);

  // Two layers make the square: white to the pure hue from left to right, then clear to black from
  // top to bottom. The order matters, as the black has to darken the colours beneath it.
  QLinearGradient across(g.square.topLeft(), g.square.topRight());
  across.setColorAt(0, Qt::white);
  across.setColorAt(1, QColor::fromHsv(hue_, 255, 255));
  p.fillRect(g.square, across);
  QLinearGradient down(g.square.topLeft(), g.square.bottomLeft());
  down.setColorAt(0, QColor(0, 0, 0, 0));
  down.setColorAt(1, Qt::black);
  p.fillRect(g.square, down);

  p.setBrush(Qt::NoBrush);
  // A wide black circle under a thin white one keeps the markers visible on light and dark colours
  // alike.
  for (const QPointF& at : {g.ringPoint(hue_), g.squarePoint(saturation_, value_)}) {
    p.setPen(QPen(Qt::black, 3));
    p.drawEllipse(at, 6, 6);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(at, 6, 6);
  }
}

// Goes by the part chosen at the press, not by where the point is now, so a drag begun on the ring
// changes only the hue even when it crosses the square.
void HueRingCanvas::pickAt(QPointF at) {
  const HueRingGeometry g = geometryNow();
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

void HueRingCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const HueRingGeometry g = geometryNow();
  const QPointF at = event->position();
  // Ring and square do not overlap, so the order of the tests does not matter. A press in the gaps
  // between them or in the corners starts no drag, and pickAt then ignores it.
  drag_ = g.onRing(at) ? Drag::ring : g.square.contains(at) ? Drag::square : Drag::none;
  pickAt(at);
}

// Without mouse tracking, moves arrive only while a button is held; those with no drag under way
// end in pickAt.
void HueRingCanvas::mouseMoveEvent(QMouseEvent* event) { pickAt(event->position()); }

void HueRingCanvas::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::none; }

HueRingPicker::HueRingPicker(const QColor& start, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), color_(start) {
  setObjectName(QStringLiteral("hueRingPicker"));
  const bool vertical = orientation == Qt::Vertical;
  canvas_ = new HueRingCanvas(this);
  canvas_->setFixedSize(260, 260);
  swatch_ = new QLabel(this);
  swatch_->setObjectName(QStringLiteral("hueRingSwatch"));
  swatch_->setFixedSize(vertical ? 48 : 64, vertical ? 30 : 40);
  const int fieldWidth = vertical ? 62 : 90;
  auto spin = [this, fieldWidth](int max, const QString& name) {
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    box->setRange(0, max);
    box->setFixedWidth(fieldWidth);
    box->setStyleSheet(QStringLiteral("QSpinBox { %1 }").arg(QLatin1String(kHueRingFieldStyle)));
    return box;
  };
  hueBox_ = spin(359, QStringLiteral("hueRingHue"));
  saturationBox_ = spin(100, QStringLiteral("hueRingSaturation"));
  valueBox_ = spin(100, QStringLiteral("hueRingBrightness"));
  hex_ = new QLineEdit(this);
  hex_->setObjectName(QStringLiteral("hueRingHex"));
  hex_->setPlaceholderText(QStringLiteral("#RRGGBB"));
  hex_->setFixedWidth(90);
  hex_->setStyleSheet(QStringLiteral("QLineEdit { %1 } QLineEdit:focus { border-color: #00E64B; }")
                          .arg(QLatin1String(kHueRingFieldStyle)));
  // Accepts unfinished input too, so the length has to be checked again when editing ends.
  hex_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), hex_));
  // The order counts: the vertical layout takes entries 0 to 2 as the numbers and entry 3 as the
  // hex field.
  const QList<QPair<QString, QWidget*>> named = {{QStringLiteral("色相"), hueBox_},
                                                 {QStringLiteral("饱和度"), saturationBox_},
                                                 {QStringLiteral("亮度"), valueBox_},
                                                 {QStringLiteral("色值"), hex_}};
  if (vertical) {
    // The ring on top; under it the swatch and hex, then the three numbers
    // with their names above them, to stay within a narrow dialog.
    auto* column = columnLayout(this, {12, 12, 12, 12}, 12);
    column->addWidget(canvas_, 0, Qt::AlignHCenter);
    auto* hexRow = new QHBoxLayout;
    hexRow->setSpacing(10);
    hexRow->addWidget(swatch_);
    hexRow->addStretch(1);
    hexRow->addWidget(hueRingFieldLabel(named[3].first, this));
    hexRow->addWidget(hex_);
    column->addLayout(hexRow);
    auto* numbers = new QGridLayout;
    numbers->setHorizontalSpacing(12);
    numbers->setVerticalSpacing(4);
    for (int i = 0; i < 3; ++i) {
      numbers->addWidget(hueRingFieldLabel(named[i].first, this), 0, i);
      numbers->addWidget(named[i].second, 1, i);
    }
    column->addLayout(numbers);
    column->addStretch(1);
  } else {
    auto* row = rowLayout(this, {16, 12, 16, 12}, 20);
    row->addWidget(canvas_);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(swatch_);
    auto* fields = new QFormLayout;
    fields->setHorizontalSpacing(10);
    for (const auto& [label, field] : named) fields->addRow(hueRingFieldLabel(label, this), field);
    column->addLayout(fields);
    column->addStretch(1);
    row->addLayout(column, 1);
  }

  connect(canvas_, &HueRingCanvas::hsvPicked, this, &HueRingPicker::setHsv);
  for (QSpinBox* box : {hueBox_, saturationBox_, valueBox_}) {
    connect(box, &QSpinBox::valueChanged, this, [this] {
      if (!showing_) setHsv(hueBox_->value(), saturationBox_->value(), valueBox_->value());
    });
  }
  connect(hex_, &QLineEdit::editingFinished, this, [this] {
    QString text = hex_->text().trimmed();
    if (!text.startsWith(QLatin1Char('#'))) text.prepend(QLatin1Char('#'));
    const QColor typed(text);
    // QColor also reads short forms such as #FFF, so validity alone is not enough: only a hash and
    // six digits pass.
    if (text.size() == 7 && typed.isValid()) {
      setColor(QColor(typed.red(), typed.green(), typed.blue(), color_.alpha()));
    } else {
      showColor();  // back to the colour as it is
    }
  });
  // A grey start has a hue of -1, which is raised to 0.
  hue_ = std::max(0, start.hsvHue());
  showColor();
}

// Replaces the alpha as well, unlike setHsv. For a grey, hsvHue is -1 and the former hue stays.
void HueRingPicker::setColor(const QColor& color) {
  color_ = color;
  if (color.hsvHue() >= 0) hue_ = color.hsvHue();
  showColor();
  emit colorChanged(color_);
}

// Takes saturation and brightness in percent and carries the present alpha over. The hue is
// remembered from the argument, so it outlasts a saturation or brightness of 0.
void HueRingPicker::setHsv(int hue, int saturation, int value) {
  hue_ = std::clamp(hue, 0, 359);
  color_ = QColor::fromHsv(hue_, hueRing255OfPercent(saturation), hueRing255OfPercent(value), color_.alpha());
  showColor();
  emit colorChanged(color_);
}

// setValue emits valueChanged at once. Without the flag, the first box to change would call setHsv
// with the other two still holding old numbers.
void HueRingPicker::showColor() {
  showing_ = true;
  const int saturation = hueRingPercentOf255(color_.hsvSaturation());
  const int value = hueRingPercentOf255(color_.value());
  hueBox_->setValue(hue_);
  saturationBox_->setValue(saturation);
  valueBox_->setValue(value);
  // Text being typed is not overwritten while the field has focus.
  if (!hex_->hasFocus()) hex_->setText(color_.name(QColor::HexRgb).toUpper());
  canvas_->setHsv(hue_, saturation, value);
  swatch_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid rgba(255,255,255,60); border-radius: 4px;")
                             .arg(color_.name(QColor::HexRgb)));
  showing_ = false;
}

}  // namespace zv
