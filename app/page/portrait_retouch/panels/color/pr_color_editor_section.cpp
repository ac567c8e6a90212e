// The colour editor: a hue wheel picks the centre of a band of hues, two
// sliders size it, three sliders painted in the band's colours shift it.
#include <QBoxLayout>
#include <QLabel>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/color/painters/pr_hue_color.h"
#include "page/portrait_retouch/panels/color/pr_color_editor_wheel.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"

namespace zv {

// The hues are not wrapped here: a centre of 350 asks for 320, 350 and 380, so prHueToColor has to
// cope with values outside 0 to 360.
QList<QColor> prColorEditorHueGradient(double hueCenter) {
  return {prHueToColor(hueCenter - 30), prHueToColor(hueCenter), prHueToColor(hueCenter + 30)};
}

QString prColorEditorReadout(double hueCenter, double hueRange) {
  return QStringLiteral("H: %1°  范围: ±%2°").arg(qRound(hueCenter)).arg(qRound(hueRange));
}

namespace {

// The sliders are refreshed through their bindings in the base class; the wheel and the readout
// are not sliders, so refreshExtras() brings them up to date from the same effective state.
class ColorEditorSection : public PrColorSliderSection {
 public:
  ColorEditorSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    wheel_ = new PrColorEditorWheel(this);
    wheel_->setObjectName(QStringLiteral("prColorEditorWheel"));
    wheel_->setFixedHeight(180);
    column->addWidget(wheel_);
    column->addSpacing(8);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("prColorEditorReadout"));
    readout_->setFont(theme::font(10));
    readout_->setAlignment(Qt::AlignCenter);
    // The name includes the alpha channel, so a translucent text colour keeps its transparency in
    // the style sheet.
    readout_->setStyleSheet(QStringLiteral("color:%1;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
    column->addWidget(readout_);

    column->addSpacing(16);
    // The state holds the range in degrees up to 180, while the slider runs from 0 to 1. Read and
    // write must stay exact inverses: 30 degrees shows as 1/6, which is also the default, and 1/6
    // is written back as 30.
    PrColorSliderSpec range = prFieldSlider(PrDouble::ceHueRange);
    range.read = [](const PrAdjustState& s) { return s.ceHueRange() / 180.0; };
    range.write = [](const PrAdjustState& s, double v) { return s.copyWith(PrAdjustEdit().ceHueRange(v * 180.0)); };
    add(column, buildParameterSlider(QStringLiteral("范围"), nullptr, nullptr, 0, 1.0 / 6.0, true), range, "ceHueRange");
    column->addSpacing(16);
    add(column, buildParameterSlider(QStringLiteral("平滑"), nullptr, nullptr, 0, 0.5, true),
        prFieldSlider(PrDouble::ceSmoothness), "ceSmoothness");
    column->addSpacing(20);
    PrColorSliderSpec hue = prFieldSlider(PrDouble::ceHueShift);
    // Computed from the state on request, not stored, so the track colours follow the centre when
    // the wheel is dragged. The empty list given to the slider is only a starting value.
    hue.gradient = [](const PrAdjustState& s) { return prColorEditorHueGradient(s.ceHueCenter()); };
    add(column, buildGradientBidirectionalSlider(true, {}, QStringLiteral("色相"), nullptr, nullptr, 0, 0.0), hue,
        "ceHueShift");
    column->addSpacing(16);
    PrColorSliderSpec sat = prFieldSlider(PrDouble::ceSatShift);
    // Runs from neutral grey to the full colour of the band's centre, matching less and more
    // saturation.
    sat.gradient = [](const PrAdjustState& s) { return QList<QColor>{QColor(0x808080), prHueToColor(s.ceHueCenter())}; };
    add(column, buildGradientBidirectionalSlider(true, {}, QStringLiteral("饱和度"), nullptr, nullptr, 0, 0.0), sat,
        "ceSatShift");
    column->addSpacing(16);
    PrColorSliderSpec lum = prFieldSlider(PrDouble::ceLumShift);
    lum.gradient = [](const PrAdjustState& s) {
      return QList<QColor>{QColor(Qt::black), prHueToColor(s.ceHueCenter()), QColor(Qt::white)};
    };
    add(column, buildGradientBidirectionalSlider(true, {}, QStringLiteral("明度"), nullptr, nullptr, 0, 0.0), lum,
        "ceLumShift");
    // The first fill has to happen here, after the wheel and the readout exist. A virtual call
    // from the base constructor would not reach this override.
    refreshExtras();
  }

 protected:
  void refreshExtras() override {
    const PrAdjustState& s = edits_.effective();
    wheel_->setBand(s.ceHueCenter(), s.ceHueRange(), s.ceSmoothness());
    readout_->setText(prColorEditorReadout(s.ceHueCenter(), s.ceHueRange()));
    // Disabling takes the callbacks away, which makes the wheel inert; the band and the readout
    // above are still updated.
    if (edits_.disabled()) {
      wheel_->setGestures(nullptr, nullptr);
    } else if (wheel_->isInert()) {
      // Callbacks are installed only on an inert wheel, so a refresh caused by a preview does not
      // replace them in the middle of a drag. They capture the edits, which must therefore outlive
      // the wheel.
      PrColorPanelEdits* edits = &edits_;
      wheel_->setGestures(
          [edits](QPointF pos, double side) {
            // Starts from the effective state at each move, so the new centre is laid over what is
            // already pending and no other field is lost.
            edits->previewSliderChange(edits->effective().copyWith(PrAdjustEdit().ceHueCenter(prColorEditorHueAt(pos, side))));
          },
          [edits] { edits->commitPendingSliderChange(); });
    }
  }

 private:
  // Binds before placing, and takes the spec by value because callers have already adjusted its
  // read, write or gradient functions.
  void add(QBoxLayout* column, CustomSlider* slider, PrColorSliderSpec spec, const char* name) {
    bind(slider, std::move(spec))->setObjectName(QLatin1String(name));
    column->addWidget(slider);
  }

  PrColorEditorWheel* wheel_;
  QLabel* readout_;
};

}  // namespace

PrColorSectionBody* buildPrColorEditorSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new ColorEditorSection(edits, parent);
}

}  // namespace zv
