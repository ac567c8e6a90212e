// The group-photo page's own share of the retouch tools and the one-click
// photo: the tool strip at the right of the work row, "一键合成最佳" in the
// title bar, and what each does before the photos are grouped by face.
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "engine_call_waits.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_overlay.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/native/engine_lib.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/tools/ogp_retouch_tool_panel.h"
#include "utils/app_paths.h"
#include "widget_probe.h"

#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zv::ogp {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;

// Each test gets a fresh window, a temporary photo folder and the fixture's database. openProject
// writes the photos and rows, opens the real page in the window and returns it once its controller
// has loaded them, or null if that takes too long.
class OgpPageToolsTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    ASSERT_TRUE(photos_.isValid());
    AppPaths::ensureOgpProjectsRootExists();
    window_ = std::make_unique<QWidget>();
    window_->resize(1300, 820);
    window_->show();
    // The tests check isVisible(), send mouse clicks and grab pixels, so the window has to be on
    // screen before a page is opened in it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Only the database is filled in; the other services keep their defaults.
    services_.database = &db();
  }
  void TearDown() override {
    // Order matters here: routes are popped first, then the window goes, and pending events run
    // after each step. Deleting a page leaves its controller waiting for its last futures, and
    // that work should end before the base class tears the database down.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
    window_.reset();
    testing_support::processPendingEvents();
    OgpDbFixture::TearDown();
  }
  // A project of [photos] camera-size frames, grouped by face or not; each
  // frame is [frame], with its size stored, when one is given.
  OgpProjectDetailPage* openProject(int photos, bool clustered, const QImage& frame = {}) {
    OgpProjectRepository projects(db());
    const qint64 id = testing_support::awaitResult(projects.createProject(QStringLiteral("婚礼合照"), true));
    // The grouped state is written straight into the row, so no face search has to run. The
    // project is read back afterwards so that the page is opened with the new flag.
    exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = ? WHERE id = ?"), {clustered ? 1 : 0, id});
    const OgpProject project = *testing_support::awaitResult(projects.getProject(id));
    for (int i = 0; i < photos; ++i) {
      QImage image = frame;
      if (image.isNull()) {
        image = QImage(3000, 2000, QImage::Format_RGB32);
        // Each photo gets its own red value, 50, 90, 130 and so on, so the files differ from one
        // another.
        image.fill(QColor(50 + 40 * i, 70, 100));
      }
      const QString path = photos_.filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1));
      EXPECT_TRUE(image.save(path, "JPEG", 90));
      const qint64 imageId = addImage(id, path, i + 1);
      // Stored sides, so the preview has its size from the start.
      if (!frame.isNull())
        exec(QStringLiteral("UPDATE ogp_images SET width = ?, height = ? WHERE id = ?"), {image.width(), image.height(), imageId});
    }
    openOgpProjectDetailPage(window_.get(), project, services_);
    auto* page = awaitChild<OgpProjectDetailPage>(window_.get());
    // Waiting for the count as well as for the end of loading avoids returning a page whose list
    // is still short. With photos = 0 an empty list satisfies it.
    if (page && !awaitCondition([&] { return !page->controller()->isLoading() && page->controller()->images().size() == photos; },
                                "photos loaded"))
      return nullptr;
    return page;
  }
  QStringList infoTexts() const { return testing_support::shownInfoBarTexts(window_.get(), InfoBarSeverity::information); }

  QTemporaryDir photos_;
  std::unique_ptr<QWidget> window_;
  OgpScreenServices services_;
};

// Follows a click on the tool strip to the controller and back to the button's own current state,
// then opens the one-click dialog from the title bar, which gives no preset base photo.
TEST_F(OgpPageToolsTest, TheToolStripSetsTheControllersToolAndTheTitleBarOpensTheOneClickDialog) {
  OgpProjectDetailPage* page = openProject(3, true);
  ASSERT_NE(page, nullptr);
  OgpRetouchToolPanel* panel = page->toolPanel();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->visibleButtons().size(), 4);  // cloud AI editing is off here
  // The strip ends flush with the page's right edge.
  EXPECT_EQ(panel->x() + panel->width(), page->width());
  // Index 2 among the visible buttons is the eraser, as the next check confirms.
  QTest::mouseClick(panel->visibleButtons()[2], Qt::LeftButton);
  EXPECT_EQ(page->controller()->retouchTool(), OgpRetouchTool::eraser);
  EXPECT_TRUE(panel->visibleButtons()[2]->isCurrent());
  EXPECT_FALSE(panel->visibleButtons()[0]->isCurrent());
  ASSERT_TRUE(page->autoBestButton()->isEnabled());
  EXPECT_EQ(page->autoBestButton()->text(), QStringLiteral("一键合成最佳"));
  testing_support::saveScreenshot(window_.get(), QStringLiteral("ogp_tools/page_with_tools"));
  page->autoBestButton()->click();
  auto* dialog = awaitChild<OgpAutoBestDialog>(window_.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->state().images.size(), 3);
  EXPECT_FALSE(dialog->state().presetGiven);
  EXPECT_EQ(dialog->state().currentImageId, page->controller()->selectedImage()->id);
  testing_support::saveScreenshot(window_.get(), QStringLiteral("ogp_auto_best/from_page"));
}

// Opened from a thumbnail, the dialog takes that photo as a preset base, and its box for automatic
// selection is absent.
TEST_F(OgpPageToolsTest, AThumbnailsMenuOpensTheOneClickDialogWithItsPhotoAsBase) {
  OgpProjectDetailPage* page = openProject(3, true);
  ASSERT_NE(page, nullptr);
  // Loaded images do not yet mean built tiles, so the strip is waited for separately before
  // tile(1) is used.
  ASSERT_TRUE(awaitCondition([page] { return page->strip()->tileCount() == 3; }, "tiles"));
  OgpThumbTile* tile = page->strip()->tile(1);
  QTest::mouseClick(tile, Qt::RightButton, Qt::NoModifier, tile->rect().center());
  auto* menu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(menu, nullptr);
  // The entry is found by its text, so the test does not depend on its place in the menu.
  QAction* bestGroup = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("一键合成最佳")) bestGroup = a;
  ASSERT_NE(bestGroup, nullptr);
  bestGroup->trigger();
  auto* dialog = awaitChild<OgpAutoBestDialog>(window_.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->state().presetGiven);
  // Tile 1 and images()[1] are the same photo, since the strip is filled in the controller's
  // order.
  EXPECT_EQ(dialog->state().manualBaseId, page->controller()->images()[1].id);
  EXPECT_EQ(dialog->autoSelectBox(), nullptr);
}

// The project is opened ungrouped, so the click has to end in the notice and not in a dialog.
TEST_F(OgpPageToolsTest, BeforeGroupingByFaceTheOneClickButtonOnlySaysToWait) {
  OgpProjectDetailPage* page = openProject(2, false);
  ASSERT_NE(page, nullptr);
  page->autoBestButton()->click();
  // The expected text is the bar's title followed directly by its content, which is why it starts
  // with the title word.
  ASSERT_TRUE(awaitCondition([this] { return infoTexts().contains(QStringLiteral("提示正在按人脸整理照片，请稍后再试")); },
                             "waiting notice"));
  // Gives a dialog that was opened late the chance to appear before its absence is checked.
  testing_support::processPendingEvents();
  EXPECT_EQ(window_->findChild<OgpAutoBestDialog*>(), nullptr);
}

// The project counts as grouped here, so the disabled buttons and the hidden strip come from the
// empty photo list alone.
TEST_F(OgpPageToolsTest, AProjectWithoutPhotosOffersNeitherTheButtonNorTheToolStrip) {
  OgpProjectDetailPage* page = openProject(0, true);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->autoBestButton()->isEnabled());
  EXPECT_FALSE(page->exportButton()->isEnabled());
  EXPECT_FALSE(page->toolPanel()->isVisible());
}

// Red on the left, blue on the right: a clone stroke from left to right shows.
QImage pageToolsTwoTonePhoto() {
  QImage image(3000, 2000, QImage::Format_RGB32);
  image.fill(QColor(40, 40, 220));
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // image is returned.
  QPainter(&image).fillRect(0, 0, 1500, 2000, QColor(220, 40, 40));
  return image;
}

// Commits one clone stroke, then switches between the face and AI tools and samples the screen to
// check that the stroke stays visible while the photo beside it keeps its colour.
TEST_F(OgpPageToolsTest, CommittedStrokesStayInViewUnderTheFaceAndTheAiTools) {
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  AiInpaintRemoteConfig::instance().apply({{QString::fromLatin1(AiInpaintRemoteConfig::kEnableKey), QStringLiteral("1")}});
  // Switches the AI tool off again however the test ends; the singleton would otherwise carry it
  // into tests that count four tool buttons.
  const auto aiOff = qScopeGuard([] { AiInpaintRemoteConfig::instance().apply({}); });
  OgpProjectDetailPage* page = openProject(1, true, pageToolsTwoTonePhoto());
  ASSERT_NE(page, nullptr);
  OgpProjectDetailController* c = page->controller();
  // The photo decoded and laid out at the size it is shown at.
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The page makes its pane only once the faces of the photo have arrived, so it can still
        // be null in the first rounds.
        if (!page->pane()) return false;
        const OgpImageFaceOverlay* o = page->pane()->overlay();
        return o->photoLayerReady() && o->viewportTransform() && o->viewportTransform()->contentSize == o->previewContentSize();
      },
      "the preview"));
  OgpImageFaceOverlay* overlay = page->pane()->overlay();
  // In preview content pixels, whatever size the preview has.
  const QSizeF size = overlay->previewContentSize();
  // Turns fractions of the photo into content pixels: with a 1500 by 1000 preview, at(0.65, 0.5)
  // is (975, 500).
  const auto at = [size](double x, double y) { return QPointF(x * size.width(), y * size.height()); };
  // One clone stroke copies the red half into the blue one.
  OgpCloneStampStroke stroke;
  // The points are a flat list of x, y pairs. The stroke runs from 65% to 80% of the width, and
  // its source begins at 15%, half a width to the left. The sample at 72% therefore shows what
  // lies at 22%, well inside the red half.
  stroke.points = {float(at(0.65, 0.5).x()), float(at(0.65, 0.5).y()), float(at(0.8, 0.5).x()), float(at(0.8, 0.5).y())};
  stroke.brushRadius = 0.03 * size.width();
  stroke.hardness = 1;
  stroke.sourceX = at(0.15, 0.5).x();
  stroke.sourceY = at(0.15, 0.5).y();
  ASSERT_TRUE(testing_support::awaitFuture(c->commitCloneStampStroke(stroke)));
  ASSERT_EQ(c->cloneStampStrokesFor(c->selectedImage()->id).size(), 1);
  const auto shownAt = [&](QPointF content) {
    const QImage view = overlay->viewport()->grab().toImage();
    return view.pixelColor(overlay->viewportTransform()->toViewport(content).toPoint());
  };
  const auto redThere = [&] {
    // A copied pixel is near (220, 40, 40) and an untouched one near (40, 40, 220), so the limits
    // 150 and 100 tell them apart and leave room for JPEG and scaling losses.
    const QColor stroked = shownAt(at(0.72, 0.5));
    return stroked.red() > 150 && stroked.blue() < 100;
  };
  struct Case {
    const char* name;
    OgpRetouchTool tool;
  };
  // The face tool comes twice, so the way back from the AI tool is covered as well.
  for (const Case& k : {Case{"the face tool", OgpRetouchTool::select}, Case{"the AI tool", OgpRetouchTool::aiInpaint},
                        Case{"the face tool again", OgpRetouchTool::select}}) {
    SCOPED_TRACE(k.name);
    c->setRetouchTool(k.tool);
    ASSERT_EQ(c->retouchTool(), k.tool);
    EXPECT_TRUE(awaitCondition(redThere, "the stroke on the photo")) << shownAt(at(0.72, 0.5)).name().toStdString();
    // Three quarters down the photo is a quarter of its height below the stroke. The brush radius
    // is 3% of the width, or 4.5% of the height on a 3:2 frame, so the brush never reaches this
    // point.
    const QColor beside = shownAt(at(0.72, 0.75));
    EXPECT_GT(beside.blue(), 150) << "beside the stroke the photo is untouched";
    EXPECT_LT(beside.red(), 100);
  }
  // The AI tool's framing still takes the pointer over the strokes.
  c->setRetouchTool(OgpRetouchTool::aiInpaint);
  // The AI framing holds the tool-layer place, so the strokes checked next have to come from the
  // separate strokes layer.
  EXPECT_NE(qobject_cast<OgpAiInpaintOverlay*>(overlay->toolLayer()), nullptr);
  ASSERT_TRUE(awaitCondition(redThere, "the stroke under the AI tool"));
  testing_support::saveScreenshot(window_.get(), QStringLiteral("ogp_tools/strokes_under_ai_tool"));
}

}  // namespace
}  // namespace zv::ogp
