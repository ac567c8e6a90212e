// The export dialogs as the photographer uses them: the picked photos and
// their RAW files copied into a chosen folder, the star filter's count and
// lists, cancelled pickers, and failures that name what failed and take the
// overlay away.
#include "page/pick_photo/export/pick_export_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/pick_photo/export/pick_export_filter_panel.h"
#include "page/pick_photo/pick_title_bar_actions.h"
#include "pick/pick_controller_fixture.h"
#include "tool_output.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::shownInfoBarTexts;

// Drives the real dialogs on a visible host window, with scripted pickers in place of the
// platform's and usage events collected as strings. Files go to a temporary folder that disappears
// with the fixture.
class PickExportWalk : public testing_support::PickControllerFixture {
 protected:
  void SetUp() override {
    PickControllerFixture::SetUp();
    ASSERT_TRUE(out_.isValid());
    host_ = std::make_unique<QWidget>();
    host_->resize(1100, 760);
    host_->show();
    PickExportPickers pickers;
    // Each call uses up one queued answer, and an empty queue acts as a cancelled picker. A test
    // cancels simply by queuing nothing.
    pickers.folder = [this](QWidget*) {
      ++folderAsks;
      return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    };
    // The suggestion is recorded even when the answer is empty. Unlike the folder queue,
    // `saveAnswer` stays in force for later calls until a test changes it.
    pickers.saveFile = [this](QWidget*, const QString& suggested) {
      suggestions << suggested;
      return saveAnswer;
    };
    setPickExportPickersForTesting(pickers);
    // Joins the event name and its result: a result of 1 gives "pick_photo_export_finish:1", and
    // an event without a result ends in ":-1".
    setPickExportTrackForTesting([this](const QString& e, const QString&, const TrackOptions& o) {
      events << e + QLatin1Char(':') + QString::number(o.result.value_or(-1));
    });
  }
  // Dialogs are popped first, since they use the controller and the host. The pickers and the
  // track capture `this` and outlive the fixture unless cleared, and a leftover overlay count
  // would leak into the next test. Pending events run while the host still exists, and the base
  // fixture goes last.
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    setPickExportPickersForTesting({});
    setPickExportTrackForTesting({});
    ViewUtilLoading::releaseAll();
    testing_support::processPendingEvents();
    host_.reset();
    PickControllerFixture::TearDown();
  }
  // Writes P0.jpg to P3.jpg before opening, so photoList() has four entries. Mode 0 is used by the
  // check mode tests, 1 by the star test.
  PickPhotoController& openProject(int pickMode) {
    for (int i = 0; i < 4; ++i) testing_support::writePickJpeg(photoPath(QStringLiteral("P%1.jpg").arg(i)), 64, 48, i);
    const PpProject project = makeProject({{"pick_phase", kPpPhasePicked}});
    EXPECT_TRUE(testing_support::awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(project.id)));
    // An UPDATE changes nothing if the row is absent, so the settings have to be created by the
    // line above first.
    exec(QStringLiteral("UPDATE pp_project_settings SET pick_mode = ? WHERE project_id = ?"), {pickMode, project.id});
    return open(project);
  }
  // Waits until an open route contains a body of the wanted type. On a timeout it records a
  // failure but still returns null, so callers assert the pointer before using it.
  template <typename Body>
  Body* body() {
    Body* found = nullptr;
    EXPECT_TRUE(awaitCondition([&] {
      for (DialogRoute* r : DialogRoute::openRoutes()) {
        if (auto* b = r->findChild<Body*>()) found = b;
      }
      return found != nullptr;
    }, "dialog"));
    return found;
  }
  QString outPath(const QString& name) const { return out_.filePath(name); }
  QStringList outFiles() const { return QDir(out_.path()).entryList(QDir::Files, QDir::Name); }

  std::unique_ptr<QWidget> host_;
  QStringList folderAnswers;
  int folderAsks = 0;
  QStringList suggestions;
  QString saveAnswer;
  QStringList events;

 private:
  QTemporaryDir out_;
};

// Three photos are picked but one file is deleted, so the dialog counts 3 while the export reports
// 2. A missing source is left out without turning the result into a failure.
TEST_F(PickExportWalk, PickedPhotosWithTheirRawFilesArriveAndTheCountsAreShown) {
  PickPhotoController& c = openProject(0);
  for (int i : {0, 1, 3}) ASSERT_TRUE(testing_support::awaitResult(QFuture<bool>(c.check(c.photoList()[i]))));
  const QString debianCr2 = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
  if (!QFileInfo::exists(debianCr2)) GTEST_SKIP() << "rawtran-doc is not installed";
  QDir().mkpath(outPath("raw"));
  // A RAW file belongs to a photo by its base name: P0.CR2 goes with P0.jpg and P3.dng with
  // P3.jpg. P1 gets none.
  ASSERT_TRUE(QFile::copy(debianCr2, outPath("raw/P0.CR2")));
  testing_support::writePickJpeg(outPath("raw/P3.dng"));
  QFile::remove(photoPath("P1.jpg"));  // a picked photo gone from the folder
  showExportPhotosDialog(host_.get(), &c, false);
  auto* dialog = body<PickExportPhotosBody>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->summary()->text().contains(QStringLiteral(">3</span> 张照片")));
  // isVisible() also needs the ancestors to be shown, which is why SetUp shows the host. Without
  // that, this check would pass for the wrong reason.
  EXPECT_FALSE(dialog->typeRow()->isVisible()) << "no retouch preset";
  EXPECT_FALSE(dialog->rawChooseButton()->isVisible());
  dialog->rawBox()->setChecked(true);
  EXPECT_TRUE(dialog->rawChooseButton()->isVisible());
  // A cancelled picker changes nothing.
  QTest::mouseClick(dialog->rawChooseButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->rawFolderLabel()->text().isEmpty());
  folderAnswers << outPath("raw");
  QTest::mouseClick(dialog->rawChooseButton(), Qt::LeftButton);
  // The tooltip is checked because it holds the whole path, whereas the label's text may be
  // shortened to fit.
  EXPECT_FALSE(dialog->rawFolderLabel()->toolTip().isEmpty());
  testing_support::saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/export_photos_dialog"));
  // The RAW folder click used up the only queued answer, so this click meets a cancelled target
  // picker.
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  EXPECT_EQ(DialogRoute::openRoutes().size(), 1) << "a cancelled target picker keeps the dialog";
  const QString target = outPath("target");
  QDir().mkpath(target);
  folderAnswers << target;
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return !events.isEmpty(); }, "export finished"));
  EXPECT_EQ(events, QStringList({"pick_photo_export_finish:1"}));
  EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name), QStringList({"P0.CR2", "P0.jpg", "P3.dng", "P3.jpg"}));
  // The finish event can be recorded before the continuation that releases the overlay has run, so
  // this needs its own wait. The success bar is raised in that same continuation and can then be
  // read directly.
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay gone"));
  EXPECT_TRUE(shownInfoBarTexts(host_.get(), InfoBarSeverity::success)
                  .contains(QStringLiteral("已导出 2 张照片，2 个 Raw 文件")));
}

// A plain file stands where a parent folder would be needed, so "blocker/inside" can't be created.
// This fails for any user, while permission bits would not stop root.
TEST_F(PickExportWalk, ACopyIntoAFolderThatCannotTakeFilesNamesTheFailure) {
  PickPhotoController& c = openProject(0);
  ASSERT_TRUE(testing_support::awaitResult(QFuture<bool>(c.check(c.photoList()[0]))));
  QFile blocker(outPath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  showExportPhotosDialog(host_.get(), &c, false);
  auto* dialog = body<PickExportPhotosBody>();
  ASSERT_TRUE(dialog);
  folderAnswers << outPath("blocker/inside");
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return !shownInfoBarTexts(host_.get(), InfoBarSeverity::error).isEmpty(); }, "failure"));
  const QString text = shownInfoBarTexts(host_.get(), InfoBarSeverity::error).first();
  EXPECT_TRUE(text.startsWith(QStringLiteral("导出失败: "))) << text.toStdString();
  EXPECT_TRUE(text.contains(outPath("blocker/inside"))) << text.toStdString();
  // The bar shows the text whole, the folder's name and the reason too.
  for (InfoBarEntry* bar : host_->findChildren<InfoBarEntry*>()) {
    EXPECT_TRUE(testing_support::infoBarTextsCutShort(bar).isEmpty()) << text.toStdString();
  }
  // No wait is needed: the overlay is released before the error bar is raised, and the bar has
  // been seen.
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_EQ(events, QStringList({"pick_photo_export_finish:0"}));
}

// P0 has five stars and flag 2, P1 two stars, P2 only flag 1, and P3 nothing. Each filter step
// below picks a different subset of these four.
TEST_F(PickExportWalk, TheStarFilterCountsAndTheSpreadsheetHoldsThePassingPhotos) {
  PickPhotoController& c = openProject(1);
  const QList<LocalPhotoPtr> p = c.photoList();
  ASSERT_TRUE(testing_support::awaitFuture(QFuture<void>(c.updateStars(p[0], 5))));
  ASSERT_TRUE(testing_support::awaitFuture(QFuture<void>(c.updateFlag(p[0], 2))));
  ASSERT_TRUE(testing_support::awaitFuture(QFuture<void>(c.updateStars(p[1], 2))));
  ASSERT_TRUE(testing_support::awaitFuture(QFuture<void>(c.updateFlag(p[2], 1))));  // a flag and no star
  showStarListExportDialog(host_.get(), &c, PickListKind::spreadsheet);
  auto* dialog = body<PickStarListBody>();
  ASSERT_TRUE(dialog);
  // The dialog opens with a star condition already set: P0 and P1 pass, while P2 has a flag but no
  // star and stays out.
  EXPECT_TRUE(dialog->filterPanel()->countLabel()->text().contains(QStringLiteral(">2</span> 张")));
  QTest::mouseClick(dialog->filterPanel()->flagButton(2), Qt::LeftButton);
  EXPECT_EQ(dialog->filtered(), QList<LocalPhotoPtr>({p[0]}));
  // A second click on the same flag lifts that condition again, leaving only the star condition
  // for the next step.
  QTest::mouseClick(dialog->filterPanel()->flagButton(2), Qt::LeftButton);
  QTest::mouseClick(dialog->filterPanel()->starButton(1), Qt::LeftButton);  // lit star again: no star condition
  EXPECT_EQ(dialog->filtered().size(), 4) << "no condition lists every photo";
  // Two stars means at least two: P0 with five passes as well as P1 with exactly two.
  QTest::mouseClick(dialog->filterPanel()->starButton(2), Qt::LeftButton);
  EXPECT_EQ(dialog->filtered(), QList<LocalPhotoPtr>({p[0], p[1]}));
  testing_support::saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/star_excel_dialog"));
  // A cancelled save picker keeps the dialog; then the file is written.
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  // `saveAnswer` is still empty, so this export is cancelled, yet the suggested name has been
  // recorded and can be checked.
  ASSERT_EQ(suggestions.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^星标照片_\\d{13}\\.xlsx$")).match(suggestions[0]).hasMatch())
      << suggestions[0].toStdString();
  EXPECT_EQ(DialogRoute::openRoutes().size(), 1);
  saveAnswer = outPath("stars.xlsx");
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  // The bar comes a moment after the overlay is released, so once it is visible the count below
  // must already be zero.
  ASSERT_TRUE(awaitCondition([&] { return shownInfoBarTexts(host_.get(), InfoBarSeverity::success).contains("已保存"); }, "saved"));
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  int code = -1;
  // Reads the workbook with an independent library. Empty cells become empty strings, and join()
  // raises on a number, so a cell that isn't text shows up as a nonzero exit code.
  const QString read = testing_support::toolOutput(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                      "print('\\n'.join('|'.join('' if c.value is None else c.value for c in r) for r in ws.iter_rows()))"),
       saveAnswer},
      &code);
  ASSERT_EQ(code, 0) << read.toStdString();
  // Flag 2 is written as ✗ and the stars as symbols. P2 and P3 are absent because they fail the
  // filter that was set when the file was saved.
  EXPECT_EQ(read.trimmed().split(QLatin1Char('\n')),
            QStringList({"文件名|星标|旗标|标记|备注", "P0.jpg|★★★★★|✗||", "P1.jpg|★★|||"}));
  // LibreOffice reads the sheet the dialog wrote.
  const QString profile = QStringLiteral("-env:UserInstallation=file://") + outPath("office");
  int converted = -1;
  testing_support::toolOutput(QStringLiteral("soffice"),
                              {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                               QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                               outPath(QString()), saveAnswer},
                              &converted);
  ASSERT_EQ(converted, 0);
  QFile csv(outPath("stars.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(csv.readAll()).trimmed().split(QLatin1Char('\n')),
            QStringList({"文件名,星标,旗标,标记,备注", "P0.jpg,★★★★★,✗,,", "P1.jpg,★★,,,"}));
}

// Walks one list export through its four ends: nothing picked, save cancelled, saved, and write
// failed. After each one that reaches the picker, the overlay has to be gone.
TEST_F(PickExportWalk, CheckModeListsAskFirstSayWhenNothingIsPickedAndReportAFailedWrite) {
  PickPhotoController& c = openProject(0);
  exportPickedList(host_.get(), &c, PickListKind::text);
  EXPECT_TRUE(shownInfoBarTexts(host_.get(), InfoBarSeverity::warning).contains(QStringLiteral("尚未选择任何照片")));
  EXPECT_TRUE(DialogRoute::openRoutes().isEmpty());
  // P2 is picked before P0 on purpose: the text file below lists P0 first, so the order is that of
  // the photos and not of the picking.
  ASSERT_TRUE(testing_support::awaitResult(QFuture<bool>(c.check(c.photoList()[2]))));
  ASSERT_TRUE(testing_support::awaitResult(QFuture<bool>(c.check(c.photoList()[0]))));
  // Clicks the visible "确定" button in any open route. If none appears, the expectation fails and
  // no click is made.
  const auto confirm = [&] {
    QPushButton* ok = nullptr;
    EXPECT_TRUE(awaitCondition([&] {
      for (DialogRoute* r : DialogRoute::openRoutes()) {
        for (QPushButton* b : r->findChildren<QPushButton*>()) {
          if (b->text() == QStringLiteral("确定") && b->isVisible()) ok = b;
        }
      }
      return ok != nullptr;
    }, "question"));
    if (ok) QTest::mouseClick(ok, Qt::LeftButton);
  };
  // Cancelled save: the overlay goes and nothing is written.
  exportPickedList(host_.get(), &c, PickListKind::text);
  confirm();
  ASSERT_TRUE(awaitCondition([&] { return suggestions.size() == 1; }, "picker"));
  EXPECT_TRUE(suggestions[0].startsWith(QStringLiteral("已选照片_")));
  // The picker's answer and the release on cancel happen in one callback, so once the suggestion
  // is seen the overlay is already gone.
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  saveAnswer = outPath("picked.txt");
  exportPickedList(host_.get(), &c, PickListKind::text);
  confirm();
  ASSERT_TRUE(awaitCondition([&] { return shownInfoBarTexts(host_.get(), InfoBarSeverity::success).contains("已保存"); }, "saved"));
  QFile txt(saveAnswer);
  ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
  // Names are separated by a comma and a line break, with nothing after the last one.
  EXPECT_EQ(txt.readAll(), QByteArray("P0.jpg,\nP2.jpg"));
  // A path that cannot be written: the failure names it and the overlay goes.
  saveAnswer = outPath("picked.txt/inside.xlsx");
  exportPickedList(host_.get(), &c, PickListKind::spreadsheet);
  confirm();
  ASSERT_TRUE(awaitCondition([&] { return !shownInfoBarTexts(host_.get(), InfoBarSeverity::error).isEmpty(); }, "failure"));
  const QString text = shownInfoBarTexts(host_.get(), InfoBarSeverity::error).first();
  EXPECT_TRUE(text.startsWith(QStringLiteral("导出失败: "))) << text.toStdString();
  // The file by its name and the system's cause in Chinese.
  EXPECT_TRUE(text.contains(QStringLiteral("inside.xlsx：路径中有一级不是文件夹"))) << text.toStdString();
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
}

TEST_F(PickExportWalk, TheTitleBarOffersTheExportsOnlyOnceAConfirmedPickHasSomethingToExport) {
  PickPhotoController& c = openProject(0);
  // Lives on the stack, so it is destroyed at the end of the test, before TearDown resets the host
  // and the controller.
  PickTitleBarActions bar(&c, host_.get());
  bar.show();
  EXPECT_TRUE(bar.playButton()->isVisible());
  EXPECT_FALSE(bar.exportButton()->isVisible()) << "nothing picked";
  ASSERT_TRUE(testing_support::awaitResult(QFuture<bool>(c.check(c.photoList()[1]))));
  // openProject() stores the picked phase, so this block runs only if the project is not in that
  // phase after the check. Either way the wait below starts from a confirmed pick.
  if (c.project().pickPhase != kPpPhasePicked) {
    EXPECT_FALSE(bar.exportButton()->isVisible()) << "picked but not confirmed";
    ASSERT_TRUE(testing_support::awaitFuture(QFuture<void>(c.persistPickPhase(kPpPhasePicked))));
  }
  ASSERT_TRUE(awaitCondition([&] { return bar.exportButton()->isVisible(); }, "export group"));
  EXPECT_TRUE(bar.txtButton()->isVisible());
  EXPECT_TRUE(bar.excelButton()->isVisible());
  QTest::mouseClick(bar.exportButton(), Qt::LeftButton);
  // Shows that the button opens the copy dialog. It is left open here, and TearDown pops it.
  EXPECT_NE(body<PickExportPhotosBody>(), nullptr);
}

}  // namespace
}  // namespace zv
