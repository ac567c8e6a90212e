// The photographer's day on the retouch page with the batch work plugged
// in, from the navigation rail: twelve generated photos imported from a
// folder, one retouched, its look synced to two others, three exported.
// The engine is a stand-in that records what it is asked and writes small
// JPEGs. Screenshots of each step go to the build folder.
#include "page/component/dialog/dialog_route.h"
#include "page/portrait_retouch/pr_page_actions.h"
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"
#include "pr_page_walk.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

class PrBatchWalkthrough : public testing_support::PrPageWalkTest {
 protected:
  void configure(PrBatchHookOptions& options, PrScreenServices&) override {
    options.flowServices = [this](PrProjectDetailPage&) {
      PrFlowServices s = engine_.services(&XmpUtil::instance());
      s.openFolder = [this](const QString& f) { opened_.append(f); };
      return s;
    };
    options.pickExportFolder = [this] { return dir_.filePath(QStringLiteral("交付")); };
  }

  QStringList opened_;
};

TEST_F(PrBatchWalkthrough, ImportRetouchSyncAndExport) {
  generatePhotos(12);
  auto* page = openNewProjectPage(QStringLiteral("毕业照"));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(prPageActionsOf(*page), nullptr);
  PrProjectSession* session = page->session();

  // The empty page's menu, "选择文件夹": twelve photos come in.
  QMenu* upload = openUploadMenu(page);
  ASSERT_NE(upload, nullptr);
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/walk_01_upload_menu"));
  // The menu is a window of its own, dark like the page under it.
  const QImage menuShot = saveScreenshot(upload, QStringLiteral("portrait_retouch/walk_01_upload_menu_open"));
  EXPECT_LT(qGray(menuShot.pixel(menuShot.width() - 8, menuShot.height() / 2)), 70);
  ASSERT_TRUE(importChosenFolder(page, upload, 12));
  EXPECT_EQ(page->editedCounter()->text(), QStringLiteral("已初修 0/12"));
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
