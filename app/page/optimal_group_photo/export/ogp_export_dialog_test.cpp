// "导出设置" of a best-group-photo project as the photographer uses it from
// the project page: the proposed folder, the quality row that only JPEG
// shows, an empty scope, an export that reports and reveals its first
// file, and one whose page is closed while it runs. Screenshots go to the
// build folder.
#include "app_shell_test_fixture.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "ogp_import_engine.h"
#include "page/app/app_shell.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/window/window_manager.h"
#include "page/optimal_group_photo/export/ogp_export_dialog.h"
#include "page/optimal_group_photo/export/ogp_export_runner.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "utils/app_paths.h"
#include "widget_probe.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zv::ogp {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;

const QString kExportShots = QStringLiteral(ZV_TEST_TMP_DIR "/screenshots/ogp_export");

class OgpExportDialogTest : public shell_testing::ShellTest {
 protected:
  static void SetUpTestSuite() {
    ShellTest::SetUpTestSuite();
    testing_engine::bindEngineWithImportStandIns();
  }
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir_.isValid() && photos_.isValid() && target_.isValid());
    AppPaths::ensureOgpProjectsRootExists();
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("ogp.db")), {}});
    services_.database = db_.get();
    services_.exportHooks.pickFolder = [this] { return target_.path(); };
    services_.exportHooks.revealFile = [this](const QString& path) { revealed_ << path; };
    services_.exportHooks.flowStarted = [this](QFuture<void> flow) { flows_ << flow; };
    app_ = openSignedInShell(QSize(1400, 860));
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    app_.reset();
    testing_support::processPendingEvents();
    db_.reset();
    ShellTest::TearDown();
  }
  // A project of three untouched 3000 × 2000 photos in one folder.
  OgpProjectDetailPage* openProject() {
    OgpProjectRepository projects(*db_);
    const qint64 id = testing_support::awaitResult(projects.createProject(QStringLiteral("毕业合照"), true));
    const OgpProject project = *testing_support::awaitResult(projects.getProject(id));
    for (int i = 0; i < 3; ++i) {
      QImage image(3000, 2000, QImage::Format_RGB32);
      image.fill(QColor(40 + 30 * i, 60, 90));
      const QString path = photos_.filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1));
      EXPECT_TRUE(image.save(path, "JPEG", 90));
      testing_support::awaitResult(db_->runWrite([&](SqliteConnection& c) {
        return c.insert("ogp_images", {{"project_id", id}, {"path", path}, {"created_at", i + 1}, {"is_deleted", 0}});
      }));
    }
    openOgpProjectDetailPage(app_.get(), project, services_);
    auto* page = awaitChild<OgpProjectDetailPage>(app_.get());
    if (page && !awaitCondition([&] { return page->controller()->images().size() == 3; }, "photos loaded")) return nullptr;
    return page;
  }
  OgpExportDialog* openDialog(OgpProjectDetailPage* page) {
    EXPECT_TRUE(awaitCondition([&] { return page->exportButton()->isEnabled(); }, "export offered"));
    page->exportButton()->click();
    return awaitChild<OgpExportDialog>(app_.get());
  }
  void shot(QWidget* w, const QString& name) {
    QTest::qWait(400);  // info bars slide in
    testing_support::processPendingEvents();
    testing_support::saveImageIn(kExportShots, testing_support::grabAsSeen(w), name);
  }

  QTemporaryDir dir_, photos_, target_;
  std::unique_ptr<AppDatabase> db_;
  OgpScreenServices services_;
  std::unique_ptr<App> app_;
  QStringList revealed_;
  QList<QFuture<void>> flows_;
};

TEST(OgpExportOutcome, TheBarSaysWhatWasLeftOutAndWhereAStopEndedTheJob) {
  const struct {
    OgpExportJobResult result;
    QString text;
  } cases[] = {
      {{QStringLiteral("/out/a.jpg"), 3, {}, false}, QStringLiteral("导出完成")},
      {{QStringLiteral("/out/a.jpg"), 2, {QStringLiteral("说明.jpg"), QStringLiteral("IMG_0007.CR2")}, false},
       QStringLiteral("导出完成；2 张照片无法读取，未导出：说明.jpg、IMG_0007.CR2")},
      {{QStringLiteral("/out/a.jpg"), 4, {}, true}, QStringLiteral("导出已停止，已导出 4 张照片")},
      {{std::nullopt, 0, {QStringLiteral("坏.jpg")}, true}, QStringLiteral("导出已停止，已导出 0 张照片；1 张照片无法读取，未导出：坏.jpg")},
  };
  for (const auto& c : cases) EXPECT_EQ(ogpExportOutcomeText(c.result), c.text);
}

TEST_F(OgpExportDialogTest, FolderFormatsEmptyScopeAndAFinishedExport) {
  OgpProjectDetailPage* page = openProject();
  ASSERT_NE(page, nullptr);
  OgpExportDialog* dialog = openDialog(page);
  ASSERT_NE(dialog, nullptr);
  // The photos' folder exists, so it is proposed and "确定" is ready.
  EXPECT_EQ(dialog->folder(), QDir(photos_.path()).absolutePath());
  EXPECT_TRUE(dialog->confirmButton()->isEnabled());
  EXPECT_EQ(dialog->format(), OgpExportFormat::jpg);
  EXPECT_EQ(dialog->scope(), PrExportScope::edited);
  EXPECT_EQ(dialog->quality(), 98);
  EXPECT_EQ(dialog->maxSide(), 0);
  EXPECT_EQ(dialog->scopeGroup()->button(int(PrExportScope::all))->text(), QStringLiteral("全部 (3)"));
  EXPECT_EQ(dialog->scopeGroup()->button(int(PrExportScope::edited))->text(), QStringLiteral("已修 (0)"));
  shot(app_.get(), QStringLiteral("01_dialog_jpg"));

  // PSD hides the quality, which comes back unchanged with JPG.
  dialog->qualityGroup()->button(95)->click();
  dialog->formatGroup()->button(int(OgpExportFormat::psd))->click();
  EXPECT_FALSE(dialog->qualityRow()->isVisible());
  dialog->sizeGroup()->button(2000)->click();
  shot(app_.get(), QStringLiteral("02_dialog_psd"));
  dialog->formatGroup()->button(int(OgpExportFormat::jpg))->click();
  EXPECT_TRUE(dialog->qualityRow()->isVisible());
  EXPECT_EQ(dialog->quality(), 95);
  EXPECT_EQ(dialog->maxSide(), 2000);

  // Nothing is edited: the dialog closes and says so; no overlay, no file.
  dialog->confirmButton()->click();
  ASSERT_TRUE(awaitCondition([&] { return !app_->findChild<OgpExportDialog*>(); }, "dialog closed"));
  ASSERT_EQ(flows_.size(), 1);
  ASSERT_TRUE(testing_support::awaitFuture(flows_.last()));
  EXPECT_EQ(testing_support::shownInfoBarTexts(app_.get(), InfoBarSeverity::warning), QStringList{QStringLiteral("当前没有可导出的照片")});
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  shot(app_.get(), QStringLiteral("03_empty_scope"));

  // Another folder, every photo: written, reported and the first revealed.
  dialog = openDialog(page);
  ASSERT_NE(dialog, nullptr);
  dialog->chooseButton()->click();
  EXPECT_EQ(dialog->folder(), target_.path());
  dialog->scopeGroup()->button(int(PrExportScope::all))->click();
  dialog->confirmButton()->click();
  ASSERT_EQ(flows_.size(), 2);
  ASSERT_TRUE(testing_support::awaitFuture(flows_.last(), 60000));
  const QString result = QDir::toNativeSeparators(target_.path() + QStringLiteral("/最佳合照结果"));
  EXPECT_EQ(QDir(result).entryList(QDir::Files),
            (QStringList{QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_2.jpg"), QStringLiteral("IMG_3.jpg")}));
  EXPECT_EQ(testing_support::shownInfoBarTexts(app_.get(), InfoBarSeverity::success), QStringList{QStringLiteral("导出完成")});
  EXPECT_EQ(revealed_, QStringList{QDir(result).filePath(QStringLiteral("IMG_1.jpg"))});
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  shot(app_.get(), QStringLiteral("04_done"));
}

TEST_F(OgpExportDialogTest, AClosedPageGetsNoReportButItsOverlayBack) {
  OgpProjectDetailPage* page = openProject();
  ASSERT_NE(page, nullptr);
  OgpExportDialog* dialog = openDialog(page);
  ASSERT_NE(dialog, nullptr);
  dialog->scopeGroup()->button(int(PrExportScope::all))->click();
  dialog->confirmButton()->click();
  ASSERT_EQ(flows_.size(), 1);
  EXPECT_EQ(ViewUtilLoading::refCount(), 1);
  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
  ASSERT_TRUE(testing_support::awaitFuture(flows_.last(), 60000));
  testing_support::processPendingEvents();
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_TRUE(testing_support::shownInfoBarTexts(app_.get(), InfoBarSeverity::success).isEmpty());
  EXPECT_TRUE(revealed_.isEmpty());
}

}  // namespace
}  // namespace zv::ogp
