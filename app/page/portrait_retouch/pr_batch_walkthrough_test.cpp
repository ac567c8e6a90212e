// The photographer's day on the retouch page with the batch work plugged
// in, from the navigation rail: twelve generated photos imported from a
// folder, one retouched, its look synced to two others, three exported.
// The engine is a stand-in that records what it is asked and writes small
// JPEGs. Screenshots of each step go to the build folder.
#include "app_shell_test_fixture.h"
#include "controller/portrait_retouch/pr_project_controller.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "controller/portrait_retouch/testing/fake_retouch_flow_engine.h"
#include "data/database.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/xmp_util.h"
#include "future_wait.h"
#include "page/app/app_shell.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_batch_hooks.h"
#include "page/portrait_retouch/pr_page_actions.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

constexpr int kRetouchPane = 4;

class PrBatchWalkthrough : public shell_testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(dir_.path());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("pr.db")), {}});
    PrScreenServices services;
    services.database = db_.get();
    PrBatchHookOptions options;
    options.flowServices = [this](PrProjectDetailPage&) {
      PrFlowServices s = engine_.services(&XmpUtil::instance());
      s.openFolder = [this](const QString& f) { opened_.append(f); };
      return s;
    };
    options.photoServices = [this](PrProjectDetailPage&) {
      PrPhotoActionServices s;
      s.pickFolder = [this] { return QtFuture::makeReadyFuture(dir_.filePath(QStringLiteral("shoot"))); };
      s.resolveShootTimeMs = [](const QString&) { return qint64(1); };
      return s;
    };
    options.pickExportFolder = [this] { return dir_.filePath(QStringLiteral("交付")); };
    installPrBatchHooks(services, options);
    registerPortraitRetouchPane(services);
  }
  void TearDown() override {
    app_.reset();
    setPaneFactory(kRetouchPane, {});
    testing_support::processPendingEvents();
    db_.reset();
    resetAppDocumentsPathCache();
    ShellTest::TearDown();
  }
  void generatePhotos(int count) {
    for (int i = 0; i < count; ++i) {
      QImage image(640, 480, QImage::Format_RGB32);
      image.fill(QColor::fromHsv((i * 31) % 360, 80, 170));
      QPainter p(&image);
      p.setBrush(QColor(0xE8, 0xC0, 0x9A));
      p.drawEllipse(QRect(250, 110, 140, 190));
      p.end();
      const QString path = dir_.filePath(QStringLiteral("shoot/DSC_%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
      QDir().mkpath(QFileInfo(path).absolutePath());
      ASSERT_TRUE(image.save(path, "JPG"));
    }
  }
  static void click(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, mods, w->rect().center());
  }
  static QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<App> app_;
  testing::FakeRetouchFlowEngine engine_;
  QStringList opened_;
};

TEST_F(PrBatchWalkthrough, ImportRetouchSyncAndExport) {
  generatePhotos(12);
  const qint64 projectId = testing_support::awaitResult(PrProjectRepository(*db_).createProject(QStringLiteral("毕业照")));
  keepStoredAccount();
  storeMainAccount();
  app_ = std::make_unique<App>(nullptr, window.setup());
  app_->resize(1400, 860);
  app_->show();
  click(reinterpret_cast<QWidget*>(app_->railButton(kRetouchPane)));
  auto* pane = qobject_cast<PrProjectPane*>(app_->currentPane());
  ASSERT_NE(pane, nullptr);
  PrProjectCard* card = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (PrProjectCard* c : pane->findChildren<PrProjectCard*>()) {
          if (c->project().id == projectId && c->isVisible()) card = c;
        }
        return card != nullptr;
      },
      "project card"));
  click(card->container());
  auto* page = awaitChild<PrProjectDetailPage>(app_.get());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(prPageActionsOf(*page), nullptr);
  PrProjectSession* session = page->session();

  // The empty page's menu, "选择文件夹": twelve photos come in.
  auto* placeholder = awaitChild<QWidget>(page, QStringLiteral("prUploadPlaceholder"));
  ASSERT_TRUE(awaitCondition([&] { return placeholder && placeholder->isVisible(); }, "upload placeholder"));
  click(placeholder);
  QMenu* upload = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (upload = page->findChild<QMenu*>()) != nullptr; }, "upload menu"));
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_01_upload_menu"));
  entry(upload, QStringLiteral("选择文件夹"))->trigger();
  ASSERT_TRUE(awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == 12; },
                             "twelve photos in the strip"));
  EXPECT_EQ(page->editedCounter()->text(), QStringLiteral("已初修 0/12"));
  // The import ends once the list is read again (its overlay goes).
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0 && session->xmpLoaded(); }, "import done"));
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_02_imported"));

  // One adjustment on the first photo.
  session->change(session->currentState().copyWith(PrAdjustEdit().skinWhiteningDegree(0.5).exposure(0.3)),
                  PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  ASSERT_TRUE(awaitCondition([&] { return page->editedCounter()->text() == QStringLiteral("已初修 1/12"); },
                             "one retouched"));

  // Ctrl-clicks on two other tiles of the strip select them (the strip shows
  // the photos by file name, the project keeps them in import order).
  ASSERT_TRUE(session->visibleOrder().has_value());
  const QList<int> order = *session->visibleOrder();
  const int current = session->currentIndex();
  QList<int> picks;
  QStringList expected{QFileInfo(session->images()[current].path).fileName()};
  for (int pos = 0; pos < order.size() && picks.size() < 2; ++pos) {
    if (order[pos] == current) continue;
    picks.append(pos);
    expected.append(QFileInfo(session->images()[order[pos]].path).fileName());
  }
  expected.sort();
  for (int pos : picks) click(page->photoList()->tiles()[pos], Qt::ControlModifier);
  ASSERT_TRUE(awaitCondition([&] { return session->selectedIndices() == QSet<int>{order[picks[0]], order[picks[1]]}; },
                             "two selected"));
  click(page->findChild<QPushButton*>(QStringLiteral("prSyncButton")));
  auto* sync = awaitChild<PrSyncSettingsDialog>(app_.get());
  ASSERT_NE(sync, nullptr);
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_03_sync_dialog"));
  click(sync->syncButton());
  ASSERT_TRUE(awaitCondition([&] { return page->editedCounter()->text() == QStringLiteral("已初修 3/12"); },
                             "three retouched"));
  ASSERT_TRUE(awaitCondition([&] { return engine_.calls.size() == 2 && session->regeneratingIds().isEmpty(); },
                             "two thumbnails rebuilt"));
  EXPECT_EQ(engine_.calls[0].options.maxDimension, 300u);
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_04_synced"));

  // Export the three chosen photos at 2000 pixels, quality 中.
  click(page->exportButton());
  QMenu* exportMenu = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (exportMenu = prPageActionsOf(*page)->findChild<QMenu*>()) != nullptr || page->findChild<QMenu*>(); },
      "export menu"));
  if (!exportMenu) exportMenu = page->findChild<QMenu*>(QStringLiteral("prExportMenu"));
  ASSERT_NE(exportMenu, nullptr);
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_05_export_menu"));
  entry(exportMenu, QStringLiteral("导出到本地"))->trigger();
  auto* dialog = awaitChild<PrExportDialog>(app_.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->scopeGroup()->button(int(PrExportScope::selected))->text(), QStringLiteral("已选 (3)"));
  click(dialog->chooseButton());
  click(dialog->scopeGroup()->button(int(PrExportScope::selected)));
  click(dialog->qualityGroup()->button(85));
  click(dialog->sizeGroup()->button(2000));
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_06_export_dialog"));
  engine_.calls.clear();
  click(dialog->confirmButton());
  const QString out = QDir::toNativeSeparators(dir_.filePath(QStringLiteral("交付/初修结果")));
  ASSERT_TRUE(awaitCondition([&] { return opened_ == QStringList{out}; }, "export finished and folder opened"));
  ASSERT_EQ(engine_.calls.size(), 3);
  for (const testing::FakeRetouchCall& call : engine_.calls) {
    EXPECT_EQ(call.options.jpegQuality, 85u);
    EXPECT_EQ(call.options.maxDimension, 2000u);
  }
  for (const testing::FakeRetouchCall& call : engine_.calls) {
    EXPECT_FLOAT_EQ(call.params.skinWhiteningDegree, 0.1f);  // the one look, at the engine's scale
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_07_exported"));
}

}  // namespace
}  // namespace zv
