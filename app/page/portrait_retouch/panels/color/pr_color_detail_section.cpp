// Detail: sharpening, noise reduction and colour noise reduction, each on its
// own card; the finer sliders of a group act only while its main value is
// not 0.
#include <QBoxLayout>

#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"

namespace zv {

namespace {

// The constructor builds all three cards, and the section has no refresh code of its own. Each
// card opens with its main slider, bound without an activity condition; the sliders after it carry
// a condition that reads the main value from the state.
class DetailSection : public PrColorSliderSection {
 public:
  DetailSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    // Each prColorCard call points this at the new card's layout, so the sliders that follow land
    // on the card made last. The order of the statements decides the grouping.
    QBoxLayout* card = nullptr;

    column->addWidget(prColorCard(this, &card));
    add(card, "sharpenAmount", "锐化", PrDouble::sharpenAmount, 0.0, nullptr);
    auto sharpening = [](const PrAdjustState& s) { return prNotZero(s.sharpenAmount()); };
    card->addSpacing(16);
    // Configured by hand because the radius is kept in its own unit, from 0.5 to 3.0, and shown
    // with one decimal, so 1.25 does not appear in full.
    CustomSliderConfig radius;
    radius.label = QStringLiteral("半径");
    radius.min = 0.5;
    radius.max = 3.0;
    radius.formatValue = [](double v) { return QString::number(v, 'f', 1); };
    // Typed text that is not a number gives an empty result instead of 0, which would lie outside
    // the range.
    radius.parseValue = [](const QString& t) -> std::optional<double> {
      bool ok = false;
      const double v = t.toDouble(&ok);
      return ok ? std::optional<double>(v) : std::nullopt;
    };
    radius.defaultValue = 1.0;
    // Only the reading side of the field binding is replaced. A stored 5.0 is shown as 3.0, and
    // the state itself still holds 5.0 as long as the slider is not moved.
    PrColorSliderSpec radiusSpec = prFieldSlider(PrDouble::sharpenRadius);
    // A stored radius outside 0.5..3 is shown clamped and kept until moved.
    radiusSpec.read = [](const PrAdjustState& s) { return std::clamp(s.sharpenRadius(), 0.5, 3.0); };
    radiusSpec.active = sharpening;
    CustomSlider* r = bind(new CustomSlider(radius), radiusSpec);
    r->setObjectName(QStringLiteral("sharpenRadius"));
    card->addWidget(r);
    card->addSpacing(16);
    add(card, "sharpenDetail", "细节", PrDouble::sharpenDetail, 0.25, sharpening);

    column->addSpacing(12);
    column->addWidget(prColorCard(this, &card));
    auto denoising = [](const PrAdjustState& s) { return prNotZero(s.noiseReduction()); };
    add(card, "noiseReduction", "噪点消除", PrDouble::noiseReduction, 0.0, nullptr);
    card->addSpacing(16);
    add(card, "nrDetail", "细节", PrDouble::nrDetail, 0.5, denoising);
    card->addSpacing(16);
    PrColorSliderSpec contrast = prFieldSlider(PrDouble::nrContrast);
    contrast.active = denoising;
    // Contrast can go either way from 0, so it gets the two-sided slider and cannot use add(),
    // which builds one-sided ones.
    CustomSlider* c = bind(buildBidirectionalSlider(true, QStringLiteral("对比度"), nullptr, nullptr, 0, 0.0), contrast);
    c->setObjectName(QStringLiteral("nrContrast"));
    card->addWidget(c);

    column->addSpacing(12);
    column->addWidget(prColorCard(this, &card));
    auto colourDenoising = [](const PrAdjustState& s) { return prNotZero(s.colorNoiseReduction()); };
    add(card, "colorNoiseReduction", "减少杂色", PrDouble::colorNoiseReduction, 0.0, nullptr);
    card->addSpacing(16);
    add(card, "cnrDetail", "细节", PrDouble::cnrDetail, 0.5, colourDenoising);
    card->addSpacing(16);
    add(card, "cnrSmoothness", "平滑度", PrDouble::cnrSmoothness, 0.5, colourDenoising);
  }

 private:
  // Builds, binds, names and places one slider. A null condition becomes an empty function, which
  // marks the main slider of a card. The label is decoded as UTF-8, while the object name has to
  // be plain Latin-1 text.
  void add(QBoxLayout* card, const char* name, const char* label, PrDouble field, double defaultValue,
           std::function<bool(const PrAdjustState&)> active) {
    PrColorSliderSpec spec = prFieldSlider(field);
    spec.active = std::move(active);
    CustomSlider* s = bind(buildParameterSlider(QString::fromUtf8(label), nullptr, nullptr, 0, defaultValue, true), spec);
    s->setObjectName(QLatin1String(name));
    card->addWidget(s);
  }
};

}  // namespace

PrColorSectionBody* buildPrDetailSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new DetailSection(edits, parent);
}

}  // namespace zv
