// The portrait panel and the preset column on the real retouch page, opened
// from the navigation rail over a database of the test's own: a drag renders
// once, the face tabs, and a preset applied from the preview's column.
// Screenshots go to screenshots/portrait_retouch.
#include "data/portrait_retouch/pr_preset_repository.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "page/component/slider/left_right_slider.h"
#include "page/portrait_retouch/panels/portrait/pr_face_tab_bar.h"
#include "page/portrait_retouch/panels/portrait/pr_portrait_panel.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"
#include "page/portrait_retouch/view/preview/pr_preview_preset_panel.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "pr_page_walk.h"
#include "immediate_retouch_preview_engine.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// Fixture that runs the real page on an immediate preview engine. It counts the preview update
// events on the bus, so a test can tell how many renders were asked for apart from how many the
// engine has done.
class PortraitPanelPage : public testing_support::PrPageWalkTest {
 protected:
  void configure(PrBatchHookOptions&, PrScreenServices& services) override {
    services.previewEngine = [this] { return &preview_engine_; };
    services.sessionServices = [this] {
      PrSessionServices s;
      // Image sizes come from the same engine that renders, so the session and the preview work
      // from one source.
      s.imageDimensions = [this](const QString& path) { return preview_engine_.getImageDimensions(path); };
      return s;
    };
    installPrPanelHooks(services);
  }
  void SetUp() override {
    PrPageWalkTest::SetUp();
    // Subscribes only once the base has set up, since bus() is used here. The handler writes to
    // this fixture, so TearDown takes it off the bus before the base tears down.
    previews_ = bus().on(QString::fromLatin1(events::kPrPreviewUpdate), [this](const std::any&) { ++previewUpdates_; });
  }
  void TearDown() override {
    bus().off(QString::fromLatin1(events::kPrPreviewUpdate), previews_);
    PrPageWalkTest::TearDown();
  }

  // A project of three generated portraits, opened from the rail.
  PrProjectDetailPage* openPage() {
    QList<QImage> photos;
    for (int i = 0; i < 3; ++i) {
      QImage image(800, 600, QImage::Format_RGB32);
      // The hue moves by 40 per photo, giving 30, 70 and 110, so the three images differ; the
      // ellipse stands in for a face.
      image.fill(QColor::fromHsv(30 + i * 40, 70, 150));
      QPainter p(&image);
      p.setBrush(QColor(0xE8, 0xC0, 0x9A));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRect(320, 150, 160, 210));
      // Painting ends before the image goes into the list, because QImage copies share their
      // pixels.
      p.end();
      photos << image;
    }
    PrProjectDetailPage* page = openProjectPage(projectWithPhotos(QStringLiteral("写真"), photos, QStringLiteral("IMG")), 900);
    // The page loads asynchronously. Both the session's xmp data and the preview must be there
    // before a test touches them; on a timeout the caller gets nullptr and has to assert on it.
    if (!page || !awaitCondition([&] { return page->session()->xmpLoaded() && page->preview(); }, "page loaded")) {
      return nullptr;
    }
    return page;
  }
  QImage shot(const QString& name) {
    // Queued layout and paint events run first, so the picture shows the state the test has just
    // set.
    testing_support::processPendingEvents();
    return saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/") + name);
  }

  testing_support::ImmediatePreviewEngine preview_engine_;
  EventBus::Handle previews_ = 0;
  int previewUpdates_ = 0;
};

TEST_F(PortraitPanelPage, DragRendersOnceAndFaceTabsSwitch) {
  PrProjectDetailPage* page = openPage();
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  auto* panel = qobject_cast<PrPortraitPanel*>(page->panelWidget(PrPanel::Portrait));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->width(), page->findChild<QWidget*>(QStringLiteral("prRightColumn"))->width());
  shot(QStringLiteral("portrait_panel_01_face_shape"));

  // A real drag over "瘦脸": every step reaches the page, one render at the end.
  CustomSlider* slim = panel->slider(QStringLiteral("face"), QStringLiteral("瘦脸"));
  ASSERT_NE(slim, nullptr);
  panel->scrollArea()->ensureWidgetVisible(slim);
  testing_support::processPendingEvents();
  auto* track = reinterpret_cast<QWidget*>(slim->track());
  const int y = track->height() / 2;
  // Opening the page may already have rendered, so both counters are compared with their values
  // from just before the drag.
  const int rendersBefore = preview_engine_.renders;
  const int updatesBefore = previewUpdates_;
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(8, y));
  for (int x = 30; x <= 130; x += 25) {
    QTest::mouseMove(track, QPoint(x, y));
    // Checks the round trip at each of the five moves (x = 30, 55, 80, 105, 130): the step reached
    // the session, and the slider shows the value the session now holds.
    EXPECT_DOUBLE_EQ(slim->config().value, session->currentState().faceSlimmingDegree());
  }
  EXPECT_EQ(previewUpdates_, updatesBefore);  // nothing rendered mid-drag
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(130, y));
  // The release raises its one update before mouseRelease returns, so this needs no waiting; the
  // render that follows is awaited below.
  EXPECT_EQ(previewUpdates_, updatesBefore + 1);
  EXPECT_GT(session->currentState().faceSlimmingDegree(), 0.3);
  ASSERT_TRUE(awaitCondition([&] { return preview_engine_.renders == rendersBefore + 1; }, "one render"));
  // One of the three photos now counts as edited.
  ASSERT_TRUE(awaitCondition([&] { return page->editedCounter()->text() == QStringLiteral("已初修 1/3"); }, "edited"));
  EXPECT_TRUE(panel->header(QStringLiteral("face"))->hasReset());
  shot(QStringLiteral("portrait_panel_02_after_drag"));

  const QList<QPair<PrFaceAdjustTab, QString>> tabs{{PrFaceAdjustTab::eyebrows, QStringLiteral("03_eyebrows")},
                                                    {PrFaceAdjustTab::eyes, QStringLiteral("04_eyes")},
                                                    {PrFaceAdjustTab::nose, QStringLiteral("05_nose")},
                                                    {PrFaceAdjustTab::mouth, QStringLiteral("06_mouth")}};
  for (const auto& [tab, name] : tabs) {
    click(panel->faceTabBar()->tabAt(tab));
    EXPECT_EQ(panel->faceTab(), tab);
    QTest::qWait(200);  // the tabs' frames fade over 150 ms
    // Scrolls the face header to the top of the view, so the picture shows the rows of the
    // selected tab.
    panel->scrollArea()->verticalScrollBar()->setValue(panel->header(QStringLiteral("face"))->y());
    shot(QStringLiteral("portrait_panel_") + name);
  }

  // Unlinking the eye size pair through its button, then one side alone.
  click(panel->faceTabBar()->tabAt(PrFaceAdjustTab::eyes));
  LeftRightBidirectionalSlider* size = panel->pair(QStringLiteral("face"), QStringLiteral("大小"));
  ASSERT_NE(size, nullptr);
  click(size->linkButton());
  EXPECT_FALSE(session->currentState().eyeSizeLinked());
  // Calling onChanged directly plays one slider step without the mouse. With the pair unlinked,
  // the left side has to stay at 0.0.
  size->rightSlider()->config().onChanged(0.4);
  EXPECT_DOUBLE_EQ(session->currentState().eyeSizeRight(), 0.4);
  EXPECT_DOUBLE_EQ(session->currentState().eyeSizeLeft(), 0.0);

  // The lower sections opened; the tab survives a switch to another panel.
  click(panel->header(QStringLiteral("face")));
  click(panel->header(QStringLiteral("hair")));
  click(panel->header(QStringLiteral("body")));
  shot(QStringLiteral("portrait_panel_07_hair_body"));
  // The panel widget outlives the switch: the same pointer is used afterwards, and both the eyes
  // tab and the closed face section are still remembered.
  session->switchAdjustPanel(PrPanel::Color);
  session->switchAdjustPanel(PrPanel::Portrait);
  EXPECT_EQ(panel->faceTab(), PrFaceAdjustTab::eyes);
  EXPECT_FALSE(panel->expanded().value(QStringLiteral("face")));

  // While an export runs the panel is inert but its sections still open.
  session->setExporting(true);
  EXPECT_TRUE(panel->isDisabled());
  // Face was closed above, and its tab bar exists only while the section is open, so it must be
  // opened before a tab can be clicked. The click on nose is then ignored and eyes stays selected.
  click(panel->header(QStringLiteral("face")));
  click(panel->faceTabBar()->tabAt(PrFaceAdjustTab::nose));
  EXPECT_EQ(panel->faceTab(), PrFaceAdjustTab::eyes);
  EXPECT_FALSE(panel->slider(QStringLiteral("skin"), QStringLiteral("肤色美白"))->isEnabledSlider());
  session->setExporting(false);
  EXPECT_FALSE(panel->isDisabled());
}

TEST_F(PortraitPanelPage, PresetColumnAppliesAPresetAndKeepsTheCrop) {
  PrPresetRepository presets(*db_);
  // Both presets are saved before the page opens. Neither sets a crop, which is what lets the test
  // below see whether applying one disturbs the crop of the photo.
  testing_support::awaitResult(presets.savePreset(QStringLiteral("清透人像"),
                                                  PrAdjustState().copyWith(PrAdjustEdit().retouchDegree(0.6).skinWhiteningDegree(0.3))));
  const qint64 warm = testing_support::awaitResult(presets.savePreset(
      QStringLiteral("暖调肤色"), PrAdjustState().copyWith(PrAdjustEdit().skinTemperature(0.4).exposure(0.2))));
  PrProjectDetailPage* page = openPage();
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  // Gives the photo a crop of its own. If the preset's state replaced the current one as a whole,
  // these two values would fall back to their defaults.
  session->change(session->currentState().copyWith(PrAdjustEdit().cropLeft(0.1).cropRight(0.8)), PrPanel::Crop);
  session->commit(PrPanel::Crop);

  PrPreviewWidget* preview = page->preview();
  click(preview->presetButton());
  PrPreviewPresetPanel* column = preview->presetPanel();
  ASSERT_TRUE(awaitCondition([&] { return column->isVisible() && column->rows().size() == 2; }, "two presets"));
  // The preset saved last is listed first.
  EXPECT_EQ(column->rows().first()->preset().name, QStringLiteral("暖调肤色"));
  shot(QStringLiteral("preset_panel_01_list"));

  click(column->rows().first());
  ASSERT_TRUE(awaitCondition([&] { return session->currentState().skinTemperature() == 0.4; }, "preset applied"));
  EXPECT_DOUBLE_EQ(session->currentState().cropLeft(), 0.1);
  EXPECT_DOUBLE_EQ(session->currentState().cropRight(), 0.8);
  ASSERT_TRUE(awaitCondition([&] { return column->rows().first()->isActive(); }, "applied row marked"));
  // The mark on the row and the id kept by the preview must agree; warm is the id savePreset
  // returned for this row.
  EXPECT_EQ(preview->protocol().appliedPresetId(), std::optional<qint64>(warm));
  auto* panel = qobject_cast<PrPortraitPanel*>(page->panelWidget(PrPanel::Portrait));
  // The preset was applied from the preview's side, yet the portrait panel has to follow: its
  // slider shows 0.4 and the skin header offers a reset.
  EXPECT_DOUBLE_EQ(panel->slider(QStringLiteral("skin"), QStringLiteral("肤色色温"))->config().value, 0.4);
  EXPECT_TRUE(panel->header(QStringLiteral("skin"))->hasReset());
  shot(QStringLiteral("preset_panel_02_applied"));

  // A hand-made change on the panel ends the mark.
  panel->slider(QStringLiteral("skin"), QStringLiteral("肤色美白"))->config().onChanged(0.5);
  // The row stays in the list and only loses its mark, because the state no longer equals what the
  // preset gave.
  ASSERT_TRUE(awaitCondition([&] { return !column->rows().first()->isActive(); }, "mark gone"));

  QTest::mouseClick(column->rows().last(), Qt::RightButton, {}, QPoint(40, 10));
  QMenu* menu = nullptr;
  // The condition looks the menu up on each poll and stores it in menu, so the pointer is valid
  // once the wait succeeds.
  ASSERT_TRUE(awaitCondition(
      [&] { return (menu = preview->findChild<QMenu*>(QStringLiteral("prPresetMenu"))) && menu->isVisible(); },
      "preset menu"));
  // The menu is a window of its own.
  saveScreenshot(menu, QStringLiteral("portrait_retouch/preset_panel_03_menu"));
  menu->close();
}

}  // namespace
}  // namespace zv
