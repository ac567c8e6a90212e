/*
 * Keeps its own size, hardness and opacity and treats them as the single source for what the popup
 * shows. A slider move stores one value and a preset click stores size and hardness; both then
 * call refresh(), which pushes the values into the sliders, their texts and the preset highlights,
 * before the caller's handlers run. The slider and label lists are filled in parallel, in the
 * order size, hardness, opacity, and several methods rely on that order.
 */
#include "page/optimal_group_photo/tools/ogp_brush_picker_flyout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/retouch/ogp_brush_tip_painter.h"

namespace zv::ogp {

namespace {

constexpr int kPickerWidth = 260;
constexpr int kPresetCellSide = 44;
constexpr int kPresetsPerRow = 4;

}  // namespace

OgpBrushPresetCell::OgpBrushPresetCell(const OgpBrushPreset& preset, double previewShortSide, QWidget* parent)
    : HoverRepaint(parent), preset_(preset) {
  setFixedSize(kPresetCellSide, kPresetCellSide);
  setCursor(Qt::PointingHandCursor);
  // The text is built once, here, so it keeps the preview size known when the cell was made.
  setToolTip(ogpBrushPresetTooltip(preset, previewShortSide));
  auto* tip = new OgpBrushTipPainter(preset.hardness, ogpBrushPresetTipFraction(preset), this);
  // A 36 px tip at offset 4 leaves 4 px on each side of the 44 px cell, so it sits centred.
  tip->setFixedSize(36, 36);
  tip->move(4, 4);
}

void OgpBrushPresetCell::setSelected(bool selected) {
  // refresh() calls this for every cell on each slider step; leaving early means only a cell whose
  // state flips is repainted.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void OgpBrushPresetCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset is half the 1.5 px pen, so the outline's outer edge falls on the widget's border
  // instead of being cut off.
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  p.setPen(selected_ ? QPen(theme::kAccentGreen, 1.5) : Qt::NoPen);
  p.setBrush(theme::white(isHovered() ? 0.10 : 0.04));
  p.drawRoundedRect(box, 4, 4);
}

// The three values are read from settings_, not from the parameter, which has been moved from by
// then. This depends on settings_ being declared before them in the class.
OgpBrushPickerFlyout::OgpBrushPickerFlyout(OgpBrushSettings settings, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint),
      settings_(std::move(settings)),
      ratio_(settings_.radiusRatio),
      hardness_(settings_.hardness),
      opacity_(settings_.opacity) {
  setObjectName(QStringLiteral("ogpBrushPicker"));
  // Lets the corners outside the rounded card drawn in paintEvent() show what lies behind the
  // popup.
  setAttribute(Qt::WA_TranslucentBackground);
  // Its rows take nothing of the window's look: the card is black throughout.
  setStyleSheet(QStringLiteral("#ogpBrushPicker QWidget{background:transparent;}"));
  setFixedWidth(kPickerWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 14);
  column->setSpacing(0);
  // Each slider callback stores the value and refreshes first, so the accessors and texts are
  // already current when the outside handler runs. Handlers are optional, and calling an empty
  // std::function would throw, hence the test.
  column->addWidget(sliderRow(QStringLiteral("大小"), 0, kOgpBrushRadiusRelMin, kOgpBrushRadiusRelMax, [this](double v) {
    ratio_ = v;
    refresh();
    if (settings_.onRadiusRatio) settings_.onRadiusRatio(v);
  }));
  column->addSpacing(8);
  column->addWidget(sliderRow(QStringLiteral("硬度"), 1, kOgpPickerHardnessMin, kOgpPickerHardnessMax, [this](double v) {
    hardness_ = v;
    refresh();
    if (settings_.onHardness) settings_.onHardness(v);
  }));
  column->addSpacing(8);
  column->addWidget(sliderRow(QStringLiteral("不透明度"), 2, kOgpBrushOpacityMin, kOgpPickerOpacityMax, [this](double v) {
    opacity_ = v;
    refresh();
    if (settings_.onOpacity) settings_.onOpacity(v);
  }));
  column->addSpacing(12);
  auto* line = new QWidget;
  line->setAttribute(Qt::WA_StyledBackground);
  line->setFixedHeight(1);
  // A widget's own style sheet wins over an inherited one, so this line keeps its colour despite
  // the transparent rule set on the picker.
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.1);"));
  column->addWidget(line);
  column->addSpacing(10);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  // Ten presets at four per row give rows of 4, 4 and 2; the last one, i = 9, lands in row 2,
  // column 1. Object names count from 1, while those of the sliders count from 0.
  for (int i = 0; i < int(kOgpBrushPresets.size()); ++i) {
    const OgpBrushPreset preset = kOgpBrushPresets[size_t(i)];
    auto* cell = new OgpBrushPresetCell(preset, settings_.previewShortSide, this);
    cell->setObjectName(QStringLiteral("ogpBrushPreset%1").arg(i + 1));
    connect(cell, &QAbstractButton::clicked, this, [this, preset] { applyPreset(preset); });
    cells_ << cell;
    grid->addWidget(cell, i / kPresetsPerRow, i % kPresetsPerRow);
  }
  // The column after the last cell takes the spare width, so the cells stay packed to the left:
  // they need 4 * 44 + 3 * 8 = 200 px of the 232 px inside the margins.
  grid->setColumnStretch(kPresetsPerRow, 1);
  column->addLayout(grid);
  // Must come last: it gives the texts and highlights their first state and needs the sliders,
  // labels and cells to exist.
  refresh();
}

// Builds one row and appends its slider and value label to the member lists. The index only names
// the slider; its place in the lists comes from the call order, so the calls must run 0, 1, 2. The
// widgets are created without a parent and get one when their layout is installed in a widget.
QWidget* OgpBrushPickerFlyout::sliderRow(const QString& label, int index, double min, double max,
                                         std::function<void(double)> onValue) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  auto* name = new QLabel(label);
  name->setFixedWidth(52);
  name->setFont(theme::font(12));
  name->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.8);background:transparent;"));
  line->addWidget(name);
  CustomSliderConfig config;
  config.min = min;
  config.max = max;
  config.showValue = false;
  // No default of its own: a double click goes to the minimum.
  config.onChanged = std::move(onValue);
  auto* slider = new CustomSlider(config);
  slider->setObjectName(QStringLiteral("ogpBrushSlider%1").arg(index));
  // The stretch gives the slider whatever the fixed parts leave: 232 - 52 - 8 - 44 = 128 px.
  line->addWidget(slider, 1);
  line->addSpacing(8);
  auto* value = new QLabel;
  value->setFixedWidth(44);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setFont(theme::font(12));
  value->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  line->addWidget(value);
  sliders_ << slider;
  value_labels_ << value;
  return row;
}

// Takes the same index as the slider list; anything other than 0 or 1 gives the opacity. A ratio
// of 0.02 on a preview 1000 px short reads "40 px".
QString OgpBrushPickerFlyout::valueText(int slider) const {
  switch (slider) {
    case 0:
      return QStringLiteral("%1 px").arg(ogpBrushPixelSize(ratio_, settings_.previewShortSide));
    case 1:
      return ogpBrushPercentText(hardness_);
    default:
      return ogpBrushPercentText(opacity_);
  }
}

// Both values are set before the refresh, so no mix of old size and new hardness is ever matched
// against the presets. Opacity stays as it was, and the handlers run even if the preset was
// already active.
void OgpBrushPickerFlyout::applyPreset(const OgpBrushPreset& preset) {
  ratio_ = preset.radiusRatio;
  hardness_ = preset.hardness;
  refresh();
  if (settings_.onRadiusRatio) settings_.onRadiusRatio(ratio_);
  if (settings_.onHardness) settings_.onHardness(hardness_);
}

void OgpBrushPickerFlyout::refresh() {
  const double values[] = {ratio_, hardness_, opacity_};
  for (int i = 0; i < sliders_.size(); ++i) {
    // Starting from the slider's current configuration keeps the range and callback given in
    // sliderRow(); only the value is replaced.
    CustomSliderConfig config = sliders_[i]->config();
    config.value = values[i];
    sliders_[i]->setConfig(config);
    value_labels_[i]->setText(valueText(i));
  }
  // At most one cell lights up, since presets of equal size differ by at least 0.5 in hardness,
  // far beyond the tolerance. Opacity plays no part.
  for (OgpBrushPresetCell* cell : cells_) cell->setSelected(ogpBrushPresetMatches(cell->preset(), ratio_, hardness_));
}

void OgpBrushPickerFlyout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace zv::ogp

#include "moc_ogp_brush_picker_flyout.cpp"
