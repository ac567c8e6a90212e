/*
 * Runs the page actions on a real project session with a temporary database and sidecars, while a
 * fake engine stands in for the rendering. The tests press the dialogs' own buttons and then read
 * the outcome from the info bars, the session and the files written. Setting the engine's holdCall
 * parks a run at a chosen render, so its running state can be checked before release() lets it go
 * on. Bars and dialogs are looked up as children of the fixture's window, which therefore has to
 * be shown before anything else happens.
 */
#include "page/portrait_retouch/pr_page_actions.h"

#include "controller/portrait_retouch/pr_project_session.h"
#include "fake_retouch_flow_engine.h"
#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/xmp_util.h"
#include "database/pr_db_fixture.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"
#include "widget_probe.h"

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::saveScreenshot;

// Gives each test an open project of three photos, with nothing selected and nothing edited. The
// members are declared so that the window, sidecars and engine outlive the session and actions
// that use them.
class PrPageActionsTest : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    window.resize(1100, 720);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x1B, 0x1B, 0x1D));
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    window.show();
    // infoBars() counts only visible cards, so the window must really be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    projectId = awaitResult(PrProjectRepository(db()).createProject(QStringLiteral("毕业照")));
    QDir().mkpath(tempPath(QStringLiteral("photos")));
    for (int i = 0; i < 3; ++i) {
      const QString p = tempPath(QStringLiteral("photos/p%1.jpg").arg(i));
      QFile f(p);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // These bytes are no decodable picture. The exports still succeed because the fake engine
      // makes the output without needing a real source image.
      f.write("jpeg");
      // ids follows the file numbers: ids[1] belongs to p1.jpg.
      ids.append(addImageRow(projectId, p, i + 1));
    }
    const PrProject project = awaitResult(PrProjectRepository(db()).getProject(projectId)).value_or(PrProject{});
    PrSessionServices s;
    s.database = &db();
    s.sidecars = &sidecars;
    session = std::make_unique<PrProjectSession>(project, s);
    ASSERT_TRUE(awaitFuture(session->open()));
    // The engine's services and the session share one XmpUtil, so a test can load from it what a
    // sync has stored.
    PrFlowServices flows = engine.services(&sidecars);
    // Records the folder instead of opening it. The notifier is left empty, so the actions install
    // their own and the notices become real bars in the window.
    flows.openFolder = [this](const QString& f) { opened.append(f); };
    PrPhotoActionServices photos;
    photos.database = &db();
    photos.pickPhotoFiles = [this] { return QtFuture::makeReadyFuture(pickedFiles); };
    // A fixed time, so imports do not depend on what the test files say about when they were
    // taken.
    photos.resolveShootTimeMs = [](const QString&) { return qint64(5); };
    actions = std::make_unique<PrPageActions>(&window, session.get(), flows, photos);
    actions->setFolderPicker([this] { return tempPath(QStringLiteral("交付")); });
  }
  void TearDown() override {
    // Open dialogs go first because their callbacks reach into the actions, then the actions,
    // which work on the session, and then the session, which uses the fixture's database.
    for (DialogRoute* r : DialogRoute::openRoutes(&window)) r->pop();
    actions.reset();
    session.reset();
    PrDbFixture::TearDown();
  }
  // The bars on screen that are not on their way out.
  QStringList infoBars() const {
    QStringList out;
    for (InfoBarCard* card : window.findChildren<InfoBarCard*>()) {
      const auto* bar = qobject_cast<InfoBarEntry*>(card->parentWidget());
      // A closing bar can still be visible while it fades, so visibility alone would report a
      // withdrawn notice as present. Entries read "title|content", so a notice without a title
      // starts with the bar character.
      if (card->isVisible() && !(bar && bar->isClosing())) out.append(card->title() + QLatin1Char('|') + card->content());
    }
    return out;
  }
  static QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
    }
    // Null when the menu has no such entry, which the tests assert on before triggering it.
    return nullptr;
  }

  QWidget window;
  qint64 projectId = 0;
  QList<qint64> ids;
  XmpUtil sidecars;
  testing::FakeRetouchFlowEngine engine;
  std::unique_ptr<PrProjectSession> session;
  std::unique_ptr<PrPageActions> actions;
  QStringList opened;
  QStringList pickedFiles;
};

TEST_F(PrPageActionsTest, LocalExportFromTheMenuThroughProgressToTheFolder) {
  auto* exportButton = new QPushButton(QStringLiteral("导出"), &window);
  exportButton->move(980, 10);
  exportButton->show();
  actions->showExportFlyout(exportButton);
  auto* menu = qobject_cast<QMenu*>(actions->exportFlyout()->openFlyout());
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(entry(menu, QStringLiteral("导出到选片项目")), nullptr);
  QAction* local = entry(menu, QStringLiteral("导出到本地"));
  ASSERT_NE(local, nullptr);
  local->trigger();
  auto* dialog = awaitChild<PrExportDialog>(&window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->scopeGroup()->button(int(PrExportScope::all))->text(), QStringLiteral("全部 (3)"));
  // Nothing has been selected, yet the selected scope offers one photo, while a sync in the same
  // state is refused for lack of a selection.
  EXPECT_EQ(dialog->scopeGroup()->button(int(PrExportScope::selected))->text(), QStringLiteral("已选 (1)"));
  // Goes through the fixture's folder picker, which answers without a system dialog.
  dialog->chooseButton()->click();

  // Nothing edited yet: "已修" is refused and the dialog stays.
  dialog->scopeGroup()->button(int(PrExportScope::edited))->click();
  dialog->confirmButton()->click();
  EXPECT_TRUE(infoBars().contains(QStringLiteral("|当前导出范围内没有可导出的照片")));
  EXPECT_EQ(window.findChild<PrExportDialog*>(), dialog);
  saveScreenshot(&window, QStringLiteral("portrait_retouch/page_export_1_empty_scope"));

  // All three: the dialog gives way to the progress, which closes after the run.
  engine.holdCall = 1;
  dialog->scopeGroup()->button(int(PrExportScope::all))->click();
  dialog->confirmButton()->click();
  auto* progress = awaitChild<FcEventProgressDialog>(&window);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return engine.isHolding(); }, "second photo rendering"));
  EXPECT_TRUE(session->isExporting());
  saveScreenshot(&window, QStringLiteral("portrait_retouch/page_export_2_running"));
  engine.release();
  // The results land in a subfolder of the chosen folder, and that subfolder is what gets opened.
  const QString out = QDir::toNativeSeparators(tempPath(QStringLiteral("交付/初修结果")));
  ASSERT_TRUE(awaitCondition([&] { return opened == QStringList{out}; }, "folder opened"));
  EXPECT_FALSE(session->isExporting());
  for (const QString& name : {QStringLiteral("p0.jpg"), QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg")}) {
    EXPECT_TRUE(QImageReader(QDir(out).filePath(name)).canRead()) << name.toStdString();
  }
  // The dialog may be deleted or merely hidden by now; either counts as closed.
  EXPECT_TRUE(awaitCondition([&] { return window.findChild<FcEventProgressDialog*>() == nullptr ||
                                          !window.findChild<FcEventProgressDialog*>()->isVisible(); },
                             "progress closed", 3000));
  EXPECT_TRUE(infoBars().contains(QStringLiteral("成功|已完成：成功处理 3 张照片")));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/page_export_3_done"));

  // Another export takes that outcome off the screen as it starts; cancelled,
  // it says so.
  engine.holdCall = int(engine.calls.size()) + 1;
  const QFuture<bool> second = actions->startExport(out, PrExportScope::all, 98, 0);
  // Checked without waiting: the old outcome has to be on its way out by the time startExport
  // returns.
  EXPECT_FALSE(infoBars().contains(QStringLiteral("成功|已完成：成功处理 3 张照片")));
  ASSERT_TRUE(awaitCondition([&] { return engine.isHolding(); }, "second run rendering"));
  QPushButton* cancel = nullptr;
  // The first run's progress dialog may still be among the children, so only a visible dialog's
  // visible button counts.
  for (auto* dialog : window.findChildren<FcEventProgressDialog*>()) {
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (dialog->isVisible() && b->isVisible() && b->text() == QStringLiteral("取消")) cancel = b;
    }
  }
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  // Said at once: the photo being written is still finished and kept.
  EXPECT_TRUE(infoBars().contains(QStringLiteral("已取消|正在处理的照片完成后停止导出，已导出的照片会保留")))
      << infoBars().join(' ').toStdString();
  engine.release();
  // A cancelled run resolves to false even though some of its photos were written.
  EXPECT_FALSE(awaitResult(second));
  // The photo before the held one and the held one itself make 2 exported, which leaves 1 of the
  // 3. This text takes the place of the early cancel notice.
  EXPECT_TRUE(infoBars().contains(
      QStringLiteral("已取消|已导出 2 张照片（取消时正在处理的照片已处理完并保存），其余 1 张未导出")))
      << infoBars().join(' ').toStdString();
  EXPECT_FALSE(infoBars().contains(QStringLiteral("成功|已完成：成功处理 3 张照片")));
  // Once the fades are over, for the screenshot.
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (InfoBarCard* card : window.findChildren<InfoBarCard*>()) {
          const auto* bar = qobject_cast<InfoBarEntry*>(card->parentWidget());
          // Closing is not enough here, since a fading bar would still be in the picture. The new
          // outcome starts with different words, so only the old one matches.
          if (card->content().startsWith(QStringLiteral("已完成")) && bar && !bar->isRemoved()) return false;
          const auto* fade = bar ? qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect()) : nullptr;
          if (card->content() == QStringLiteral("已取消") && (!fade || fade->opacity() < 0.99)) return false;
        }
        return true;
      },
      "bars settled", 3000));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/page_export_4_cancelled"));
}

// An export with a failed photo on a machine with no file manager: its
// outcome, naming the photo and why in the user's words, and the folder
// that cannot be opened stand apart, and the outcome stays until closed.
TEST_F(PrPageActionsTest, AnExportWithAFailureAndNoFileManagerShowsBothNoticesApart) {
  engine.failInputs.insert(tempPath(QStringLiteral("photos/p1.jpg")));
  engine.failureText = QStringLiteral("无法读取图像 %1: No such file or directory (os error 2)");
  // No program can open a folder: the desktop finds no file manager.
  struct EmptyPath {
    // Member initialisers run before the constructor's body, so the old value is saved before PATH
    // is emptied. The destructor restores it even when a failed ASSERT leaves the test early.
    QByteArray kept = qgetenv("PATH");
    EmptyPath() { qputenv("PATH", QByteArray()); }
    ~EmptyPath() { qputenv("PATH", kept); }
  } noOpener;
  PrFlowServices flows = engine.services(&sidecars);
  PrPhotoActionServices photos;
  photos.database = &db();
  // Replaces the fixture's actions. No folder opener is given this time, so the constructor
  // installs the application's, which then fails for want of a program.
  actions = std::make_unique<PrPageActions>(&window, session.get(), flows, photos);
  const QFuture<bool> run = actions->startExport(tempPath(QStringLiteral("交付")), PrExportScope::all, 95, 0);
  // One failed photo does not fail the run: it still resolves to true, unlike a cancelled one.
  EXPECT_TRUE(awaitResult(run));
  // Three photos less p1.jpg give 2 and 1. The engine's text appears without its path and system
  // error code, and the photo is named by file name alone.
  const QString done = QStringLiteral("完成|已完成：成功 2 张，失败 1 张\n失败的照片：p1.jpg（无法读取图像：文件不存在）");
  ASSERT_TRUE(awaitCondition(
      [&] { return infoBars().contains(done) && infoBars().filter(QStringLiteral("无法打开文件夹|")).size() == 1; },
      "both notices", 15000))
      << infoBars().join(' ').toStdString();
  QList<InfoBarEntry*> bars;
  for (InfoBarEntry* bar : window.findChildren<InfoBarEntry*>()) {
    // Removed bars can still be children of the window and would upset the count of two.
    if (!bar->isRemoved()) bars << bar;
  }
  ASSERT_EQ(bars.size(), 2);
  // A card's position is relative to its parent, so both are mapped to the window before they are
  // compared.
  const auto cardIn = [this](InfoBarEntry* bar) { return QRect(bar->card()->mapTo(&window, QPoint(0, 0)), bar->card()->size()); };
  EXPECT_FALSE(cardIn(bars[0]).intersects(cardIn(bars[1])));
  for (InfoBarEntry* bar : bars) {
    if (qobject_cast<InfoBarCard*>(bar->card())->title() == QStringLiteral("完成")) {
      // Checked for the outcome only; how long the folder notice stays is left open.
      EXPECT_EQ(bar->durationMs(), -1);
    }
  }
  ASSERT_TRUE(awaitCondition([&] { return !bars[0]->isHiddenState() && !bars[1]->isHiddenState(); }, "faded in"));
  QTest::qWait(400);
  saveScreenshot(&window, QStringLiteral("portrait_retouch/page_export_failure_and_no_file_manager"));
}

// A photo written above the export's memory budget (a 100-megapixel group
// photo with every adjustment): the outcome on screen names it and what kept
// it over, in the engine's words, and stays until it is read and closed.
TEST_F(PrPageActionsTest, AnExportAboveTheMemoryBudgetSaysOnScreenWhatKeptItOver) {
  const QString note = QStringLiteral(
      "导出约需 2367 MiB，超出内存预算 1536 MiB：人脸小图（磨皮后的人脸、亮眼区域与人脸保护区）、全身祛瑕疵像素"
      "与分析后常驻内存定下内存下限");
  // Being over budget is a note, not a failure: p2.jpg still counts among the 3 successes, and the
  // note must appear word for word in the brackets after its name.
  engine.memoryNotes.insert(tempPath(QStringLiteral("photos/p2.jpg")), note);
  EXPECT_TRUE(awaitResult(actions->startExport(tempPath(QStringLiteral("交付")), PrExportScope::all, 95, 0)));
  const QString shown =
      QStringLiteral("完成|已完成：成功处理 3 张照片\n超出内存预算的照片：p2.jpg（") + note + QStringLiteral("）");
  ASSERT_TRUE(awaitCondition([&] { return infoBars().contains(shown); }, "memory notice", 15000))
      << infoBars().join(' ').toStdString();
  for (InfoBarEntry* bar : window.findChildren<InfoBarEntry*>()) {
    if (!bar->isRemoved() && qobject_cast<InfoBarCard*>(bar->card())->title() == QStringLiteral("完成")) {
      EXPECT_EQ(bar->durationMs(), -1);
      ASSERT_TRUE(awaitCondition([&] { return !bar->isHiddenState(); }, "faded in"));
    }
  }
  QTest::qWait(400);
  saveScreenshot(&window, QStringLiteral("portrait_retouch/page_export_over_memory_budget"));
}

TEST_F(PrPageActionsTest, SyncNeedsASelectionThenCopiesToIt) {
  actions->showSyncDialog();
  EXPECT_TRUE(infoBars().contains(QStringLiteral("|请选中要同步的照片")));
  EXPECT_EQ(window.findChild<PrSyncSettingsDialog*>(), nullptr);

  // The edit goes to the session's current photo, whose state the sync then copies.
  session->change(PrAdjustState().copyWith(PrAdjustEdit().exposure(0.8)), PrPanel::Color);
  session->commit(PrPanel::Color);
  // Indices 1 and 2 are ids[1] and ids[2], the photos checked below.
  session->setSelectedIndices({1, 2});
  actions->showSyncDialog();
  auto* dialog = awaitChild<PrSyncSettingsDialog>(&window);
  ASSERT_NE(dialog, nullptr);
  // The markup around the number is part of the match, so a count such as 12 would not pass for 2.
  EXPECT_TRUE(dialog->countLine()->text().contains(QStringLiteral(">2</span>")));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/page_sync_1_dialog"));
  dialog->syncButton()->click();
  ASSERT_TRUE(awaitCondition([&] { return session->editedIds().contains(ids[1]) && session->editedIds().contains(ids[2]); },
                             "targets marked retouched"));
  // Read back through the sidecar, which shows the value was stored and not just marked in the
  // session.
  EXPECT_DOUBLE_EQ(awaitResult(sidecars.load(session->projectPath(), ids[2])).exposure(), 0.8);
  EXPECT_TRUE(infoBars().contains(QStringLiteral("|已同步 2 张照片的参数")));
  // One render for each target and none for the source photo.
  EXPECT_TRUE(awaitCondition([&] { return engine.calls.size() == 2 && session->regeneratingIds().isEmpty(); },
                             "thumbnails rebuilt"));
  EXPECT_FALSE(session->isSyncing());
}

TEST_F(PrPageActionsTest, PickedFilesAndDropsImportOnlyPhotos) {
  const QString extra = tempPath(QStringLiteral("photos/new.png"));
  ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB888).save(extra, "PNG"));
  pickedFiles = {extra};
  // This request asks the fixture's pickPhotoFiles, which returns pickedFiles; three photos and
  // one new one make 4.
  ASSERT_TRUE(awaitFuture(actions->photos()->handleAppendRequest(QStringLiteral("file"))));
  EXPECT_EQ(session->images().size(), 4);
  // A drop: only the photos among the dropped files are taken.
  const QString dropped = tempPath(QStringLiteral("drop/x.CR2"));
  QDir().mkpath(tempPath(QStringLiteral("drop")));
  QFile raw(dropped);
  ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
  // The explicit length of 4 keeps the zero byte, at which a plain conversion from the literal
  // would stop after three bytes.
  raw.write(QByteArray("II*\0", 4) + QByteArray(64, '\x01'));  // a TIFF-based camera file's start
  raw.close();
  QFile txt(tempPath(QStringLiteral("drop/x.txt")));
  ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
  txt.close();
  // The folder itself is dropped, so its contents have to be searched. The count rises from 4 to
  // 5: x.CR2 is taken and x.txt is left out.
  ASSERT_TRUE(awaitFuture(actions->importDroppedPaths({tempPath(QStringLiteral("drop"))})));
  EXPECT_EQ(session->images().size(), 5);
}

}  // namespace
}  // namespace zv
