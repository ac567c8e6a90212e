/*
 * Builds one slider for each expression definition plus one for the face sharpness, and files them
 * all by key in a single hash. Values come in through the constructor or setValues(), and
 * refresh() pushes them into the sliders. A moved slider calls the owner's handler, which is
 * expected to store the value and hand it back through setValues(). Locking takes the same path:
 * setLocked() flips a flag and refresh() swaps the callbacks in each slider's config.
 */
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/slider/slider_builders.h"
#include "page/optimal_group_photo/flyout/ogp_expression_slider_defs.h"
#include "page/optimal_group_photo/flyout/ogp_slider_lock_reason.h"
#include "page/optimal_group_photo/flyout/ogp_slider_value_fields.h"

namespace zv::ogp {

namespace {

// Where a reset takes the sharpness slider. The position shown at the start comes from the
// faceSharpness argument instead.
constexpr double kOgpEditorSharpnessReset = 0.2;

// The row is returned without a parent, so the caller has to put it in a layout, which then takes
// it over.
QWidget* ogpSliderGroupTitle(const QString& title) {
  auto* row = new QWidget;
  row->setFixedHeight(15);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* bar = new QWidget(row);
  bar->setFixedSize(3, 12);
  bar->setAttribute(Qt::WA_StyledBackground);
  // HexArgb keeps the 0.85 opacity in the colour text; the default name() format would drop the
  // alpha.
  bar->setStyleSheet(QStringLiteral("background:%1;").arg(theme::withOpacity(theme::kAccentGreen, 0.85).name(QColor::HexArgb)));
  auto* label = new QLabel(title, row);
  label->setFont(theme::font(13, 700));
  label->setStyleSheet(QStringLiteral("color:white;"));
  layout->addWidget(bar);
  layout->addWidget(label);
  layout->addStretch(1);
  return row;
}

}  // namespace

OgpExpressionEditSliders::OgpExpressionEditSliders(const OgpExpressionControls& controls, double faceSharpness,
                                                   OgpExpressionEditHandlers handlers, QWidget* parent)
    : QWidget(parent), controls_(controls), sharpness_(faceSharpness), handlers_(std::move(handlers)) {
  setFixedWidth(kWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  reason_ = ogpSliderLockReasonLabel(this);
  reason_->setObjectName(QStringLiteral("ogpExpressionLockReason"));
  reason_->setContentsMargins(10, 0, 12, 8);
  reason_->hide();
  outer->addWidget(reason_);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ogpExpressionSlidersScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar always on, the viewport width doesn't depend on the content height: 184 - 6
  // leaves 178, and the column margins of 10 and 12 leave 156 for a slider.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setStyleSheet(QStringLiteral(
      "QScrollArea{background:transparent;}"
      "QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,60);border-radius:3px;min-height:18px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
  outer->addWidget(scroll_);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(10, 0, 12, 12);
  column->setSpacing(0);

  const QList<OgpExpressionSliderGroup> groups = ogpExpressionSliderGroups();
  for (int g = 0; g < groups.size(); ++g) {
    const OgpExpressionSliderGroup& group = groups[g];
    // The gap depends on the group before: 18 after the untitled one, 10 after a titled one. It
    // adds to the 8 that follows every slider, so the real distances are 26 and 18.
    if (g > 0) column->addSpacing(groups[g - 1].title.isEmpty() ? 18 : 10);
    if (!group.title.isEmpty()) {
      column->addWidget(ogpSliderGroupTitle(group.title));
      column->addSpacing(12);
    }
    for (const OgpExpressionSliderDef& def : group.sliders) {
      CustomSliderConfig config;
      config.label = def.label;
      config.help = sliderHelpIcon(def.help);
      config.min = def.min;
      config.max = def.max;
      // A range that starts below zero is two-sided: -20..20 is, while 0..25 and 1.5..2.8 are not.
      config.bidirectional = def.min < 0;
      config.defaultValue = def.defaultValue;
      ogpUseExpressionField(config, def);
      // Copied because the lambda outlives the local groups list that def belongs to.
      const QString key = def.key;
      config.onChanged = [this, key](double v) {
        // The owner receives a whole set of controls with this one key written, not just the
        // single number.
        if (handlers_.onControls) handlers_.onControls(writeExpressionControlValue(controls_, key, v));
      };
      // refresh() empties onChanged in the slider's own config while locked, so this copy is what
      // unlocking restores it from.
      on_changed_.insert(key, config.onChanged);
      config.onChangeEnd = [this] {
        if (handlers_.onChangeEnd) handlers_.onChangeEnd();
      };
      auto* slider = new CustomSlider(config, content);
      slider->setObjectName(QStringLiteral("ogpExprSlider_") + key);
      sliders_.insert(key, slider);
      column->addWidget(slider);
      column->addSpacing(8);
    }
    // Sharpness is not among the expression definitions, so it is added by hand below the crop
    // factor, the only slider of the first group.
    if (g == 0) {
      CustomSliderConfig config;
      config.label = QStringLiteral("人脸清晰度");
      config.help = sliderHelpIcon(QStringLiteral(
          "控制编辑后人脸的锐化强度。\n\n数值为 0 时不做额外锐化；\n适当提高可让五官更清晰，过高可能在脸缘出现晕圈。"));
      config.min = 0;
      config.max = 1;
      config.defaultValue = kOgpEditorSharpnessReset;
      ogpUsePercentField(config);
      config.onChanged = [this](double v) {
        if (handlers_.onSharpness) handlers_.onSharpness(std::clamp(v, 0.0, 1.0));
      };
      on_changed_.insert(QLatin1String(kSharpnessKey), config.onChanged);
      config.onChangeEnd = [this] {
        if (handlers_.onChangeEnd) handlers_.onChangeEnd();
      };
      auto* slider = new CustomSlider(config, content);
      slider->setObjectName(QStringLiteral("ogpExprSlider_") + QLatin1String(kSharpnessKey));
      sliders_.insert(QLatin1String(kSharpnessKey), slider);
      column->addWidget(slider);
      column->addSpacing(8);
    }
  }
  column->addStretch(1);
  // The layout must already be on the content here. setWidget() also turns on the content's
  // background fill, so switching that off has to come afterwards.
  scroll_->setWidget(content);
  // The flyout's dark ground shows through.
  content->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  // The configs above carry no current value; this first pass fills it in.
  refresh();
}

void OgpExpressionEditSliders::setValues(const OgpExpressionControls& controls, double faceSharpness) {
  controls_ = controls;
  sharpness_ = faceSharpness;
  refresh();
}

// The text and its visibility are set before the early return, so a new reason shows even when the
// lock state stays the same. locked_ has to change before refresh(), which reads it.
void OgpExpressionEditSliders::setLocked(bool locked, const QString& reason) {
  reason_->setText(reason);
  reason_->setVisible(locked);
  if (locked == locked_) return;
  locked_ = locked;
  refresh();
}

// Takes each slider's present config, replaces the value and the two callbacks that depend on the
// lock, and sets it again. Label, range, field and onChangeEnd stay as they were built.
void OgpExpressionEditSliders::refresh() {
  for (auto it = sliders_.begin(); it != sliders_.end(); ++it) {
    CustomSliderConfig config = it.value()->config();
    config.value = it.key() == QLatin1String(kSharpnessKey) ? sharpness_ : readExpressionControlValue(controls_, it.key());
    // An empty change handler is what puts a slider in its disabled state; taps then go to
    // onLockedTap.
    config.onChanged = locked_ ? std::function<void(double)>() : on_changed_.value(it.key());
    config.onDisabledTap = locked_ ? handlers_.onLockedTap : std::function<void()>();
    it.value()->setConfig(config);
  }
}

}  // namespace zv::ogp

#include "moc_ogp_expression_edit_sliders.cpp"
