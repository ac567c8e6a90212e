// The colour panel on the real retouch page, from the navigation rail: two
// photos imported, the colour panel chosen in the side toolbar, a contrast
// drag committed once, a drag dropped by a photo switch, every section
// opened. Screenshots of each step go to the build folder.
#include "page/component/slider/custom_slider.h"
#include "page/portrait_retouch/panels/color/pr_color_adjust_view.h"
#include "page/portrait_retouch/panels/color/pr_color_sections.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"
#include "page/portrait_retouch/view/pr_adjust_side_toolbar.h"
#include "pr_page_walk.h"
#include "utils/event_bus.h"

#include <QScrollBar>

#include <cmath>
#include <QToolButton>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

class PrColorPanelWalkthrough : public testing_support::PrPageWalkTest {
 protected:
  void configure(PrBatchHookOptions&, PrScreenServices& services) override { installPrPanelHooks(services); }
  void SetUp() override {
    PrPageWalkTest::SetUp();
    changed_listener_ = bus().on(QString::fromLatin1(events::kPrParamsChangedByUser), [this](const std::any&) { ++userChanges_; });
  }
  void TearDown() override {
    bus().off(QString::fromLatin1(events::kPrParamsChangedByUser), changed_listener_);
    PrPageWalkTest::TearDown();
  }
  static QPoint at(CustomSlider* s, double ratio) {
    return QPoint(qRound(6 + ratio * (s->track()->width() - 12)), 10);
  }

  EventBus::Handle changed_listener_ = 0;
  int userChanges_ = 0;
};

TEST_F(PrColorPanelWalkthrough, ColourPanelFromTheSideToolbar) {
  generatePhotos(2);
  auto* page = openNewProjectPage(QStringLiteral("外景"), 900);
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  ASSERT_TRUE(importChosenFolder(page, openUploadMenu(page), 2));

  // The side toolbar's colour button shows the colour panel.
  click(page->sideToolbar()->button(PrPanel::Color));
  auto* panel = qobject_cast<PrColorAdjustView*>(page->panelWidget(PrPanel::Color));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return panel->isVisible(); }, "colour panel shown"));
  EXPECT_EQ(panel->width(), 280);
  EXPECT_TRUE(panel->body("whiteBalance") && panel->body("tone"));
  EXPECT_EQ(panel->body("curve"), nullptr);  // closed sections are not built
  // No strip before the first histogram; one from the first that carries one.
  ASSERT_NE(panel->histogramStrip(), nullptr);
  EXPECT_FALSE(panel->histogramStrip()->isVisible());
  PrHistogramData histogram;
  for (int i = 0; i < 256; ++i) {
    histogram.red[i] = 400 + 300 * std::sin(i / 30.0);
    histogram.green[i] = 300 + i * 2;
    histogram.blue[i] = 700 - i * 2;
  }
  bus().emitEvent(QString::fromLatin1(events::kPrHistogramUpdate), prEventPayload(histogram));
  EXPECT_TRUE(panel->histogramStrip()->isVisible());
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/color_01_panel"));

  // A contrast drag: the panel follows at once, the page hears one change.
  auto* contrast = panel->body("tone")->findChild<CustomSlider*>(QStringLiteral("contrast"));
  ASSERT_NE(contrast, nullptr);
  const int before = userChanges_;
  QTest::mousePress(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.5));
  QTest::mouseMove(contrast->track(), at(contrast, 0.65));
  QTest::mouseMove(contrast->track(), at(contrast, 0.8));
  EXPECT_EQ(contrast->valueText(), QStringLiteral("60"));
  EXPECT_EQ(session->currentState().contrast(), 0.0);
  EXPECT_EQ(userChanges_, before);
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/color_02_contrast_drag"));
  QTest::mouseRelease(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.8));
  EXPECT_EQ(userChanges_, before + 1);
  EXPECT_NEAR(session->currentState().contrast(), 0.6, 0.01);
  EXPECT_TRUE(panel->header("tone")->hasReset());

  // Another photo during a drag drops the dragged value.
  const int first = session->currentIndex();
  QTest::mousePress(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.8));
  QTest::mouseMove(contrast->track(), at(contrast, 0.2));
  ASSERT_TRUE(panel->hasPendingState());
  session->makeCurrent(1 - first);
  ASSERT_TRUE(awaitCondition([&] { return session->currentIndex() == 1 - first && session->xmpLoaded(); }, "switched"));
  ASSERT_TRUE(awaitCondition([&] { return !panel->hasPendingState(); }, "pending value dropped"));
  EXPECT_EQ(contrast->valueText(), QStringLiteral("0"));
  const int afterSwitch = userChanges_;
  QTest::mouseRelease(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.2));
  EXPECT_EQ(userChanges_, afterSwitch);
  EXPECT_EQ(session->currentState().contrast(), 0.0);

  // Every section opened in turn.
  int step = 3;
  for (const PrColorSectionSpec& s : prColorSections()) {
    PrSectionHeader* header = panel->header(s.key);
    ASSERT_NE(header, nullptr);
    if (!panel->view().expanded.value(s.key)) click(header);
    EXPECT_TRUE(panel->view().expanded.value(s.key));
    QCoreApplication::processEvents();
    QWidget* column = panel->scrollArea()->widget();
    panel->scrollArea()->verticalScrollBar()->setValue(panel->header(s.key)->mapTo(column, QPoint()).y());
    saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/color_%1_%2").arg(step++, 2, 10, QLatin1Char('0')).arg(s.key),
                   QRect(panel->mapTo(app_.get(), QPoint()), panel->size()));
  }
  // A busy page disables the panel: sections still toggle, sliders are inert.
  session->setExporting(true);
  ASSERT_TRUE(awaitCondition([&] { return panel->disabled(); }, "panel disabled while exporting"));
  EXPECT_FALSE(contrast->isEnabledSlider());
  click(panel->header("calibration"));
  EXPECT_FALSE(panel->view().expanded.value("calibration"));
  session->setExporting(false);
}

}  // namespace
}  // namespace zv
