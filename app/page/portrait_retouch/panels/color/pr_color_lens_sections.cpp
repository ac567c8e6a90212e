// Grain, lens correction and camera calibration: plain slider groups, plus
// the crop lock switch of the lens section, which commits at once.
#include <QBoxLayout>
#include <QLabel>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"

namespace zv {

namespace {

// A single slider tied to one state field; prFieldSlider() supplies the spec for that field.
class GrainSection : public PrColorSliderSection {
 public:
  GrainSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    CustomSlider* s =
        bind(buildParameterSlider(QStringLiteral("颗粒效果"), nullptr, nullptr, 0, 0.0, true), prFieldSlider(PrDouble::grainAmount));
    s->setObjectName(QStringLiteral("grainAmount"));
    column->addWidget(s);
  }
};

// Three cards: distortion with the crop lock, defringing, and the vignette. The sliders are
// registered through bind(), whereas the crop lock is no slider and is kept up to date by
// refreshExtras().
class LensSection : public PrColorSliderSection {
 public:
  LensSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    // Each prColorCard() call points this at the new card's layout, so whatever is added next
    // lands in the most recent card. Moving a line across such a call moves its control to another
    // card.
    QBoxLayout* group = nullptr;

    column->addWidget(prColorCard(this, &group));
    group->addWidget(named(bind(buildBidirectionalSlider(true, QStringLiteral("畸变矫正"), nullptr, nullptr, 0, 0.0),
                                prFieldSlider(PrDouble::lensDistortion)),
                           "lensDistortion"));
    group->addSpacing(15);
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("锁定剪裁"), this);
    caption->setFont(theme::font(12));
    caption->setStyleSheet(QStringLiteral("color:%1;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
    switchRow->addWidget(caption);
    switchRow->addStretch(1);
    crop_lock_ = new SettingsDialogSwitch(this);
    crop_lock_->setObjectName(QStringLiteral("lensConstrainCrop"));
    crop_lock_->setFixedSize(32, 16);  // 80 % of the switch's size
    // Listens to clicked and not toggled: setChecked() in refreshExtras() does not emit clicked,
    // so showing the state cannot apply an edit of its own. The switch is also the context object,
    // so the connection ends with it.
    QObject::connect(crop_lock_, &QAbstractButton::clicked, crop_lock_, [this](bool on) {
      PrColorPanelEdits* edits = &edits_;
      edits->applyImmediateChange(edits->effective().copyWith(PrAdjustEdit().lensConstrainCrop(on)));
    });
    switchRow->addWidget(crop_lock_);
    group->addLayout(switchRow);

    column->addSpacing(20);
    column->addWidget(prColorCard(this, &group));
    group->addWidget(prColorCaption(QStringLiteral("去边"), this));
    group->addSpacing(12);
    group->addWidget(named(bind(buildParameterSlider(QStringLiteral("紫色边缘"), nullptr, nullptr, 0, 0.0, true),
                                prFieldSlider(PrDouble::lensDefringePurple)),
                           "lensDefringePurple"));
    group->addSpacing(12);
    group->addWidget(named(bind(buildParameterSlider(QStringLiteral("绿色边缘"), nullptr, nullptr, 0, 0.0, true),
                                prFieldSlider(PrDouble::lensDefringeGreen)),
                           "lensDefringeGreen"));

    column->addSpacing(20);
    column->addWidget(prColorCard(this, &group));
    group->addWidget(named(bind(buildBidirectionalSlider(true, QStringLiteral("暗角调节"), nullptr, nullptr, 0, 0.0),
                                prFieldSlider(PrDouble::lensVignette)),
                           "lensVignette"));
    group->addSpacing(16);
    // Starts as an ordinary field slider and then gets a condition on a different field: with a
    // vignette of 0 the midpoint is inactive, with 0.2 it is active. The condition must be set
    // before the spec goes to bind().
    PrColorSliderSpec midpoint = prFieldSlider(PrDouble::lensVignetteMidpoint);
    // Usable as soon as the vignette leaves 0, already during its drag.
    midpoint.active = [](const PrAdjustState& s) { return prNotZero(s.lensVignette()); };
    group->addWidget(
        named(bind(buildParameterSlider(QStringLiteral("中点调节"), nullptr, nullptr, 0, 0.5, true), midpoint),
              "lensVignetteMidpoint"));
    // Sets the switch's first state. It needs crop_lock_ to exist, and a virtual call made from
    // the base constructor would not have reached this override.
    refreshExtras();
  }

 protected:
  // Reads the effective state, so the switch shows previewed values as well as committed ones, and
  // it is locked while the panel is disabled.
  void refreshExtras() override {
    crop_lock_->setChecked(edits_.effective().lensConstrainCrop());
    crop_lock_->setEnabled(!edits_.disabled());
  }

 private:
  // Returns the slider it was given so that building, binding, naming and adding can be nested in
  // one expression. The name must be Latin-1.
  static CustomSlider* named(CustomSlider* s, const char* name) {
    s->setObjectName(QLatin1String(name));
    return s;
  }
  SettingsDialogSwitch* crop_lock_;
};

// One shadow tint slider, followed by a hue and a saturation slider for each of the three
// primaries.
class CalibrationSection : public PrColorSliderSection {
 public:
  CalibrationSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    // Captures locals by reference, which holds because it is called only while the constructor
    // runs.
    auto add = [&](const char* name, const QString& label, QList<QColor> colours, PrDouble field) {
      // The track colours are passed in directly because they never change, unlike the HSL tracks,
      // which follow the mode tab.
      CustomSlider* s = bind(buildGradientBidirectionalSlider(true, colours, label, nullptr, nullptr, 0, 0.0),
                             prFieldSlider(field));
      s->setObjectName(QLatin1String(name));
      column->addWidget(s);
    };
    // Adds the caption and both sliders of one primary. The leading space separates it from the
    // group before, so the tint slider has to be added first.
    auto primary = [&](const QString& caption, const char* hueName, PrDouble hue, QList<QColor> hueColours,
                       const char* satName, PrDouble sat, QColor satColour) {
      column->addSpacing(20);
      column->addWidget(prColorCaption(caption, this), 0, Qt::AlignLeft);
      column->addSpacing(20);
      // The list is this lambda's own copy and is not used again, so it can be moved on.
      add(hueName, QStringLiteral("色相"), std::move(hueColours), hue);
      column->addSpacing(12);
      // The saturation track runs from grey to the primary's colour.
      add(satName, QStringLiteral("饱和度"), {QColor(0x808080), satColour}, sat);
    };
    // Grey sits in the middle of the track, between the green and purple tints at its ends.
    add("calibShadowTint", QStringLiteral("阴影色调"), {QColor(0x4B853D), QColor(0x808080), QColor(0x723778)},
        PrDouble::calibShadowTint);
    // The middle stop of the hue track is also the end colour of the saturation track, here
    // 0xFF4444. The green and blue calls keep the same pairing, so change both places together.
    primary(QStringLiteral("红原色"), "calibRedHue", PrDouble::calibRedHue,
            {QColor(0xCC44AA), QColor(0xFF4444), QColor(0xFF8844)}, "calibRedSat", PrDouble::calibRedSat,
            QColor(0xFF4444));
    primary(QStringLiteral("绿原色"), "calibGreenHue", PrDouble::calibGreenHue,
            {QColor(0xFFDD44), QColor(0x44CC44), QColor(0x44CCCC)}, "calibGreenSat", PrDouble::calibGreenSat,
            QColor(0x44CC44));
    primary(QStringLiteral("蓝原色"), "calibBlueHue", PrDouble::calibBlueHue,
            {QColor(0x44CCCC), QColor(0x4488FF), QColor(0x8844FF)}, "calibBlueSat", PrDouble::calibBlueSat,
            QColor(0x4488FF));
  }
};

}  // namespace

PrColorSectionBody* buildPrGrainSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new GrainSection(edits, parent);
}

PrColorSectionBody* buildPrLensSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new LensSection(edits, parent);
}

PrColorSectionBody* buildPrCalibrationSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new CalibrationSection(edits, parent);
}

}  // namespace zv
