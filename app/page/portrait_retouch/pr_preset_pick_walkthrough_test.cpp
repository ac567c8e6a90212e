// The retouch page's remaining dialogs reached the photographer's way, from
// the navigation rail: "保存新预设" stores the look as a preset, the preview's
// preset column renames it through its menu, and the export menu's
// "导出到选片项目" writes the photos into the chosen folder, which becomes a
// pick project whose page opens. Screenshots of each step go to the build folder.
#include "controller/pick_photo/pp_pick_project_hand_over.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "data/portrait_retouch/pr_preset_repository.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/portrait_retouch/pr_page_actions.h"
#include "page/portrait_retouch/view/dialogs/pr_export_to_pick_project_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_save_preset_dialog.h"
#include "page/portrait_retouch/view/preview/dialogs/pr_rename_preset_dialog.h"
#include "page/portrait_retouch/view/preview/pr_preview_preset_panel.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "pr_page_walk.h"
#include "immediate_retouch_preview_engine.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// Walks the page with an engine and services of its own. The preview engine lives in the fixture
// and is handed out by pointer, the export folder is fixed to one inside the test's directory, and
// the export is wired to a hand-over that opens the pick page on the test's window.
class PrPresetPickWalkthrough : public testing_support::PrPageWalkTest {
 protected:
  void configure(PrBatchHookOptions& options, PrScreenServices& services) override {
    services.previewEngine = [this] { return &preview_engine_; };
    services.sessionServices = [this] {
      PrSessionServices s;
      s.imageDimensions = [this](const QString& path) { return preview_engine_.getImageDimensions(path); };
      return s;
    };
    options.pickExportFolder = [this] { return dir_.filePath(QStringLiteral("选片")); };
    // The export hands its folder to client picking, whose page opens over
    // the retouch page.
    hand_over_ = std::make_unique<PpPickProjectHandOver>(db_.get());
    // The earlier factory is copied before its slot is overwritten. The new one calls the copy and
    // then adds the hand-over, so everything the base services carry is kept; calling through the
    // slot itself would recurse.
    const auto base = options.flowServices;
    options.flowServices = [this, base](PrProjectDetailPage& page) {
      PrFlowServices s = base(page);
      s.pickProjects = hand_over_.get();
      return s;
    };
    // The opener is set on the class, not on hand_over_, and its lambda captures this fixture. It
    // therefore has to be cleared before the fixture goes.
    PpPickProjectHandOver::setPageOpener([this](const PpProject& project) {
      PickPhotoServices pick;
      pick.database = db_.get();
      pick.imageDimensions = [](const QString& path) {
        // QImageReader::size asks the file for its size without decoding the whole picture where
        // the format allows it.
        const QSize size = QImageReader(path).size();
        return QtFuture::makeReadyFuture(bridge::ImageDimensions{quint32(size.width()), quint32(size.height())});
      };
      openPickPhotoPage(app_.get(), project, std::nullopt, pick);
    });
  }
  void TearDown() override {
    // Clears the class-wide opener before the base takes its own objects down, so no later test
    // can reach this fixture through it.
    PpPickProjectHandOver::setPageOpener({});
    PrPageWalkTest::TearDown();
  }
  std::unique_ptr<PpPickProjectHandOver> hand_over_;
  // Matches the exact text and skips hidden buttons, because a page or dialog that is not showing
  // may hold a button with the same label. Gives nullptr when none matches.
  QPushButton* button(QWidget* root, const QString& text) const {
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisible()) return b;
    }
    return nullptr;
  }
  // Title and content of the info bars shown on the window.
  QStringList infoBars() const {
    // Each entry is "title|content". A bar without a title thus starts with the bar sign, which is
    // the form the preset check below looks for.
    QStringList out;
    for (InfoBarCard* card : app_->findChildren<InfoBarCard*>()) {
      if (card->isVisible()) out.append(card->title() + QLatin1Char('|') + card->content());
    }
    return out;
  }
  // True when no visible T is left under the window. A dialog that is hidden but not yet deleted
  // counts as gone, and so does one that was never opened, so the test awaits the dialog first and
  // asks this afterwards.
  template <typename T>
  bool gone() const {
    for (T* w : app_->findChildren<T*>()) {
      if (w->isVisible()) return false;
    }
    return true;
  }
  // Pending events run first so that layout and repaints queued by the last step are in the
  // picture.
  QImage shot(const QString& name) {
    testing_support::processPendingEvents();
    return saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/") + name);
  }

  testing_support::ImmediatePreviewEngine preview_engine_;
};

TEST_F(PrPresetPickWalkthrough, SaveAndRenameAPresetThenExportIntoAPickProject) {
  generatePhotos(3);
  PrProjectDetailPage* page = openNewProjectPage(QStringLiteral("王家婚礼"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importChosenFolder(page, openUploadMenu(page), 3));
  PrProjectSession* session = page->session();
  // The look gets a value of its own, 0.4, so the stored preset can be told from one saved with
  // the default state.
  session->change(session->currentState().copyWith(PrAdjustEdit().skinWhiteningDegree(0.4)), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);

  // "保存新预设" under the panels: the name dialog, then the stored preset.
  click(button(page, QStringLiteral("保存新预设")));
  auto* save = awaitChild<PrSavePresetDialog>(app_.get());
  ASSERT_NE(save, nullptr);
  // The blanks around the name are deliberate: the message and the stored row below must both
  // carry the name without them.
  save->field()->setText(QStringLiteral("  清透  "));
  shot(QStringLiteral("preset_walk_01_save_dialog"));
  click(save->confirmButton());
  ASSERT_TRUE(awaitCondition([&] { return gone<PrSavePresetDialog>(); }, "save dialog closed"));
  EXPECT_TRUE(infoBars().contains(QStringLiteral("|预设「清透」保存成功"))) << infoBars().join(';').toStdString();
  // Read through a fresh repository on the same database, which checks what was stored and not
  // what the page holds in memory.
  const QList<PrPreset> stored = testing_support::awaitResult(PrPresetRepository(*db_).getAllPresets());
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].name, QStringLiteral("清透"));
  EXPECT_DOUBLE_EQ(stored[0].state.skinWhiteningDegree(), 0.4);

  // The preview's preset column lists it; its menu renames it.
  PrPreviewWidget* preview = page->preview();
  click(preview->presetButton());
  PrPreviewPresetPanel* column = preview->presetPanel();
  // Visibility alone is not enough, since the row is needed for the right click that follows.
  ASSERT_TRUE(awaitCondition([&] { return column->isVisible() && column->rows().size() == 1; }, "one preset"));
  shot(QStringLiteral("preset_walk_02_column"));
  QTest::mouseClick(column->rows().first(), Qt::RightButton, {}, QPoint(40, 10));
  QMenu* menu = nullptr;
  // The lambda looks the menu up again on each poll and assigns it, so menu points at the found
  // one once the wait succeeds.
  ASSERT_TRUE(awaitCondition(
      [&] { return (menu = preview->findChild<QMenu*>(QStringLiteral("prPresetMenu"))) && menu->isVisible(); },
      "preset menu"));
  const QImage menuShot = saveScreenshot(menu, QStringLiteral("portrait_retouch/preset_walk_03_menu"));
  // Samples a pixel 8 from the right edge at half height, away from the entry texts. A grey below
  // 70 of 255 means the menu has a dark background.
  EXPECT_LT(qGray(menuShot.pixel(menuShot.width() - 8, menuShot.height() / 2)), 70);
  entry(menu, QStringLiteral("重命名"))->trigger();
  auto* rename = awaitChild<PrRenamePresetDialog>(app_.get());
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(rename->field()->text(), QStringLiteral("清透"));
  rename->field()->setText(QStringLiteral("清透人像"));
  shot(QStringLiteral("preset_walk_04_rename_dialog"));
  click(rename->confirmButton());
  ASSERT_TRUE(awaitCondition([&] { return gone<PrRenamePresetDialog>(); }, "rename dialog closed"));
  // The closing of the dialog does not prove the list was reloaded, so the row is awaited on its
  // own before the database is read.
  ASSERT_TRUE(awaitCondition(
      [&] { return column->rows().size() == 1 && column->rows().first()->preset().name == QStringLiteral("清透人像"); },
      "renamed row"));
  EXPECT_EQ(testing_support::awaitResult(PrPresetRepository(*db_).getAllPresets()).first().name,
            QStringLiteral("清透人像"));

  // The export menu's "导出到选片项目": every photo into the chosen folder,
  // which becomes a pick project whose page opens.
  ASSERT_TRUE(testing_support::awaitFuture(PpSettingsRepository(*db_).ensureDefaultPickPresetIfEmpty()));
  click(page->exportButton());
  QMenu* exportMenu = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (exportMenu = page->findChild<QMenu*>(QStringLiteral("prExportMenu"))); },
                             "export menu"));
  QAction* toPick = entry(exportMenu, QStringLiteral("导出到选片项目"));
  ASSERT_NE(toPick, nullptr);
  // As a click on the entry does: the menu closes, then the entry acts.
  const QPointer<QMenu> shownMenu(exportMenu);
  // The menu may be deleted once it closes, which is why it is watched through a QPointer and why
  // the later check accepts either a null pointer or a hidden menu.
  exportMenu->hide();
  toPick->trigger();
  auto* pick = awaitChild<PrExportToPickProjectDialog>(app_.get());
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->nameField()->text(), QStringLiteral("王家婚礼"));
  click(pick->chooseButton());
  // The scope buttons carry the PrExportScope values as their ids in the group.
  click(pick->scopeGroup()->button(int(PrExportScope::all)));
  EXPECT_TRUE(!shownMenu || !shownMenu->isVisible());
  shot(QStringLiteral("preset_walk_05_pick_dialog"));
  // Drops the calls made before the export, so the count of 3 below belongs to the export alone,
  // one for each photo.
  engine_.calls.clear();
  click(pick->exportButton());
  const QString folder = dir_.filePath(QStringLiteral("选片"));
  PickPhotoPage* pickPage = nullptr;
  // Exporting three photos takes longer than a dialog does, hence the 30 second limit. On a
  // timeout the message lists the bars on screen, which may hold the export's error.
  ASSERT_TRUE(awaitCondition([&] { return (pickPage = app_->findChild<PickPhotoPage*>()) != nullptr; }, "pick page",
                             30000))
      << infoBars().join(';').toStdString();
  EXPECT_EQ(engine_.calls.size(), 3);
  // The list is sorted by name, so the comparison does not depend on the order in which the files
  // were written, and an extra file would fail it too.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("DSC_01.jpg"), QStringLiteral("DSC_02.jpg"), QStringLiteral("DSC_03.jpg")}));
  EXPECT_EQ(pickPage->controller()->project().name, QStringLiteral("王家婚礼"));
  // Both sides are cleaned so that a trailing or doubled separator does not make equal folders
  // differ.
  EXPECT_EQ(QDir::cleanPath(pickPage->controller()->project().path), QDir::cleanPath(folder));
  ASSERT_TRUE(awaitCondition([&] { return pickPage->controller()->photoList().size() == 3; }, "pick photos", 30000));
  EXPECT_EQ(testing_support::awaitResult(PpProjectRepository(*db_).getAllProjects()).size(), 1);
  PickPhotoGridCanvas* grid = pickPage->grid()->canvas();
  // Each poll repaints at once and then reads the counters, so they describe a fresh paint. The
  // screenshot waits until all three cells have their thumbnail.
  ASSERT_TRUE(awaitCondition(
      [&] {
        grid->repaint();
        return grid->askedCells() == 3 && grid->readyCells() == 3;
      },
      "pick thumbnails"));
  shot(QStringLiteral("preset_walk_06_pick_page"));
}

}  // namespace
}  // namespace zv
