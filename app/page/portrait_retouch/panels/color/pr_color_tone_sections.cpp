// White balance and tone.
#include <QBoxLayout>

#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"

namespace zv {

namespace {

// Two sliders over the global temperature and tint fields, centred on grey, the neutral middle of
// both tracks.
class WhiteBalanceSection : public PrColorSliderSection {
 public:
  WhiteBalanceSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    // The builder gets null callbacks because bind() installs the real ones. bind() also reparents
    // the slider to this section before the column takes it.
    auto add = [&](const char* name, const QString& label, QList<QColor> colours, PrDouble field) {
      CustomSlider* s = bind(buildGradientBidirectionalSlider(true, colours, label, nullptr, nullptr, 0), prFieldSlider(field));
      // Object names are the handle for finding a slider from outside, as the walkthrough test
      // does with "contrast"; renaming one breaks such lookups.
      s->setObjectName(QLatin1String(name));
      column->addWidget(s);
    };
    add("globalTemperature", QStringLiteral("色温"), {QColor(0x2C2C88), QColor(0x808080), QColor(0xB7B760)},
        PrDouble::globalTemperature);
    column->addSpacing(16);
    add("globalTint", QStringLiteral("色调"), {QColor(0x4B853D), QColor(0x808080), QColor(0x723778)},
        PrDouble::globalTint);
  }
};

// Exposure is set up by hand because it has its own range and shows two decimals; the remaining
// sliders share one builder and differ in name, label and field alone.
class ToneSection : public PrColorSliderSection {
 public:
  ToneSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    // A stored exposure outside -5..5 is shown clamped and kept until moved.
    CustomSliderConfig exposure;
    exposure.label = QStringLiteral("曝光");
    exposure.min = -5;
    exposure.max = 5;
    exposure.bidirectional = true;
    exposure.formatValue = [](double v) { return QString::number(v, 'f', 2); };
    exposure.defaultValue = 0.0;
    PrColorSliderSpec spec = prFieldSlider(PrDouble::exposure);
    // Replaces the read half only; the write half still comes from prFieldSlider. A stored 7.5 is
    // shown as 5.00, while the state keeps 7.5 until a drag writes a new value.
    spec.read = [](const PrAdjustState& s) { return std::clamp(s.exposure(), -5.0, 5.0); };
    CustomSlider* first = bind(new CustomSlider(exposure), spec);
    first->setObjectName(QStringLiteral("exposure"));
    column->addWidget(first);
    // Row order is display order. In the walkthrough test, dragging contrast to 0.8 of its track
    // shows 60 and stores about 0.6, so the displayed number is a hundred times the field.
    const struct {
      const char* name;
      const char* label;
      PrDouble field;
    } rows[] = {
        {"contrast", "对比度", PrDouble::contrast},       {"colorBrightness", "亮度", PrDouble::colorBrightness},
        {"highlights", "高光", PrDouble::highlights},     {"shadows", "阴影", PrDouble::shadows},
        {"whites", "白色", PrDouble::whites},             {"blacks", "黑色", PrDouble::blacks},
        {"clarity", "清晰度", PrDouble::clarity},         {"dehaze", "祛雾", PrDouble::dehaze},
        {"vibrance", "鲜艳度", PrDouble::vibrance},       {"colorSaturation", "饱和度", PrDouble::colorSaturation},
    };
    for (const auto& r : rows) {
      // The gap goes before each row because exposure already sits above the first; the column
      // therefore ends without a trailing gap.
      column->addSpacing(16);
      // The labels are narrow literals with non-Latin text and need UTF-8 decoding; the names are
      // plain ASCII.
      CustomSlider* s =
          bind(buildBidirectionalSlider(true, QString::fromUtf8(r.label), nullptr, nullptr, 0), prFieldSlider(r.field));
      s->setObjectName(QLatin1String(r.name));
      column->addWidget(s);
    }
  }
};

}  // namespace

PrColorSectionBody* buildPrWhiteBalanceSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new WhiteBalanceSection(edits, parent);
}

PrColorSectionBody* buildPrToneSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new ToneSection(edits, parent);
}

}  // namespace zv
