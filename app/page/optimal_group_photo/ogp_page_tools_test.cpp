// The group-photo page's own share of the retouch tools and the one-click
// photo: the tool strip at the right of the work row, "一键合成最佳" in the
// title bar, and what each does before the photos are grouped by face.
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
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
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zv::ogp {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;

class OgpPageToolsTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    ASSERT_TRUE(photos_.isValid());
    AppPaths::ensureOgpProjectsRootExists();
    window_ = std::make_unique<QWidget>();
    window_->resize(1300, 820);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    services_.database = &db();
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
    window_.reset();
    testing_support::processPendingEvents();
    OgpDbFixture::TearDown();
  }
  // A project of [photos] camera-size frames, grouped by face or not.
  OgpProjectDetailPage* openProject(int photos, bool clustered) {
    OgpProjectRepository projects(db());
    const qint64 id = testing_support::awaitResult(projects.createProject(QStringLiteral("婚礼合照"), true));
    exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = ? WHERE id = ?"), {clustered ? 1 : 0, id});
    const OgpProject project = *testing_support::awaitResult(projects.getProject(id));
    for (int i = 0; i < photos; ++i) {
      QImage image(3000, 2000, QImage::Format_RGB32);
      image.fill(QColor(50 + 40 * i, 70, 100));
      const QString path = photos_.filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1));
      EXPECT_TRUE(image.save(path, "JPEG", 90));
      addImage(id, path, i + 1);
    }
    openOgpProjectDetailPage(window_.get(), project, services_);
    auto* page = awaitChild<OgpProjectDetailPage>(window_.get());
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

TEST_F(OgpPageToolsTest, TheToolStripSetsTheControllersToolAndTheTitleBarOpensTheOneClickDialog) {
  OgpProjectDetailPage* page = openProject(3, true);
  ASSERT_NE(page, nullptr);
  OgpRetouchToolPanel* panel = page->toolPanel();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->visibleButtons().size(), 4);  // cloud AI editing is off here
  EXPECT_EQ(panel->x() + panel->width(), page->width());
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

TEST_F(OgpPageToolsTest, AThumbnailsMenuOpensTheOneClickDialogWithItsPhotoAsBase) {
  OgpProjectDetailPage* page = openProject(3, true);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([page] { return page->strip()->tileCount() == 3; }, "tiles"));
  OgpThumbTile* tile = page->strip()->tile(1);
  QTest::mouseClick(tile, Qt::RightButton, Qt::NoModifier, tile->rect().center());
  auto* menu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(menu, nullptr);
  QAction* bestGroup = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("一键合成最佳")) bestGroup = a;
  ASSERT_NE(bestGroup, nullptr);
  bestGroup->trigger();
  auto* dialog = awaitChild<OgpAutoBestDialog>(window_.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->state().presetGiven);
  EXPECT_EQ(dialog->state().manualBaseId, page->controller()->images()[1].id);
  EXPECT_EQ(dialog->autoSelectBox(), nullptr);
}

TEST_F(OgpPageToolsTest, BeforeGroupingByFaceTheOneClickButtonOnlySaysToWait) {
  OgpProjectDetailPage* page = openProject(2, false);
  ASSERT_NE(page, nullptr);
  page->autoBestButton()->click();
  ASSERT_TRUE(awaitCondition([this] { return infoTexts().contains(QStringLiteral("提示正在按人脸整理照片，请稍后再试")); },
                             "waiting notice"));
  testing_support::processPendingEvents();
  EXPECT_EQ(window_->findChild<OgpAutoBestDialog*>(), nullptr);
}

TEST_F(OgpPageToolsTest, AProjectWithoutPhotosOffersNeitherTheButtonNorTheToolStrip) {
  OgpProjectDetailPage* page = openProject(0, true);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->autoBestButton()->isEnabled());
  EXPECT_FALSE(page->exportButton()->isEnabled());
  EXPECT_FALSE(page->toolPanel()->isVisible());
}

}  // namespace
}  // namespace zv::ogp
