// A photographer looks at and hands over a client pick on the real program,
// from the rail's pick pane: a project over six 24-megapixel photos made
// here, the viewer of all photos stepped, zoomed and picked from by keys,
// three photos compared, the pick confirmed through the dock, the viewer of
// picked photos, the slide show, and the exports: the picked photos with
// their RAW files into a folder that takes no files ("导出失败: " naming
// it) and into one that does, and the spreadsheet list, which LibreOffice
// reads. The interface thread's busiest turn is measured step by step.
// Each step leaves a screenshot in screenshots/e2e_pick_photo.
#include "day_phases.h"
#include "freeze_bounds.h"
#include "day_walk_support.h"
#include "pick_grid_settled.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/pick_photo/dock/pick_floating_dock.h"
#include "page/pick_photo/export/pick_export_dialogs.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/pick_photo/pick_title_bar_actions.h"
#include "page/pick_photo/viewer/pick_compare_grid.h"
#include "page/pick_photo/viewer/pick_gallery_page.h"
#include "page/pick_photo/viewer/pick_slide_play_page.h"
#include "page/pick_photo/viewer/pick_viewer_marks.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/viewer/pick_viewer_strip.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "real_size_photo_files.h"
#include "skin_oval_shoot.h"
#include "tool_output.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>

#include <unistd.h>

namespace zv {
namespace {

using e2e::clickCentre;
using e2e::pickGridSettled;
using e2e::kStepMs;
using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::shownInfoBarTexts;
using testing_support::toolOutput;

constexpr int kViewDayPane = 0;
constexpr int kViewDayPhotos = 6;
constexpr int kViewDayLoadMs = 240000;

class PickViewDay : public e2e::DayWalk {
 protected:
  PickViewDay() : DayWalk(QStringLiteral("zv_pick_view_day")) {}

  void TearDown() override {
    if (!immutable_.isEmpty()) toolOutput(QStringLiteral("chattr"), {QStringLiteral("-i"), immutable_});
    DayWalk::TearDown();
  }

  // Six 24-megapixel photos, DSC_0001.jpg to DSC_0006.jpg.
  QString writeShoot() {
    const QString folder = work_.filePath(QStringLiteral("客片"));
    e2e::SkinOvalShoot shoot;
    shoot.count = kViewDayPhotos;
    return e2e::writeSkinOvalShoot(folder, shoot) ? folder : QString();
  }

  // A folder no file can be written into, or empty when this machine
  // cannot make one (as root only an immutable folder refuses files).
  QString unwritableFolder() {
    const QString folder = work_.filePath(QStringLiteral("只读"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (geteuid() == 0) {
      int code = -1;
      toolOutput(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}, &code);
      if (code == 0) immutable_ = folder;
    }
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
      probe.close();
      probe.remove();
      return {};
    }
    return folder;
  }

  static bool viewerSettled(PickGalleryPage* viewer) {
    PickViewerStripCanvas* strip = viewer->strip()->canvas();
    bool main = viewer->photoView()->pictureShown();
    if (viewer->compareSet().active()) {
      main = true;
      for (int i = 0; i < viewer->compareGrid()->cellCount(); ++i) main = main && viewer->compareGrid()->cellView(i)->pictureShown();
    }
    return main && strip->askedThumbs() > 0 && strip->readyThumbs() == strip->askedThumbs();
  }
  template <typename T>
  static T* routeChild() {
    for (DialogRoute* r : DialogRoute::openRoutes()) {
      if (auto* found = r->findChild<T*>()) return found;
    }
    return nullptr;
  }
  static QPushButton* dialogButton(const QString& text) {
    for (DialogRoute* route : DialogRoute::openRoutes())
      for (QPushButton* b : route->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  bool barShown(InfoBarSeverity severity, const std::function<bool(const QString&)>& match) {
    return awaitCondition(
        [&] {
          for (const QString& t : shownInfoBarTexts(top_, severity))
            if (match(t)) return true;
          return false;
        },
        "info bar", kStepMs);
  }
  // The pointer moved over [w] to [at], as the window hands it on (the
  // test's moves of the system cursor do not reach this window's widgets).
  static void hover(QWidget* w, const QPoint& at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::qWait(30);
  }
  static void key(QWidget* w, int k) {
    QTest::keyClick(w, Qt::Key(k));
    QTest::qWait(30);
  }
  // [settleMs] lets an info bar finish coming in first.
  void shot(const QString& name, int settleMs = 0) {
    phases_.outside([&] {
      if (settleMs > 0) QTest::qWait(settleMs);
      testing_support::saveScreenshot(top_, QStringLiteral("e2e_pick_photo/view_day_") + name);
    });
  }
  // The test waits on an outside program here, so the step measured pauses.
  QString sqliteRows(const QString& sql) {
    QString rows;
    phases_.outside([&] {
      QFuture<QString> path = AppDatabase::instance().databasePath();
      if (!awaitCondition([&] { return path.isFinished(); }, "the database path", kStepMs)) return;
      rows = toolOutput(QStringLiteral("/usr/bin/sqlite3"), {path.result(), sql}).trimmed();
    });
    return rows;
  }

  // The export dialog from the title bar, its RAW folder chosen through the
  // system picker; "导出" then asks for [target] in the picker.
  void exportPicked(PickPhotoPage* page, const QString& rawFolder, const QString& target, const char* step) {
    phases_.begin("export dialog");
    clickCentre(page->titleBar()->findChild<PickTitleBarActions*>()->exportButton());
    auto* dialog = awaitChild<PickExportPhotosBody>(top_, {}, kStepMs);
    ASSERT_NE(dialog, nullptr);
    // On its box: a stretched check box takes clicks on its box and label only.
    QTest::mouseClick(dialog->rawBox(), Qt::LeftButton, Qt::NoModifier, QPoint(8, dialog->rawBox()->height() / 2));
    ASSERT_TRUE(dialog->rawChooseButton()->isVisible());
    phases_.begin("system file picker");
    e2e::answerNextFolderPicker(rawFolder);
    clickCentre(dialog->rawChooseButton());
    ASSERT_TRUE(awaitCondition([&] { return dialog->rawFolderLabel()->toolTip() == rawFolder; }, "RAW folder", kStepMs));
    phases_.begin("system file picker");
    shot(QStringLiteral("06_export_dialog"));
    e2e::answerNextFolderPicker(target, [this, step](QFileDialog*) { phases_.begin(step); });
    clickCentre(dialog->exportButton());
  }

  e2e::DayPhases phases_;
  QString immutable_;
};

TEST_F(PickViewDay, ViewersCompareSlideShowAndExportsOfAConfirmedPick) {
  const QString shoot = writeShoot();
  ASSERT_FALSE(shoot.isEmpty());
  // The RAW files beside: Debian's CR2 for the first photo when it is
  // installed, and an upper-case extension for the third.
  const QString raws = work_.filePath(QStringLiteral("raw"));
  QDir().mkpath(raws);
  const QString debianCr2 = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
  const QString firstRaw = QDir(raws).filePath(QFileInfo::exists(debianCr2) ? QStringLiteral("DSC_0001.CR2")
                                                                             : QStringLiteral("DSC_0001.cr2"));
  if (QFileInfo::exists(debianCr2)) {
    ASSERT_TRUE(QFile::copy(debianCr2, firstRaw));
  } else {
    QFile f(firstRaw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
  }
  {
    QFile nef(QDir(raws).filePath(QStringLiteral("DSC_0003.NEF")));
    ASSERT_TRUE(nef.open(QIODevice::WriteOnly));
    nef.write(QByteArray(2048, '\x17'));
  }

  App* shell = startAndLogIn([] {
    QFuture<void> made = AppDatabase::instance().runWrite([](SqliteConnection& c) {
      c.insert(QStringLiteral("pp_pick_presets"),
               {{"name", QStringLiteral("勾选客片")}, {"is_default", 1}, {"pick_mode", 0}, {"wm_enabled", 1}, {"wm_type", 0},
                {"wm_layout", 1}, {"wm_opacity", 45}, {"wm_text", QStringLiteral("样片")}, {"wm_text_color", 4294967295LL}});
    });
    made.waitForFinished();
  });
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 920);
  auto* pane = e2e::openRailPane<PpProjectPane>(shell, kViewDayPane, "pick pane");
  ASSERT_NE(pane, nullptr);
  // The dialog opens only over a pane that shows.
  ASSERT_TRUE(awaitCondition([&] { return pane->isVisible(); }, "pane shown", kStepMs));
  QFuture<void> asked = pane->openPickCreateDialog(QStringLiteral("婚礼精选"), shoot, std::nullopt);
  ASSERT_TRUE(awaitCondition([&] { return asked.isFinished(); }, "create dialog asked", kStepMs));
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("ppCreateProjectButton"), kStepMs));
  auto* page = awaitChild<PickPhotoPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pickGridSettled(page); }, "the grid's pictures", kViewDayLoadMs));
  PickPhotoController* c = page->controller();
  ASSERT_EQ(c->photoList().size(), kViewDayPhotos);
  const qint64 projectId = c->project().id;
  PickPhotoGridCanvas* canvas = page->grid()->canvas();

  // With no click, the keys go to the grid: the arrow moves its current
  // photo and Enter opens the viewer on it.
  phases_.begin("viewer by Enter");
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Right);  // to whatever has the keys
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
  PickGalleryPage* entered = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (entered = routeChild<PickGalleryPage>()) && entered->isVisible(); },
                             "viewer by Enter", kStepMs))
      << "the keys went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  EXPECT_EQ(entered->index(), 1);
  ASSERT_TRUE(awaitCondition([&] { return viewerSettled(entered); }, "viewer by Enter decoded", 120000));
  shot(QStringLiteral("00_viewer_by_enter"));
  key(entered, Qt::Key_Escape);
  ASSERT_TRUE(awaitCondition([] { return routeChild<PickGalleryPage>() == nullptr; }, "viewer by Enter closed", kStepMs));

  // A click on the first photo opens the viewer of all photos.
  phases_.begin("viewer of all photos built");
  QTest::mouseMove(canvas, canvas->layout().cells[0].center().toPoint());
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->layout().cells[0].center().toPoint());
  PickGalleryPage* viewer = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (viewer = routeChild<PickGalleryPage>()) && viewer->isVisible(); }, "viewer",
                             kStepMs));
  phases_.begin("viewer of all photos decodes");
  ASSERT_TRUE(awaitCondition([&] { return viewerSettled(viewer); }, "viewer decoded", 120000));
  EXPECT_EQ(viewer->kind(), PickViewerKind::allPhotos);
  EXPECT_FALSE(viewer->prevButton()->isVisible()) << "no chevron before the first";
  shot(QStringLiteral("01_viewer_all"));

  // Space picks the photo shown; the arrows step; a zoom goes with a step.
  phases_.begin("viewer steps and picks");
  for (int i = 0; i < 3; ++i) {
    key(viewer, Qt::Key_Space);
    ASSERT_TRUE(awaitCondition([&] { return c->photoList()[i]->status == 1; }, "picked from the viewer", kStepMs)) << i;
    key(viewer, Qt::Key_Right);
    ASSERT_TRUE(awaitCondition([&] { return viewer->index() == i + 1 && viewer->photoView()->pictureShown(); }, "stepped",
                               60000));
  }
  clickCentre(viewer->zoomInButton());
  ASSERT_TRUE(awaitCondition([&] { return !viewer->photoView()->animating() && viewer->scale() > 1.99; }, "zoomed",
                             kStepMs));
  shot(QStringLiteral("02_viewer_zoomed"));
  key(viewer, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(viewer->scale(), 1.0) << "a step fits the photo again";
  key(viewer, Qt::Key_Right);
  ASSERT_TRUE(awaitCondition([&] { return viewer->index() == kViewDayPhotos - 1 && viewer->photoView()->pictureShown(); },
                             "at the last", 60000));
  EXPECT_FALSE(viewer->nextButton()->isVisible()) << "no chevron after the last";
  key(viewer, Qt::Key_Right);
  EXPECT_EQ(viewer->index(), kViewDayPhotos - 1) << "no wrap";

  // Compare: the boxes of two more thumbnails beside the photo shown.
  phases_.begin("compare");
  PickViewerStripCanvas* strip = viewer->strip()->canvas();
  for (int t : {0, 2}) {
    const QPoint box = strip->compareBoxRect(t).center().toPoint();
    hover(strip, box);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, box);
  }
  ASSERT_TRUE(awaitCondition([&] { return viewer->compareSet().photos().size() == 3; }, "three compared", kStepMs));
  EXPECT_EQ(viewer->compareTitle()->text(), QStringLiteral("正在对比3张照片"));
  ASSERT_TRUE(awaitCondition([&] { return viewerSettled(viewer); }, "compare decoded", 120000));
  shot(QStringLiteral("03_compare"));
  clickCentre(viewer->findChild<QPushButton*>(QStringLiteral("pickCompareBack")));
  ASSERT_TRUE(awaitCondition([&] { return !viewer->compareSet().active(); }, "compare ended", kStepMs));
  key(viewer, Qt::Key_Escape);
  ASSERT_TRUE(awaitCondition([] { return routeChild<PickGalleryPage>() == nullptr; }, "viewer closed", kStepMs));
  EXPECT_EQ(sqliteRows(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM pp_images WHERE project_id = %1 "
                                      "AND status = 1 ORDER BY name)")
                           .arg(projectId)),
            QStringLiteral("DSC_0001.jpg,DSC_0002.jpg,DSC_0003.jpg"));

  // "选好了" and the summary's "确定": the exports come to the title bar.
  phases_.begin("confirm");
  clickCentre(page->dock()->confirmButton());
  QPushButton* ok = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (ok = dialogButton(QStringLiteral("确定"))) != nullptr; }, "summary", kStepMs));
  clickCentre(ok);
  auto* actions = page->titleBar()->findChild<PickTitleBarActions*>();
  ASSERT_TRUE(awaitCondition([&] { return actions->exportButton()->isVisible(); }, "exports offered", kStepMs));

  // The viewer of picked photos, from the grid under "已选照片".
  phases_.begin("picked photos");
  QComboBox* condition = page->titleBar()->conditionBox();
  condition->setFocus();
  QTest::keyClick(condition, Qt::Key_Down);
  ASSERT_TRUE(awaitCondition([&] { return c->condition() == 1 && pickGridSettled(page); }, "picked grid", 60000));
  ASSERT_EQ(canvas->photos().size(), 3);
  phases_.begin("viewer of picked photos built");
  QTest::mouseMove(canvas, canvas->layout().cells[1].center().toPoint());
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->layout().cells[1].center().toPoint());
  ASSERT_TRUE(awaitCondition([&] { return (viewer = routeChild<PickGalleryPage>()) && viewer->isVisible(); }, "viewer",
                             kStepMs));
  phases_.begin("viewer of picked photos decodes");
  ASSERT_TRUE(awaitCondition([&] { return viewerSettled(viewer); }, "picked viewer decoded", 120000));
  EXPECT_EQ(viewer->kind(), PickViewerKind::pickedPhotos);
  EXPECT_EQ(viewer->photos().size(), 3);
  EXPECT_TRUE(viewer->counterLabel()->text().startsWith(QStringLiteral("2"))) << viewer->counterLabel()->text().toStdString();
  shot(QStringLiteral("04_viewer_picked"));
  key(viewer, Qt::Key_Escape);
  ASSERT_TRUE(awaitCondition([] { return routeChild<PickGalleryPage>() == nullptr; }, "viewer closed", kStepMs));

  // The slide show from the title bar: a full step of its own timer.
  phases_.begin("slide show built");
  clickCentre(actions->playButton());
  PickSlidePlayPage* show = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (show = routeChild<PickSlidePlayPage>()) && show->isVisible(); }, "slide show",
                             kStepMs));
  phases_.begin("slide show plays");
  ASSERT_TRUE(awaitCondition([&] { return show->targetPage() >= 1 && show->pagePosition() == double(show->targetPage()); },
                             "one step of the show", 60000));
  EXPECT_EQ(pickSlideEffects()[show->effectIndex()], QStringLiteral("fade"));
  shot(QStringLiteral("05_slide_show"));
  hover(show, show->rect().center());
  ASSERT_TRUE(awaitCondition([&] { return show->closeButton()->isVisible(); }, "controls after moving", kStepMs));
  clickCentre(show->closeButton());
  ASSERT_TRUE(awaitCondition([] { return routeChild<PickSlidePlayPage>() == nullptr; }, "show closed", kStepMs));

  // The picked photos into a folder that takes no files: the failure names it.
  QString blocked;
  phases_.outside([&] { blocked = unwritableFolder(); });  // runs chattr and probes the disk
  if (blocked.isEmpty()) {
    std::printf("[pick view day] no folder here refuses files; the failed export is not walked\n");
  } else {
    exportPicked(page, raws, blocked, "export refused");
    ASSERT_TRUE(barShown(InfoBarSeverity::error, [&](const QString& t) { return t.startsWith(QStringLiteral("导出失败: ")); }));
    const QString failure = shownInfoBarTexts(top_, InfoBarSeverity::error).first();
    std::printf("[pick view day] shown: %s\n", failure.toUtf8().constData());
    EXPECT_TRUE(failure.contains(blocked)) << failure.toStdString();
    EXPECT_FALSE(failure.contains(QStringLiteral("filesystem error"))) << "no exception text";
    for (InfoBarEntry* bar : top_->window()->findChildren<InfoBarEntry*>()) {
      EXPECT_TRUE(testing_support::infoBarTextsCutShort(bar).isEmpty()) << "the bar shows the folder and the reason";
    }
    EXPECT_TRUE(awaitCondition([] { return ViewUtilLoading::refCount() == 0; }, "overlay gone", kStepMs));
    shot(QStringLiteral("07_export_refused"), 800);
    EXPECT_TRUE(QDir(blocked).entryList(QDir::Files).isEmpty());
  }

  // And into one that does: three photos and their two RAW files.
  const QString target = work_.filePath(QStringLiteral("交付"));
  QDir().mkpath(target);
  exportPicked(page, raws, target, "export");
  ASSERT_TRUE(barShown(InfoBarSeverity::success,
                       [](const QString& t) { return t == QStringLiteral("已导出 3 张照片，2 个 Raw 文件"); }))
      << shownInfoBarTexts(top_, InfoBarSeverity::success).join(QLatin1Char('|')).toStdString();
  shot(QStringLiteral("08_exported"), 800);
  QStringList expected{QFileInfo(firstRaw).fileName(), QStringLiteral("DSC_0001.jpg"), QStringLiteral("DSC_0002.jpg"),
                       QStringLiteral("DSC_0003.NEF"), QStringLiteral("DSC_0003.jpg")};
  expected.sort();
  EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name), expected);
  phases_.outside([&] {
    for (const QString& name : {QStringLiteral("DSC_0002.jpg")}) {
      int code = -1;
      toolOutput(QStringLiteral("cmp"), {QDir(shoot).filePath(name), QDir(target).filePath(name)}, &code);
      EXPECT_EQ(code, 0) << name.toStdString();
    }
    int rawSame = -1;
    toolOutput(QStringLiteral("cmp"), {firstRaw, QDir(target).filePath(QFileInfo(firstRaw).fileName())}, &rawSame);
    EXPECT_EQ(rawSame, 0);
  });

  // The spreadsheet of the picked photos, through the save picker; LibreOffice reads it.
  phases_.begin("spreadsheet list");
  clickCentre(actions->excelButton());
  ASSERT_TRUE(awaitCondition([&] { return (ok = dialogButton(QStringLiteral("确定"))) != nullptr; }, "list question",
                             kStepMs));
  phases_.begin("system file picker");
  const QString sheet = work_.filePath(QStringLiteral("已选照片.xlsx"));
  e2e::answerNextSavePicker(work_.path(), QFileInfo(sheet).fileName(),
                            [this](QFileDialog*) { phases_.begin("spreadsheet written"); });
  clickCentre(ok);
  ASSERT_TRUE(barShown(InfoBarSeverity::success, [](const QString& t) { return t == QStringLiteral("已保存"); }));
  phases_.begin(nullptr);
  const QString profile = QStringLiteral("-env:UserInstallation=file://") + work_.filePath(QStringLiteral("office"));
  int converted = -1;
  toolOutput(QStringLiteral("soffice"),
             {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), work_.path(), sheet},
             &converted);
  ASSERT_EQ(converted, 0);
  QFile csv(work_.filePath(QStringLiteral("已选照片.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(csv.readAll()).trimmed().split(QLatin1Char('\n')),
            QStringList({"文件名,标记,备注", "DSC_0001.jpg,,", "DSC_0002.jpg,,", "DSC_0003.jpg,,"}));

  phases_.print("pick view day");
  for (const e2e::DayPhases::Phase& p : phases_.phases()) {
    // The system's own file picker builds its file-system model on the interface thread.
    if (p.name == "system file picker") continue;
    zv::testing_support::expectNoFreeze("pick view day", p.name, p.worst);
  }
}

}  // namespace
}  // namespace zv
