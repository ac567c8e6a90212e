// What the group-photo screens say and select: the import rows, the
// thumbnail's info text, the taps on the strip and the import dialog over
// its progress; the strip's badges and borders.
#include "future_wait.h"
#include "widget_probe.h"
#include "page/component/dialog/dialog_route.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/components/ogp_import_row_text.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/ogp_thumb_texts.h"
#include "service/optimal_group_photo/import/ogp_import_progress_controller.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zv::ogp {
namespace {

// Sets only the fields these tests vary, and the rest of the event keeps its defaults. The strings
// go over as UTF-8, which is what toStdString produces, so the Chinese messages survive the trip.
bridge::OgpImportImageProgress engineEvent(const QString& path, const char* stage, double fraction,
                                           const QString& message) {
  bridge::OgpImportImageProgress e;
  e.path = path.toStdString();
  e.stage = stage;
  e.fraction = fraction;
  e.message = message.toStdString();
  return e;
}

// An unfinished row at progress 0 reads as waiting even when a message has already arrived, so the
// message shows only once progress is above 0.
TEST(OgpImportRowText, EachStateOfARowSaysWhatItShould) {
  struct Case {
    const char* what;
    OgpImportImageItem item;
    QString hint, status;
    bool waiting;
  };
  // An item reads: path, progress from 0 to 1, message, finished, failed. Progress 0.05 gives
  // "5.0%", but the message "排队等待" puts "排队中" in its place until the row is finished. Messages are
  // trimmed, so two blanks count as no message and the hint falls back to "失败" or "已完成".
  const Case cases[] = {
      {"registered", {"/p/a.jpg", 0, QStringLiteral("等待中"), false, false}, "等待导入", "等待中", true},
      {"started at 0 still waits", {"/p/a.jpg", 0, QStringLiteral("正在打开照片"), false, false}, "等待导入", "等待中", true},
      {"running", {"/p/a.jpg", 0.05, QStringLiteral(" 正在打开照片 "), false, false}, "正在打开照片", "5.0%", false},
      {"queued with progress", {"/p/a.jpg", 0.4, QStringLiteral("排队等待"), false, false}, "排队等待", "排队中", false},
      {"done is never queued", {"/p/a.jpg", 1, QStringLiteral("排队等待"), true, false}, "排队等待", "100%", false},
      {"done without message", {"/p/a.jpg", 1, QString(), true, false}, "已完成", "100%", false},
      {"failed without message", {"/p/a.jpg", 1, QStringLiteral("  "), true, true}, "失败", "失败", false},
      {"failed with reason", {"/p/a.jpg", 1, QStringLiteral("无法读取"), true, true}, "无法读取", "失败", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OgpImportRowText t = ogpImportRowText(c.item);
    EXPECT_EQ(t.hint, c.hint);
    EXPECT_EQ(t.status, c.status);
    EXPECT_EQ(t.waiting, c.waiting);
  }
  // Both items are finished at progress 1 and differ only in the failed flag, so that flag alone
  // picks the colour.
  EXPECT_EQ(ogpImportRowText({"/p/a.jpg", 1, {}, true, true}).statusColour, QColor(0xFF6E6E));
  EXPECT_EQ(ogpImportRowText({"/p/a.jpg", 1, {}, true, false}).statusColour, QColor(0x00E64B));
  EXPECT_EQ(formatOgpImportPercent(0), QStringLiteral("0.0%"));
  EXPECT_EQ(formatOgpImportPercent(42.26), QStringLiteral("42.3%"));
  // 42.25 is exact in binary, so this is a true tie. It has to go up to 42.3, where rounding half
  // to even would give 42.2.
  EXPECT_EQ(formatOgpImportPercent(42.25), QStringLiteral("42.3%"));
  EXPECT_EQ(formatOgpImportPercent(140), QStringLiteral("100.0%"));
}

TEST(OgpThumbTexts, InfoTextNamesSizeBytesStatusAndPath) {
  OgpImageModel image;
  // The separators are mixed on purpose: the name starts after the last one of either kind, while
  // the path line must repeat the path unchanged.
  image.path = QStringLiteral("C:\\shots/burst\\IMG_0007.JPG");
  image.width = 6000;
  image.height = 4000;
  // 0.9 MB is 943718.4 bytes, so 943719 is the smallest whole count shown in MB; one byte less,
  // tried below, switches to KB.
  image.fileSize = 943719;
  EXPECT_EQ(ogpThumbFileName(image.path), QStringLiteral("IMG_0007.JPG"));
  // Both marks are set here, yet the status names only the best base; the fewest-issues mark
  // appears when it stands alone, as in the next check.
  EXPECT_EQ(formatOgpImageInfo(image, {false, true, true}),
            QStringLiteral("文件名：IMG_0007.JPG\n尺寸：6000 x 4000\n大小：0.90MB\n状态：原图 / 最佳底图\n路径：") + image.path);
  image.fileSize = 943718;
  // The width stays set: one absent dimension is enough to make the whole size unknown.
  image.height.reset();
  const QStringList lines = formatOgpImageInfo(image, {true, false, true}).split('\n');
  EXPECT_EQ(lines[1], QStringLiteral("尺寸：未知"));
  // 943718 / 1024 is about 921.6, so the expected 921 shows that KB are cut down, not rounded.
  EXPECT_EQ(lines[2], QStringLiteral("大小：921KB"));
  EXPECT_EQ(lines[3], QStringLiteral("状态：已编辑 / 瑕疵最少"));
  image.fileSize.reset();
  EXPECT_EQ(formatOgpImageInfo(image, {}).split('\n')[2], QStringLiteral("大小：未知"));
  // A camera RAW file goes by its own name, not its working copy's.
  image.sourcePath = QStringLiteral("/shots/DSC_0006.dng");
  image.path = QStringLiteral("/p/cache/raw_d1818110e5a7.jpg");
  EXPECT_EQ(ogpShownFileName(image), QStringLiteral("DSC_0006.dng"));
  EXPECT_TRUE(formatOgpImageInfo(image, {}).startsWith(QStringLiteral("文件名：DSC_0006.dng\n")));
}

// The current photo is kept out of the set of others. A range from 1 to 4 therefore gives {2, 3,
// 4}, and a plain tap on a selected photo swaps it with the current one.
TEST(OgpThumbTexts, TapsMoveTheCurrentPhotoAndTheSelection) {
  using K = OgpThumbTapKind;
  struct Case {
    const char* what;
    OgpThumbSelection before;
    int index;
    K kind;
    OgpThumbSelection after;
  };
  // The list has six photos, so index 6 is the first one outside and must change nothing. Toggling
  // off current 4 with {2, 3} selected promotes 2 and leaves {3}; with nothing else selected, 4
  // stays, since there must be a current photo.
  const Case cases[] = {
      {"plain on another", {1, {3}}, 4, K::plain, {4, {}}},
      {"plain on the current", {1, {3}}, 1, K::plain, {1, {3}}},
      {"plain inside the selection swaps", {1, {3}}, 3, K::plain, {3, {1}}},
      {"range hangs on the current", {1, {}}, 4, K::range, {1, {2, 3, 4}}},
      {"range backwards", {4, {}}, 2, K::range, {4, {2, 3}}},
      {"range on the current clears", {2, {0, 5}}, 2, K::range, {2, {}}},
      {"toggle adds", {1, {}}, 3, K::toggle, {1, {3}}},
      {"toggle removes", {1, {3}}, 3, K::toggle, {1, {}}},
      {"toggle on the current takes the smallest", {4, {2, 3}}, 4, K::toggle, {2, {3}}},
      {"toggle on the current alone", {4, {}}, 4, K::toggle, {4, {}}},
      {"outside the list", {1, {3}}, 6, K::plain, {1, {3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ogpApplyThumbTap(c.before, c.index, 6, c.kind), c.after);
  }
  // With both keys held, Shift decides.
  EXPECT_EQ(ogpThumbTapKindFor(Qt::ShiftModifier | Qt::ControlModifier), K::range);
  EXPECT_EQ(ogpThumbTapKindFor(Qt::MetaModifier), K::toggle);
}

// The strip is never shown, so the checks rely on tile() building a tile on demand.
TEST(OgpThumbStripTest, BadgesAndBordersFollowTheState) {
  OgpThumbStrip strip({});
  OgpStripState state;
  for (qint64 id = 1; id <= 4; ++id) {
    OgpImageModel image;
    image.id = id;
    image.path = QStringLiteral("/shots/IMG_%1.jpg").arg(id);
    state.images << image;
  }
  // The current and the other selected photos are positions, while the two marks below are photo
  // ids. Position 1 holds id 2, so that tile gets both the green frame and the badge.
  state.current = 1;
  state.others = {3};
  // The best base is also the one with the fewest issues: "最佳" alone.
  state.bestBaseId = 2;
  state.fewestIssuesId = 2;
  strip.setState(state);
  ASSERT_EQ(strip.tileCount(), 4);
  EXPECT_EQ(strip.tile(1)->badgeText(), QStringLiteral("最佳"));
  EXPECT_EQ(strip.tile(1)->border(), 1);
  EXPECT_EQ(strip.tile(3)->border(), 2);
  EXPECT_EQ(strip.tile(0)->border(), 0);
  // The two marks now fall on different photos, so each badge shows on its own tile. Position 3 is
  // still among the others after the last photo goes, and simply matches no tile.
  state.fewestIssuesId = 3;
  state.images.removeLast();
  strip.setState(state);
  ASSERT_EQ(strip.tileCount(), 3);
  EXPECT_EQ(strip.tile(1)->badgeText(), QStringLiteral("最佳"));
  EXPECT_EQ(strip.tile(2)->badgeText(), QStringLiteral("瑕疵最少"));
  EXPECT_EQ(strip.tile(0)->badgeText(), QString());
  // Nothing in view was painted, so nothing was decoded.
  for (int i = 0; i < strip.tileCount(); ++i) EXPECT_FALSE(strip.tile(i)->pictureRequested()) << i;
}

TEST(OgpImportProgressDialogTest, ThirtyRowsEachTakeTheirOwnLineAtOnceAndKeepThemUnderProgress) {
  QWidget host;
  host.resize(900, 800);
  host.show();
  OgpImportProgressController progress;
  auto* dialog = new OgpImportProgressDialog(&progress, [] {});
  showMyDialog(&host, [dialog](DialogRoute*) { return dialog; });
  testing_support::processPendingEvents();
  QStringList paths;
  for (int i = 0; i < 30; ++i) paths << QStringLiteral("/shots/DSC_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
  progress.registerForImport(paths);
  // Child order need not be the order on screen, so the tops are sorted before neighbours are
  // compared. Geometry is read without running the event loop, so the rows must already be laid
  // out by then.
  const auto rowTops = [&] {
    QList<int> tops;
    for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("ogpImportRow"))) tops << row->geometry().top();
    std::sort(tops.begin(), tops.end());
    return tops;
  };
  // Before any further turn of the event loop, as when the engine keeps
  // the interface thread busy.
  for (int event = 0; event < 40; ++event) {
    // Events 30 to 39 return to rows 0 to 9, so rows are also updated a second time.
    progress.applyEngineImageEvent(engineEvent(paths[event % 30], "started", (event % 10) / 10.0, QStringLiteral("正在检测人脸")));
    const QList<int> tops = rowTops();
    ASSERT_EQ(tops.size(), 30) << "event " << event;
    // Rows that had not been laid out would share one top and differ by 0; 36 pixels is the least
    // distance accepted between neighbours.
    for (int i = 1; i < 30; ++i) ASSERT_GE(tops[i] - tops[i - 1], 36) << "rows " << i - 1 << " and " << i << ", event " << event;
  }
  testing_support::processPendingEvents();
  EXPECT_EQ(rowTops().size(), 30);
  testing_support::saveImageIn(QStringLiteral(ZV_TEST_TMP_DIR "/screenshots/ogp"), dialog->grab().toImage(),
                               QStringLiteral("import_dialog_thirty_rows"));
}

TEST(OgpImportProgressDialogTest, RowsFollowTheEngineAndCloseAsksOnce) {
  QWidget host;
  host.resize(900, 800);
  host.show();
  OgpImportProgressController progress;
  int cancels = 0;
  auto* dialog = new OgpImportProgressDialog(&progress, [&] { ++cancels; });
  showMyDialog(&host, [dialog](DialogRoute*) { return dialog; });
  // Until photos are registered there is no total to show, hence a heading without numbers.
  EXPECT_EQ(dialog->headingText(), QStringLiteral("正在准备照片…"));
  EXPECT_TRUE(dialog->shownRows().isEmpty());

  QStringList paths;
  for (int i = 0; i < 12; ++i) paths << QStringLiteral("/shots/IMG_%1.jpg").arg(i);
  progress.registerForImport(paths);
  EXPECT_EQ(dialog->headingText(), QStringLiteral("共 12 张照片，已导入 0 张"));
  ASSERT_EQ(dialog->shownRows().size(), 12);
  EXPECT_EQ(dialog->shownRows()[0].hint, QStringLiteral("等待导入"));

  progress.applyEngineImageEvent(engineEvent(paths[0], "started", 0.5, QStringLiteral("正在检测人脸")));
  // A late event with a lower fraction must not move the row back: it stays at 50%.
  progress.applyEngineImageEvent(engineEvent(paths[0], "started", 0.3, QStringLiteral("正在检测人脸")));
  EXPECT_EQ(dialog->shownRows()[0].status, QStringLiteral("50.0%"));
  EXPECT_DOUBLE_EQ(dialog->shownRows()[0].percent, 50);
  progress.applyEngineImageEvent(engineEvent(paths[1], "completed", 1, QString()));
  // The repeated completion must not be counted twice. The failure that follows does count as
  // dealt with, so the heading reads 2: one completed and one failed.
  progress.applyEngineImageEvent(engineEvent(paths[1], "completed", 1, QString()));
  progress.applyEngineImageEvent(engineEvent(paths[2], "failed", 0, QString()));
  EXPECT_EQ(dialog->headingText(), QStringLiteral("共 12 张照片，已导入 2 张"));
  EXPECT_EQ(dialog->shownRows()[2].status, QStringLiteral("失败"));
  EXPECT_EQ(dialog->shownRows()[2].hint, QStringLiteral("失败"));
  testing_support::processPendingEvents();
  testing_support::saveImageIn(QStringLiteral(ZV_TEST_TMP_DIR "/screenshots/ogp"), dialog->grab().toImage(),
                               QStringLiteral("import_dialog_rows"));

  // Closing asks first; "继续导入" keeps the import going.
  auto* close = dialog->findChild<QAbstractButton*>(QStringLiteral("ogpImportClose"));
  ASSERT_NE(close, nullptr);
  close->click();
  // Two routes are open: the import dialog and the question on top of it. Popping the last one
  // dismisses the question without an answer.
  ASSERT_EQ(DialogRoute::openRoutes(&host).size(), 2);
  DialogRoute::openRoutes(&host).last()->pop();
  testing_support::processPendingEvents();
  EXPECT_EQ(cancels, 0);
  // Confirmed once, the cancel runs; after the request nothing asks again.
  dialog->handleClose();
  ASSERT_EQ(DialogRoute::openRoutes(&host).size(), 2);
  DialogRoute* question = DialogRoute::openRoutes(&host).last();
  QAbstractButton* confirm = nullptr;
  // The button is found by its text, so a change of wording in the question has to be made here
  // too.
  for (QAbstractButton* b : question->findChildren<QAbstractButton*>()) {
    if (b->text() == QStringLiteral("确定取消")) confirm = b;
  }
  ASSERT_NE(confirm, nullptr);
  confirm->click();
  testing_support::processPendingEvents();
  EXPECT_EQ(cancels, 1);
  // The callback above only counts, so the test makes the request itself. From then on handleClose
  // must open no question, which leaves one route.
  progress.requestCancel();
  EXPECT_EQ(dialog->phaseText(), QStringLiteral("正在取消…"));
  dialog->handleClose();
  EXPECT_EQ(DialogRoute::openRoutes(&host).size(), 1);
  // The dialog was given the address of progress and a lambda that refers to cancels. Both locals
  // are destroyed before host, so the routes are closed while they still exist.
  for (DialogRoute* r : DialogRoute::openRoutes()) r->pop();
  testing_support::processPendingEvents();
}

}  // namespace
}  // namespace zv::ogp
