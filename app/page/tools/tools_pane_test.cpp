/*
 * Drives the tools page and several tool dialogs with synthesized mouse, key and hover events,
 * then checks the resulting state and pictures. Dialogs get service structs in which lambdas over
 * the test's locals replace some functions, so a test can choose the answers and see what was
 * passed. Futures handed back already finished keep those paths short, while some tests keep
 * default services to exercise real ones. Tests that swap the process-wide tracker or openers
 * clear them at the end.
 */
#include "page/tools/tools_pane.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "exif_jpeg.h"
#include "future_wait.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/exif_viewer/exif_viewer_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/tool_dialog_frame.h"
#include "widget_probe.h"

namespace zv {
namespace {

// Covers both halves of a click: the event is recorded whether or not an opener exists, and a
// dialog opens if one does.
TEST(ToolsPane, SevenCardsRecordTheirEventAndOpenTheirDialog) {
  QList<QPair<QString, QString>> events;
  setToolCardTracker([&](const QString& e, const QString& m) { events.append({e, m}); });
  int opened = 0;
  setToolDialogOpener(ToolCardKind::exifViewer, [&](QWidget*) { ++opened; });
  // An empty opener removes the entry, so the jigsaw click below has to record its event and open
  // nothing.
  setToolDialogOpener(ToolCardKind::jigsaw, {});
  ToolsPane pane;
  pane.resize(700, 600);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  const QStringList titles{QStringLiteral("拼图排版"),   QStringLiteral("批量压缩"),  QStringLiteral("批量水印"),
                           QStringLiteral("图片分割"),   QStringLiteral("快速Raw转JPG"), QStringLiteral("图片转PDF"),
                           QStringLiteral("查看EXIF")};
  ASSERT_EQ(pane.cards().size(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(pane.cards()[i]->spec().title, titles[i]);
    EXPECT_EQ(pane.cards()[i]->spec().iconSize, i == 1 ? 34 : 40);
    EXPECT_EQ(pane.cards()[i]->spec().eventName, pane.cards()[i]->spec().moduleCode + QStringLiteral("_enter"));
  }
  // A narrow pane wraps the cards: two per row at 700.
  EXPECT_EQ(pane.cards()[2]->y(), pane.cards()[0]->y() + pane.cards()[0]->height() - 8 + 20);
  testing_support::saveScreenshot(&pane, QStringLiteral("tools/pane"));
  ToolEntryCard* exif = pane.cards()[6];
  // Sends a press and a release to the card, the pair that mouseReleaseEvent needs to run the
  // callback. Exif goes first, then jigsaw, and the event list must keep that order.
  QTest::mouseClick(exif, Qt::LeftButton, Qt::NoModifier, exif->rect().center());
  ToolEntryCard* jigsaw = pane.cards()[0];
  QTest::mouseClick(jigsaw, Qt::LeftButton, Qt::NoModifier, jigsaw->rect().center());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(events, (QList<QPair<QString, QString>>{{QStringLiteral("exif_viewer_enter"), QStringLiteral("exif_viewer")},
                                                   {QStringLiteral("jigsaw_enter"), QStringLiteral("jigsaw")}}));
  // Both functions refer to locals of this test but sit in process-wide storage, so they have to
  // go before it returns. An empty tracker switches recording off; it doesn't bring the default
  // back.
  setToolDialogOpener(ToolCardKind::exifViewer, {});
  setToolCardTracker({});
}

// Counts the frames a widget has painted.
class ToolsPaneFrameCount : public QObject {
 public:
  int frames = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    // Counts at delivery, before the widget has handled the paint; returning false then lets it go
    // on to paint.
    if (event->type() == QEvent::Paint) ++frames;
    return false;
  }
};

// The split card's event comes once from the click and once more from the
// dialog when its first frame is out.
TEST(ToolsPane, TheSplitCardRecordsItsEnterEventAgainAfterTheDialogsFirstFrame) {
  QStringList events;
  setToolCardTracker([&](const QString& e, const QString& m) { events << e + QLatin1Char(':') + m; });
  QPointer<ImageSplitToolDialog> dialog;
  ToolsPaneFrameCount painted;
  // Stays at -1 until the dialog records its event; the track service then stores the paint count
  // of that moment.
  int framesBeforeSecond = -1;
  setToolDialogOpener(ToolCardKind::imageSplit, [&](QWidget* context) {
    // Keeps the default services apart from track, so the dialog's own event lands in the same
    // list as the card's.
    ImageSplitDialogServices services = defaultImageSplitDialogServices();
    services.track = [&](const QString& e, const QString& m, const TrackOptions&) {
      framesBeforeSecond = painted.frames;
      events << e + QLatin1Char(':') + m;
    };
    // services and context are captured by reference and last only as long as the opener runs, so
    // the dialog must be built before showToolDialog returns. The null check right after the click
    // confirms it.
    showToolDialog(context, [&](QWidget* route) {
      dialog = new ImageSplitToolDialog(toolWindowSize(context), services, route);
      dialog->installEventFilter(&painted);
      return dialog.data();
    });
  });
  ToolsPane pane;
  pane.resize(1000, 700);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  ToolEntryCard* split = pane.cards()[3];
  ASSERT_EQ(split->spec().kind, ToolCardKind::imageSplit);
  QTest::mouseClick(split, Qt::LeftButton, Qt::NoModifier, split->rect().center());
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(dialog->parentWidget(), DialogRoute::of(dialog));
  EXPECT_EQ(events, QStringList{QStringLiteral("image_split_enter:image_split")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, 5000));
  EXPECT_EQ(events[1], QStringLiteral("image_split_enter:image_split"));
  // At least one paint event must have reached the dialog before its own record. An event sent
  // from the constructor would leave 0 here.
  EXPECT_GE(framesBeforeSecond, 1);
  // Later frames record nothing.
  dialog->repaint();
  QTest::qWait(100);
  EXPECT_EQ(events.size(), 2);
  QTest::keyClick(DialogRoute::of(dialog), Qt::Key_Escape);
  // The QPointer turns null when the dialog is deleted, so this waits for destruction and not
  // merely for hiding.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
  setToolDialogOpener(ToolCardKind::imageSplit, {});
  setToolCardTracker({});
}

// The card keeps its drawing between repaints: hovering must still redraw it
// lifted and green-edged, and leaving must bring back the first picture.
TEST(ToolsPane, AHoveredCardIsDrawnAgainAndLeavingRestoresIt) {
  ToolsPane pane;
  pane.resize(700, 600);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  ToolEntryCard* card = pane.cards()[1];
  // grab() goes through paintEvent, so a cache that isn't refreshed would show up in the later
  // pictures.
  const QImage resting = card->grab().toImage();
  const QPointF at = card->rect().center();
  QEnterEvent enter(at, card->mapTo(card->window(), at), card->mapToGlobal(at));
  QApplication::sendEvent(card, &enter);
  // The hover animation takes 180 ms; 400 ms leaves room for it to reach (1, 0).
  QTest::qWait(400);
  const QImage hovered = card->grab().toImage();
  EXPECT_NE(hovered, resting);
  // The top edge, lifted by 3 pixels, takes the accent.
  const QColor edge = hovered.pixelColor(card->width() / 2, 1);
  // Hovered, the card's top lies at y = 1.5, so its 1 pixel outline covers row 1, where the accent
  // at alpha 0.55 lifts green well above red. At rest the top is at 4.5 and this row holds no
  // outline.
  EXPECT_GT(edge.green(), edge.red() + 30) << edge.name().toStdString();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  QTest::qWait(400);
  // Exact equality can be asked for because the animation ends on (0, 0) itself, giving drawCard
  // the same inputs as for the resting picture.
  EXPECT_EQ(card->grab().toImage(), resting);
}

TEST(BatchCompressDialog, StartNeedsPhotosAndTheModeSwitchShowsItsBox) {
  BatchCompressDialogServices services;
  services.compress = [](const QString&, const QString&, quint32, quint8, quint64) {
    return QtFuture::makeReadyFuture(BatchCompressResult{});
  };
  BatchCompressDialog dialog(QSize(1400, 900), services);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_FALSE(dialog.startButton()->isEnabled());
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/compress_empty"));
  // The count of 2 checked below shows that the upper-case .PNG is taken just like .jpg.
  dialog.controller()->addFiles({QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.PNG")});
  EXPECT_TRUE(dialog.startButton()->isEnabled());
  auto* count = dialog.findChild<QLabel*>(QStringLiteral("compressCount"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("已选 2 张"));
  auto* target = dialog.findChild<QLineEdit*>(QStringLiteral("compressTarget"));
  ASSERT_NE(target, nullptr);
  // isVisible() also needs the ancestors shown, so without dialog.show() this would pass for the
  // wrong reason.
  EXPECT_FALSE(target->isVisible());
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("compressModeTarget")), Qt::LeftButton);
  EXPECT_EQ(dialog.controller()->compressMode, 1);
  EXPECT_TRUE(target->isVisible());
  // The letter is dropped on entry: typing 1, 2, a, 3 leaves 123 in the controller.
  QTest::keyClicks(target, QStringLiteral("12a3"));
  EXPECT_EQ(dialog.controller()->targetSizeText, QStringLiteral("123"));
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/compress_target_mode"));
}

TEST(ExifViewerDialog, TableCopyAndTheNoExifBanner) {
  // pick and answer are captured by reference, so changing them later steers the next load of the
  // same dialog.
  QString pick = QStringLiteral("/photos/a.jpg");
  QList<ExifTableEntry> answer{{QStringLiteral("EXIF FNumber"), QStringLiteral("F2.8")},
                               {QStringLiteral("Image Artist"), QString(1500, QLatin1Char('x'))},
                               {QStringLiteral("Image Make"), QStringLiteral("Canon")}};
  QString copied;
  ExifViewerDialogServices services;
  services.pickImage = [&](QWidget*) { return pick; };
  services.read = [&](const QString&) { return QtFuture::makeReadyFuture(answer); };
  services.copy = [&](const QString& text) { copied = text; };
  ExifViewerDialog dialog(QSize(1400, 900), services);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/exif_empty"));
  ASSERT_TRUE(testing_support::awaitFuture(dialog.pickAndLoad()));
  const QAbstractItemModel* rows = dialog.table()->model();
  ASSERT_EQ(rows->rowCount(), 3);
  // Long values are shortened for display: 1500 characters show as the first 1200 plus a note of
  // the full length. The copied text further down must still carry the full 1500.
  EXPECT_EQ(rows->index(1, 2).data().toString(), QString(1200, QLatin1Char('x')) + QStringLiteral("…（共 1500 字符）"));
  EXPECT_EQ(rows->index(2, 1).data().toString(), QStringLiteral("厂商/品牌"));
  EXPECT_TRUE(dialog.copyButton()->isEnabled());
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/exif_table"));
  QTest::mouseClick(dialog.copyButton(), Qt::LeftButton);
  EXPECT_EQ(copied.count(QLatin1Char('\n')), 3);
  EXPECT_TRUE(copied.contains(QString(1500, QLatin1Char('x'))));

  // A cancelled picker keeps the table; a file without EXIF shows the banner.
  pick.clear();
  // The picker now returns an empty string, which the dialog has to take as a cancel and not as a
  // path to read.
  ASSERT_TRUE(testing_support::awaitFuture(dialog.pickAndLoad()));
  EXPECT_EQ(dialog.entries().size(), 3);
  pick = QStringLiteral("/photos/plain.jpg");
  answer.clear();
  ASSERT_TRUE(testing_support::awaitFuture(dialog.pickAndLoad()));
  EXPECT_EQ(dialog.errorText(), QStringLiteral("未解析到 EXIF 标签（可能无 EXIF 或格式不受支持）"));
  EXPECT_FALSE(dialog.copyButton()->isEnabled());
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/exif_none"));
}

// The real reader on a sound JPEG whose EXIF block is broken: the banner
// says so in Chinese, and the table stays empty.
TEST(ExifViewerDialog, ABrokenExifBlockShowsTheReadFailureBanner) {
  QTemporaryDir dir;
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(90, 140, 60));
  const QString path = dir.filePath(QStringLiteral("坏EXIF.jpg"));
  {
    // The inner scope closes the file, which flushes the bytes to disk before the dialog reads
    // them.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing_support::jpegWithApp1(image, testing_support::malformedExifPayloads().first().second));
  }
  ExifViewerDialogServices services = defaultExifViewerDialogServices();
  services.pickImage = [&](QWidget*) { return path; };
  ExifViewerDialog dialog(QSize(1400, 900), services);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_TRUE(testing_support::awaitFuture(dialog.pickAndLoad()));
  // A damaged block and an absent one get different texts; the test before this one expects the
  // message for no tags.
  EXPECT_EQ(dialog.errorText(), QStringLiteral("读取失败：EXIF 数据已损坏"));
  EXPECT_TRUE(dialog.entries().isEmpty());
  EXPECT_FALSE(dialog.copyButton()->isEnabled());
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/exif_broken"));
}

// The real picker behind the dialog names its files in Chinese.
TEST(ExifViewerDialog, ThePhotoPickerNamesItsFilesInChinese) {
  QString shownFilter;
  // pickImage doesn't return until the picker closes, so the test can't act on the picker after
  // the call. The timer is started first and fires inside the picker's own event loop, where it
  // reads the filter and closes the window.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!picker || !picker->isVisible()) return;
    shownFilter = picker->selectedNameFilter();
    picker->resize(760, 420);
    testing_support::saveScreenshot(picker, QStringLiteral("tools/exif_picker"));
    picker->reject();
  });
  poll.start(20);
  // reject() counts as a cancel, so the returned path has to be empty.
  EXPECT_TRUE(defaultExifViewerDialogServices().pickImage(nullptr).isEmpty());
  poll.stop();
  EXPECT_TRUE(shownFilter.startsWith(QStringLiteral("照片 ("))) << shownFilter.toStdString();
  EXPECT_TRUE(shownFilter.contains(QStringLiteral("*.heic")));
}

TEST(ImageToPdfDialog, SettingsReachTheEngineAndTheSortMenuKeepsItsMarks) {
  QTemporaryDir dir;
  QStringList photos;
  // The sizes of 30, 10 and 20 bytes don't follow the order of adding, so sorting by size has to
  // change the list.
  for (const auto& [name, bytes] : {std::pair{"c.jpg", 30}, std::pair{"a.png", 10}, std::pair{"b.jpg", 20}}) {
    photos << dir.filePath(QString::fromLatin1(name));
    QFile f(photos.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
  }
  QList<QPair<QStringList, ImageToPdfParams>> calls;
  ImageToPdfDialogServices services;
  services.exportPdf = [&](const QStringList& paths, const QString&, const ImageToPdfParams& params) {
    calls.append({paths, params});
    return QtFuture::makeReadyFuture<bridge::ClusterProgress>();
  };
  // Answers with a folder for per-image export and an empty path for a merged one, so the export
  // below gets a destination only if the per-image setting has taken effect.
  services.pickDestination = [&](QWidget*, bool merged) { return merged ? QString() : dir.path(); };
  ImageToPdfDialog dialog(QSize(1400, 900), services);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_FALSE(dialog.sortButton()->isEnabled());
  ImageToPdfToolController* c = dialog.controller();
  c->addFiles(photos);
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pdfCount"))->text(), QStringLiteral("共 3 张"));

  auto* paper = dialog.findChild<QComboBox*>(QStringLiteral("pdfPaper"));
  paper->setFocus();
  QTest::keyClick(paper, Qt::Key_Down);
  EXPECT_EQ(c->paper, 1);
  auto* margin = dialog.findChild<QComboBox*>(QStringLiteral("pdfMargin"));
  margin->setFocus();
  QTest::keyClick(margin, Qt::Key_End);
  EXPECT_EQ(c->margin, 2);
  // On the indicator: a radio button takes clicks on its indicator and label only.
  for (const char* name : {"pdfLandscape", "pdfPerImage"}) {
    auto* radio = dialog.findChild<QRadioButton*>(QString::fromLatin1(name));
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(8, radio->height() / 2));
  }
  EXPECT_EQ(c->orientation, 1);
  EXPECT_FALSE(c->mergeExport);

  // "大小" then "递减" from the menu, which stays open with the new marks.
  dialog.openSortMenu();
  // Looks the action up by label among the visible menus on each call, so a check made after a
  // trigger doesn't rely on a pointer fetched before it.
  auto menuAction = [&](const QString& label) -> QAction* {
    for (QMenu* menu : dialog.findChildren<QMenu*>(QStringLiteral("pdfSortMenu"))) {
      if (!menu->isVisible()) continue;
      for (QAction* a : menu->actions()) {
        if (a->text() == label) return a;
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return menuAction(QStringLiteral("大小")) != nullptr; }, 5000));
  menuAction(QStringLiteral("大小"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { auto* a = menuAction(QStringLiteral("大小")); return a && a->isChecked(); }, 5000));
  // Added as c (30), a (10), b (20); rising size gives a, b, c, which is indices 1, 2, 0.
  EXPECT_EQ(c->photos, (QStringList{photos[1], photos[2], photos[0]}));
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/pdf_sort_menu"));
  menuAction(QStringLiteral("递减"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { auto* a = menuAction(QStringLiteral("递减")); return a && a->isChecked(); }, 5000));
  EXPECT_TRUE(menuAction(QStringLiteral("大小"))->isChecked());
  // Falling size reverses that to c, b, a: indices 0, 2, 1. The size mark must stay set, as key
  // and direction are separate choices.
  EXPECT_EQ(c->photos, (QStringList{photos[0], photos[2], photos[1]}));

  QTest::mouseClick(dialog.exportButton(), Qt::LeftButton);
  // Waits for exporting to drop as well as for the call, so the dialog is idle again when the list
  // is cleared below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty() && !c->exporting; }, 5000));
  EXPECT_EQ(calls[0].first, c->photos);
  EXPECT_EQ(calls[0].second.paper, 1);
  EXPECT_EQ(calls[0].second.orientation, 1);
  EXPECT_EQ(calls[0].second.margin, 2);
  // perImage is the inverse of mergeExport: the radio button set mergeExport to false, which
  // arrives here as 1.
  EXPECT_EQ(calls[0].second.perImage, 1);

  // "清空" asks nothing; the close button then closes at once.
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pdfClear")), Qt::LeftButton);
  EXPECT_TRUE(c->photos.isEmpty());
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("pdfClear"))->isEnabled());
}

}  // namespace
}  // namespace zv
