// HSL: three mode tabs over eight colour sliders; the tab picks which of each
// colour's three fields the sliders show and change.
#include <QAbstractButton>
#include <QBoxLayout>
#include <QPainter>

#include <array>
#include <vector>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"

namespace zv {

namespace {

// One colour's row. Both arrays are indexed by the mode tab, so their order must match the tab
// names: hue, saturation, luminance.
struct HslColour {
  const char* label;
  std::array<PrDouble, 3> fields;  // hue, saturation, luminance
  std::array<std::vector<QRgb>, 3> tracks;  // per mode, left to right
};

// Built on first use and kept for the program's life, so the slider functions can look colours up
// by index at any time. The order here is the order of the sliders and also sets the number in
// their object names.
const std::array<HslColour, 8>& hslColours() {
  static const std::array<HslColour, 8> colours{{
      {"红色", {PrDouble::hslRedHue, PrDouble::hslRedSat, PrDouble::hslRedLum},
       {{{0xCC44AA, 0xFF4444, 0xFF8844}, {0x808080, 0xFF4444}, {0x330000, 0xFF4444, 0xFFBBBB}}}},
      {"橙色", {PrDouble::hslOrangeHue, PrDouble::hslOrangeSat, PrDouble::hslOrangeLum},
       {{{0xFF4444, 0xFF8844, 0xFFDD44}, {0x808080, 0xFF8844}, {0x331100, 0xFF8844, 0xFFDDBB}}}},
      {"黄色", {PrDouble::hslYellowHue, PrDouble::hslYellowSat, PrDouble::hslYellowLum},
       {{{0xFF8844, 0xFFDD44, 0x66CC44}, {0x808080, 0xFFDD44}, {0x332200, 0xFFDD44, 0xFFFFBB}}}},
      {"绿色", {PrDouble::hslGreenHue, PrDouble::hslGreenSat, PrDouble::hslGreenLum},
       {{{0xFFDD44, 0x44CC44, 0x44CCBB}, {0x808080, 0x44CC44}, {0x003300, 0x44CC44, 0xBBFFBB}}}},
      {"浅绿色", {PrDouble::hslAquaHue, PrDouble::hslAquaSat, PrDouble::hslAquaLum},
       {{{0x44CC44, 0x44CCCC, 0x4488FF}, {0x808080, 0x44CCCC}, {0x003333, 0x44CCCC, 0xBBFFFF}}}},
      {"蓝色", {PrDouble::hslBlueHue, PrDouble::hslBlueSat, PrDouble::hslBlueLum},
       {{{0x44CCCC, 0x4488FF, 0x8844FF}, {0x808080, 0x4488FF}, {0x001133, 0x4488FF, 0xBBDDFF}}}},
      {"紫色", {PrDouble::hslPurpleHue, PrDouble::hslPurpleSat, PrDouble::hslPurpleLum},
       {{{0x4488FF, 0x8844FF, 0xCC44AA}, {0x808080, 0x8844FF}, {0x110033, 0x8844FF, 0xDDBBFF}}}},
      {"洋红色", {PrDouble::hslMagentaHue, PrDouble::hslMagentaSat, PrDouble::hslMagentaLum},
       {{{0x8844FF, 0xCC44AA, 0xFF4444}, {0x808080, 0xCC44AA}, {0x330022, 0xCC44AA, 0xFFBBEE}}}},
  }};
  return colours;
}

// Keeps the view's tab usable as an index into the three-element arrays: -1 becomes 0 and 5
// becomes 2.
int clampedTab(int tab) { return std::clamp(tab, 0, 2); }

class HslTab : public QAbstractButton {
 public:
  HslTab(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    // Makes Qt repaint on enter and leave; otherwise the hover state read in paintEvent() would
    // show late.
    setAttribute(Qt::WA_Hover, true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse();
    p.setPen(Qt::NoPen);
    // The checked fill takes precedence over the hover fill.
    p.setBrush(isChecked() ? theme::white(0.12) : (hovered ? theme::white(0.05) : QColor(Qt::transparent)));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    p.setFont(theme::font(12));
    p.setPen(isChecked() ? QColor(Qt::white) : MyColors::secondaryTxt());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// The same eight sliders serve all three modes. Nothing is rebuilt on a tab change: the functions
// in each spec look up hslTab when they are called, so value, written field and track colours
// switch together.
class HslSection : public PrColorSliderSection {
 public:
  HslSection(PrColorPanelEdits& edits, QWidget* parent) : PrColorSliderSection(edits, parent) {
    auto* column = prColorColumn(this);
    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("prHslTabs"));
    auto* row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QString names[] = {QStringLiteral("色相"), QStringLiteral("饱和度"), QStringLiteral("明亮度")};
    for (int i = 0; i < 3; ++i) {
      tabs_[i] = new HslTab(names[i], tabs);
      // The mode is the panel's own: it switches also while disabled.
      QObject::connect(tabs_[i], &QAbstractButton::clicked, tabs_[i], [this, i] {
        edits_.view().hslTab = i;
        edits_.redraw();
      });
      row->addWidget(tabs_[i], 1);
    }
    column->addWidget(tabs);
    column->addSpacing(16);
    // The slider functions capture this pointer and not the section, so the edits object must
    // outlive them.
    PrColorPanelEdits* e = &edits_;
    for (int i = 0; i < 8; ++i) {
      if (i > 0) column->addSpacing(16);
      PrColorSliderSpec spec;
      // For slider 1 on tab 2 this reads hslOrangeLum.
      spec.read = [e, i](const PrAdjustState& s) { return s.doubleAt(hslColours()[i].fields[clampedTab(e->view().hslTab)]); };
      // Must resolve the field exactly as the read function does, or a slider would show one field
      // and change another.
      spec.write = [e, i](const PrAdjustState& s, double v) {
        return s.copyWith(PrAdjustEdit().setDouble(hslColours()[i].fields[clampedTab(e->view().hslTab)], v));
      };
      // The track depends on the mode alone, so the state is ignored. Slider 2 on tab 1 gets the
      // two stops 0x808080 and 0xFFDD44.
      spec.gradient = [e, i](const PrAdjustState&) {
        const int tab = clampedTab(e->view().hslTab);
        QList<QColor> out;
        // QColor ignores the alpha byte of a QRgb and makes the colour opaque, which is why the
        // tables can leave it out.
        for (QRgb c : hslColours()[i].tracks[tab]) out.append(QColor(c));
        return out;
      };
      // The colour list starts out empty because the real track comes from the spec's gradient
      // function.
      CustomSlider* s = bind(
          buildGradientBidirectionalSlider(true, {}, QString::fromUtf8(hslColours()[i].label), nullptr, nullptr, 0, 0.0),
          spec);
      s->setObjectName(QStringLiteral("hsl_%1").arg(i));
      column->addWidget(s);
    }
  }

 protected:
  void refreshExtras() override {
    // Sets the marks from the view alone. A click on the tab already checked makes Qt uncheck it,
    // and this puts the mark back.
    for (int i = 0; i < 3; ++i) tabs_[i]->setChecked(i == clampedTab(edits_.view().hslTab));
  }

 private:
  HslTab* tabs_[3];
};

}  // namespace

PrColorSectionBody* buildPrHslSection(PrColorPanelEdits& edits, QWidget* parent) {
  auto* body = new HslSection(edits, parent);
  // The constructor checks no tab, so the body is refreshed once before it is handed out.
  body->refresh();
  return body;
}

}  // namespace zv
