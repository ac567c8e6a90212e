// The smart-pick screens over a temporary database and a held engine: the
// settings form, the grid's layout, the cells, the export dialog, the
// project page's title bar and the pane's covers and create dialog.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest/QTest>

#include <memory>

#include "controller/smart_pick/sp_detail_controller_registry.h"
#include "controller/smart_pick/sp_project_controller.h"
#include "database/sp_db_fixture.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/controls/flat_triple_switch.h"
#include "page/component/controls/my_drop_down_button.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/slider/custom_slider.h"
#include "page/smart_pick/sp_export_dialog.h"
#include "page/component/project_pane/pick_list_flyout_rows.h"
#include "page/smart_pick/sp_list_display_flyout.h"
#include "page/smart_pick/sp_photo_cell.h"
#include "page/smart_pick/sp_photo_grid.h"
#include "page/smart_pick/sp_project_card.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_project_pane.h"
#include "page/smart_pick/sp_settings_form.h"
#include "service/smart_pick/sp_smart_pick_analysis_service.h"
#include "sp_held_engine.h"
#include "utils/event_bus.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::settle;
using testing_support::shownInfoBarTexts;

// Ids count up over the whole test process, so no two photos from here share one unless [edit]
// sets it. [edit] runs last and may override the id and path too. No file is created at the path.
SpImage spPhoto(const QString& path, std::function<void(SpImage&)> edit = {}) {
  SpImage i;
  static qint64 next = 1;
  i.id = next++;
  i.path = path;
  if (edit) edit(i);
  return i;
}

// Validation and the stored value are separate: buildResult gives a usable number even where
// validate refuses. A blank field stores 10 and "0" is raised to 1. "15000" loses its fifth digit
// to become 1500, which is then held to 999, while "7" passes unchanged. With the skip off a blank
// field is accepted.
TEST(SpSettingsForm, ThePeopleCountIsCheckedOnlyWhileTheSkipIsOn) {
  QWidget window;
  window.resize(480, 640);
  auto* form = new SpSmartPickSettingsForm(SpSmartPickSettings{}, &window);
  window.show();
  const struct {
    bool skip;
    QString typed;
    bool valid;
    int stored;
  } cases[] = {{false, "", true, 10}, {true, "", false, 10}, {true, "0", false, 1},
               {true, "15000", true, 999}, {true, "7", true, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    QCheckBox* skip = form->findChild<QCheckBox*>(QStringLiteral("spSkipGroup"));
    ASSERT_NE(skip, nullptr);
    // One form serves all the cases, so the box still has the state of the case before; it is
    // clicked only where that differs from the wanted one.
    if (skip->isChecked() != c.skip) skip->click();
    testing_support::processPendingEvents();
    QLineEdit* people = form->peopleField();
    people->clear();
    // Keys are sent one by one because setText would bypass an input validator.
    QTest::keyClicks(people, c.typed);  // at most four digits get in
    EXPECT_LE(people->text().size(), 4);
    EXPECT_EQ(form->validate(&window), c.valid);
    if (!c.valid) {
      // focusWidget of a window names the child that last took the focus in it, so this holds even
      // when the window is not the active one on the desktop.
      EXPECT_EQ(window.focusWidget(), people);
      EXPECT_TRUE(shownInfoBarTexts(&window, InfoBarSeverity::warning).contains(QStringLiteral("请填写合影人数")));
    }
    EXPECT_EQ(form->buildResult().closedEyeGroupPeopleThreshold, c.stored);
  }

  // Blur off dims its rows and keeps their values in the result.
  SpSmartPickSettings before = form->buildResult();
  form->findChild<QAbstractButton*>(QStringLiteral("spBlurSwitch"))->click();
  testing_support::processPendingEvents();
  QCheckBox* faceClear = form->findChild<QCheckBox*>(QStringLiteral("spBlurFaceClear"));
  EXPECT_FALSE(faceClear->parentWidget()->isEnabled());
  const SpSmartPickSettings after = form->buildResult();
  EXPECT_FALSE(after.blurEnabled);
  // Changing this one field by hand and comparing the whole records shows that switching blur off
  // altered nothing else.
  before.blurEnabled = false;
  EXPECT_EQ(after, before);

  // The form keeps its widgets: a switch back on and a level chosen show
  // at once on the same rows, and reach the result.
  form->findChild<QAbstractButton*>(QStringLiteral("spBlurSwitch"))->click();
  testing_support::processPendingEvents();
  EXPECT_EQ(form->findChild<QCheckBox*>(QStringLiteral("spBlurFaceClear")), faceClear);
  EXPECT_TRUE(faceClear->parentWidget()->isEnabled());
  // Enabling the row again is not enough: a graphics effect left on it would keep it looking
  // dimmed.
  EXPECT_EQ(faceClear->parentWidget()->graphicsEffect(), nullptr);
  auto* blurLevel = form->findChild<QWidget*>(QStringLiteral("spBlur"))->findChild<FlatTripleSwitch*>(QStringLiteral("spChoice"));
  ASSERT_NE(blurLevel, nullptr);
  QTest::mouseClick(blurLevel, Qt::LeftButton, Qt::NoModifier, blurLevel->cellRect(2).center());
  EXPECT_EQ(blurLevel->selectedIndex(), 2);
  // The index of the clicked cell and the number of the sensitivity are the same, so the third
  // cell must give SpSensitivity(2).
  EXPECT_EQ(form->buildResult().blurSensitivity, SpSensitivity(2));
  EXPECT_TRUE(form->buildResult().blurEnabled);
}

// The tile width is what remains after a gap of 10 on both sides of each column: (1280 - 5×10) / 4
// = 307.5, and (1280 - 7×10) / 6 = 201.67. A width of 150 still gets one column although 300 does
// not fit, and a size of 100 stops at six columns although more would fit in 1280.
TEST(SpPhotoGridLayout, ColumnsAndTilesFollowTheWidthAndThePhotos) {
  const struct {
    int width, size, columns;
    double tile;
  } cases[] = {{1280, 300, 4, 307.5}, {1280, 600, 2, 625}, {150, 300, 1, 130}, {1280, 100, 6, 201.666666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width * 1000 + c.size);
    const SpGridGeometry g = spGridGeometry(c.width, c.size);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_NEAR(g.tile, c.tile, 1e-4);
  }
  // The masonry: proportions where the size is known, squares elsewhere,
  // each photo into the shortest column.
  const SpGridGeometry g = spGridGeometry(640, 300);  // 2 columns of 305
  // The first photo is half as high as wide, so its tile is 305 by 152.5. The second has no size
  // set, and the third has a width of zero, which cannot give a proportion; both become squares of
  // 305.
  const QList<SpImage> photos{spPhoto("/a.jpg", [](SpImage& i) { i.width = 3000, i.height = 1500; }),
                              spPhoto("/b.jpg"), spPhoto("/c.jpg", [](SpImage& i) { i.width = 0, i.height = 10; })};
  const QList<QRectF> masonry = spGridTiles(g, photos, false);
  EXPECT_EQ(masonry[0], QRectF(10, 10, 305, 152.5));
  EXPECT_EQ(masonry[1], QRectF(325, 10, 305, 305));
  // After two photos the left column ends at 10 + 152.5 and the right one at 10 + 305, so the
  // third goes left, one gap lower, at 172.5. In the square layout the same photo starts the
  // second row at 10 + 305 + 10 = 325.
  EXPECT_EQ(masonry[2], QRectF(10, 172.5, 305, 305));
  EXPECT_EQ(spGridTiles(g, photos, true)[2], QRectF(10, 325, 305, 305));
}

TEST(SpPhotoCellTexts, ChipsOverlaysAndTheInfoLine) {
  const SpImage both = spPhoto("/x.jpg", [](SpImage& i) {
    i.aiDuplicate = true;
    i.mClosedEye = true;
    i.aiBlur = true;
  });
  // A mark made by hand (mClosedEye) and those made by the AI give the same chips, and the order
  // is fixed whatever order the marks were set in.
  EXPECT_EQ(spChipTexts(both), QStringList({"闭眼", "模糊", "重复"}));
  EXPECT_TRUE(spIsMarked(both));
  const SpImage failed = spPhoto("/f.jpg", [](SpImage& i) { i.analysisState = SpImageAnalysisState::failed; });
  EXPECT_EQ(spChipTexts(failed), QStringList({"分析失败"}));
  // While a pick runs, an idle photo reads as queued like one that really is queued. Finished and
  // failed photos have no overlay, and outside a pick even a photo still in the analyzing state
  // has none.
  const struct {
    SpImageAnalysisState state;
    bool picking;
    const char* text;
  } overlays[] = {{SpImageAnalysisState::analyzing, true, "挑图中"}, {SpImageAnalysisState::queued, true, "排队中"},
                  {SpImageAnalysisState::idle, true, "排队中"},      {SpImageAnalysisState::done, true, ""},
                  {SpImageAnalysisState::failed, true, ""},          {SpImageAnalysisState::analyzing, false, ""}};
  for (const auto& o : overlays) {
    SpImage i;
    i.analysisState = o.state;
    EXPECT_EQ(spPickOverlayText(i, o.picking), QString::fromUtf8(o.text)) << int(o.state);
  }
  EXPECT_EQ(spPhotoInfoLine(spPhoto("/n.jpg")), QStringLiteral("— · —"));
  // The size is in units of 1024×1024 bytes: 2527068 / 1048576 rounds to 2.41, where a division by
  // a million would give 2.53.
  EXPECT_EQ(spPhotoInfoLine(spPhoto("/s.jpg", [](SpImage& i) {
              i.width = 6000, i.height = 4000;
              i.fileSize = 2527068;
            })),
            QStringLiteral("6000×4000 · 2.41 MB"));
}

// A part of a cell painted alone (the ring's square, a corner, the chips,
// the information bar) looks as it does in the whole cell.
TEST(SpPhotoCellPaint, APartPaintedAloneMatchesTheWholeCell) {
  QWidget host;
  host.resize(420, 420);
  auto* cell = new SpPhotoCell(QStringLiteral("sp_paint_probe"), &host);
  cell->setGeometry(10, 10, 400, 400);
  host.show();
  // The path leads to no file, so the cell settles on its look for an unreadable picture. The
  // three marks and the analyzing state make sure that chips, and the ring while picking, are
  // there to be compared.
  const SpImage marked = spPhoto("/missing/IMG_0001.jpg", [](SpImage& i) {
    i.aiClosedEye = true;
    i.aiBlur = true;
    i.aiDuplicate = true;
    i.analysisState = SpImageAnalysisState::analyzing;
    i.width = 6000, i.height = 4000;
    i.fileSize = 2527068;
  });
  // The chips' top rows, with and without the bar, are strips of their own.
  const QRect parts[] = {{186, 178, 28, 28}, {0, 0, 12, 12},   {390, 200, 10, 40},  {300, 330, 100, 30},
                         {280, 336, 115, 8}, {280, 376, 115, 8}, {40, 370, 200, 30}, {150, 100, 60, 60}};
  const struct {
    bool picking, info, hovered;
  } looks[] = {{true, true, false}, {false, true, true}, {false, false, true}, {true, false, false}};
  // The region's corner is drawn at the target's offset.
  const auto paint = [&](const QRect& region) {
    // Each picture has the size of the whole cell and starts from the same opaque black, so
    // translucent pixels blend alike. Passing the region's own corner as the offset puts the part
    // where it lies in the cell, and the same rectangle can then be cut from both pictures.
    QImage out(cell->size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    cell->render(&out, region.topLeft(), QRegion(region));
    return out;
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(::testing::Message() << look.picking << look.info << look.hovered);
    cell->setPhoto(marked, look.picking, true, look.info);
    // The hover state is sent as an event rather than by moving the pointer. Looks without hover
    // get a Leave, so the state of the look before does not carry over.
    QEvent hover(look.hovered ? QEvent::Enter : QEvent::Leave);
    QCoreApplication::sendEvent(cell, &hover);
    QTest::qWait(100);  // the unreadable thumbnail settles
    const QImage whole = paint(cell->rect());
    for (const QRect& part : parts) {
      const QImage alone = paint(part);
      // Only the part is compared, because the rest of the picture painted alone stays black.
      EXPECT_EQ(alone.copy(part), whole.copy(part)) << part.x() << "," << part.y();
    }
  }
}

TEST(SpExportDialog, CountsMatchesLiveAndChoosesFoldersLast) {
  const SpImage plain = spPhoto("/a/1.jpg");
  const SpImage eyesAndBlur = spPhoto("/a/2.png", [](SpImage& i) {
    i.aiClosedEye = true;
    i.mBlur = true;
  });
  const SpImage raw = spPhoto("/a/3.CR2", [](SpImage& i) { i.aiClosedEye = true; });
  // The wording depends on the kinds of file in the list: JPG or PNG alone offers the RAW, RAW
  // alone offers the JPG, and a mixture offers both directions. The upper-case CR2 ending counts
  // as RAW.
  EXPECT_EQ(spCompanionTexts({plain}).checkbox, QStringLiteral("同时导出同名 Raw 文件"));
  EXPECT_EQ(spCompanionTexts({raw}).folder, QStringLiteral("JPG 文件夹："));
  EXPECT_EQ(spCompanionTexts({plain, raw}).checkbox, QStringLiteral("同时导出同名成片（RAW→JPG，JPG/PNG→RAW）"));

  QWidget window;
  window.resize(900, 700);
  window.show();
  QString destination;
  QString companion;
  int exports = 0;
  QList<SpImage> exported;
  // The pickers read these two strings at the moment they are asked, so the test steers them by
  // assignment. An empty string stands for a cancelled picker.
  SpExportFolderPickers pickers{[&](QWidget*) { return destination; }, [&](QWidget*) { return companion; }};
  QFuture<std::optional<QVariant>> closed;
  SpExportPhotosDialog* dialog = nullptr;
  closed = showMyDialog(&window, [&](DialogRoute* route) {
    dialog = new SpExportPhotosDialog(route, {plain, eyesAndBlur, raw},
                                      [&](QList<SpImage> photos, QString, bool, QString) {
                                        // The export itself is replaced by a counter whose future
                                        // is already finished, so nothing is written to disk and
                                        // the dialog can close right after.
                                        ++exports;
                                        exported = photos;
                                        return QtFuture::makeReadyFuture();
                                      },
                                      pickers);
    return dialog;
  });
  ASSERT_NE(dialog, nullptr);
  // The box for normal photos is ticked from the start, which matches the one photo without marks.
  // The click below therefore unticks it and leaves nothing chosen.
  EXPECT_EQ(dialog->countLabel()->text(), QStringLiteral("符合条件：<b style=\"color:#00E64B\">1</b> 张"));
  dialog->markBox(SpExportMarkKind::normal)->click();  // nothing ticked
  EXPECT_EQ(dialog->matching().size(), 0);
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  dialog->markBox(SpExportMarkKind::closedEye)->click();
  // A photo matches when all of its marks are ticked, not just one of them. With closed eyes alone
  // the RAW qualifies, and ticking blur as well brings in the photo that carries both.
  EXPECT_EQ(dialog->matching().size(), 1);  // the RAW; the other also has blur
  dialog->markBox(SpExportMarkKind::blur)->click();
  EXPECT_EQ(dialog->matching().size(), 2);

  // Companions on without a folder: nothing to export until one is chosen;
  // a cancelled picker keeps what there was.
  dialog->companionBox()->click();
  EXPECT_TRUE(dialog->companionRow()->isVisible());
  EXPECT_EQ(dialog->companionFolderLabel()->text(), QStringLiteral("未选择"));
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  companion = "/side";
  dialog->chooseFolderButton()->click();
  // With the string empty again, the second press acts as a cancelled picker and must not wipe the
  // folder chosen before.
  companion.clear();
  dialog->chooseFolderButton()->click();
  EXPECT_EQ(dialog->companionFolderLabel()->text(), QStringLiteral("/side"));
  EXPECT_TRUE(dialog->exportButton()->isEnabled());

  // The destination is asked for when export is pressed, after the companion folder. Without one
  // the exporter is not called and the dialog stays open for another try.
  dialog->exportButton()->click();  // the destination picker is cancelled
  EXPECT_EQ(exports, 0);
  EXPECT_FALSE(closed.isFinished());
  destination = "/out";
  dialog->exportButton()->click();
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(exported.size(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isFinished(); }, 2000));
}

// Sets up a project in the temporary database, an analysis service whose engine is driven by the
// test, and a window to hold the page. The page borrows the service, and the service borrows the
// image store and the engine's ports, which fixes the order of teardown.
class SpScreens : public testing_support::SpDbFixture {
 protected:
  void SetUp() override {
    SpDbFixture::SetUp();
    // The base SetUp has to run first, since the service is built on the image store the base
    // provides.
    service = std::make_unique<SpSmartPickAnalysisService>(*images, engine.ports());
    projectId = addProject(QStringLiteral("婚礼"));
    window.resize(1280, 800);
    window.show();
  }
  void TearDown() override {
    // Users go before what they use: the page, then events still waiting, then the service, then
    // the database. Deleting the page here also takes it out of the window's children, so the
    // window does not delete it a second time.
    page.reset();
    testing_support::processPendingEvents(5);
    service.reset();
    SpDbFixture::TearDown();
  }
  SmartPickProjectDetailPage& open() {
    SpProject p;
    p.id = projectId;
    p.name = QStringLiteral("婚礼");
    SpDetailPageServices s;
    // Giving the page its own services keeps it on the temporary database and the held engine;
    // left empty, it would use the process-wide ones.
    s.controller = SpDetailServices{&db(), service.get(), {}, 5000, {}, 0};
    page = std::make_unique<SmartPickProjectDetailPage>(p, nullptr, s);
    page->setParent(&window);
    page->resize(window.size());
    page->show();
    // Waits for the controller's first load, so tests start with the photos that were in the
    // database when the page was opened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->controller()->isLoading(); }, 5000));
    testing_support::processPendingEvents();
    return *page;
  }
  // Analyses handed to this engine stay open until a test calls finish, so the running state can
  // be examined for as long as needed.
  testing_support::SpHeldEngine engine;
  std::unique_ptr<SpSmartPickAnalysisService> service;
  QWidget window;
  std::unique_ptr<SmartPickProjectDetailPage> page;
  qint64 projectId = 0;
};

TEST_F(SpScreens, TheTitleBarFollowsThePhotosMarksAndSession) {
  SmartPickProjectDetailPage& p = open();
  SpProjectDetailTitleBar* bar = p.titleBar();
  EXPECT_EQ(bar->nameLabel()->text(), QStringLiteral("婚礼"));
  // No photos: only the name, the drag area and the window buttons.
  for (QWidget* w : {static_cast<QWidget*>(bar->slider()), bar->filterRow(), static_cast<QWidget*>(bar->settingsButton()),
                     static_cast<QWidget*>(bar->sessionButton()), static_cast<QWidget*>(bar->summary())}) {
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
  EXPECT_TRUE(p.grid()->importButton()->isVisible());

  // A mark by hand before any pick shows the filter row beside the start.
  addImage(projectId, "1.jpg", {{"m_blur", 1}});
  addImage(projectId, "2.jpg");
  // The two rows were written straight to the database, so the controller is told to read them
  // before the title bar is checked.
  settle(p.controller()->refreshProject());
  EXPECT_TRUE(bar->filterRow()->isVisible());
  EXPECT_EQ(bar->sessionButton()->text(), QStringLiteral("开始AI挑图"));
  EXPECT_EQ(bar->summary()->text(), QStringLiteral("<span style=\"color:#00E64B\">2</span> 张照片"));
  EXPECT_EQ(bar->filterDropDown()->items()[2].text, QStringLiteral("模糊 (1)"));
  p.controller()->setFilterKind(SpPhotoFilterKind::overexposure);
  EXPECT_TRUE(p.grid()->emptyFilterLabel()->isVisible());
  // Back to all photos before the pick starts, because the wait further down expects a cell for
  // each of the two.
  p.controller()->setFilterKind(SpPhotoFilterKind::all);

  // Running: the stop button, progress, and settings refused with a bar.
  bar->sessionButton()->click();
  // Both analyses are now held by the engine and neither has ended, which is why the progress
  // below stands at 0 of 2.
  ASSERT_TRUE(awaitCondition([&] { return engine.started.size() == 2; }, "two analyses"));
  ASSERT_TRUE(awaitCondition(
      [&] {
        const QList<SpPhotoCell*> cells = p.grid()->cells();
        return cells.size() == 2 && std::all_of(cells.cbegin(), cells.cend(), [](SpPhotoCell* cell) {
                 return cell->overlayText() == QStringLiteral("挑图中");
               });
      },
      "both cells analysing"));
  EXPECT_EQ(bar->sessionButton()->text(), QStringLiteral("停止挑图"));
  EXPECT_EQ(bar->summary()->text(), QStringLiteral("正在分析（0 / 2）"));
  // Its tooltip says so as soon as the pointer is over it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bar->settingsButton()->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(bar->settingsButton(), &enter);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("挑图进行中，请先停止挑图后再修改检测设置"));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(bar->settingsButton(), &leave);
  bar->openDetectionSettings();
  EXPECT_TRUE(shownInfoBarTexts(&window, InfoBarSeverity::information)
                  .contains(QStringLiteral("检测设置请先停止挑图后再修改检测设置")));
  // A refusal must stop at the message: no settings dialog may have been opened behind it.
  EXPECT_TRUE(DialogRoute::openRoutes(&window).isEmpty());
  // The first photo comes back with closed eyes and already has the blur mark made by hand; the
  // second comes back without marks. That leaves one normal photo of two in the summary.
  engine.finish("1.jpg", {true, false, false, false, 0});
  engine.finish("2.jpg");
  ASSERT_TRUE(awaitCondition([&] { return bar->exportButton()->isVisible(); }, "completed"));
  EXPECT_EQ(bar->summary()->text(), QStringLiteral("<span style=\"color:#00E64B\">2</span> 张照片，共 "
                                                   "<span style=\"color:#00E64B\">1</span> 张正常"));
  for (SpPhotoCell* cell : p.grid()->cells()) EXPECT_TRUE(cell->overlayText().isEmpty());

  // The mark menu clears an AI mark: the chip goes and the counts follow.
  SpPhotoCell* first = p.grid()->cellFor(p.controller()->images().first().id);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(spChipTexts(first->photo()), QStringList({"闭眼", "模糊"}));
  QMenu* menu = first->openMarkMenu(first->mapToGlobal(QPoint(10, 10)));
  ASSERT_NE(menu, nullptr);
  QAction* closed = menu->actions().first();
  EXPECT_TRUE(closed->isChecked());
  closed->trigger();
  // Clearing the AI mark leaves the hand-made blur alone, so one chip remains and the closed-eye
  // count falls from 1 to 0. The cell is looked up again by photo id afterwards instead of relying
  // on the old pointer.
  ASSERT_TRUE(awaitCondition([&] { return !p.controller()->images().first().aiClosedEye; }, "mark cleared"));
  EXPECT_EQ(spChipTexts(p.grid()->cellFor(p.controller()->images().first().id)->photo()), QStringList({"模糊"}));
  EXPECT_EQ(bar->filterDropDown()->items()[1].text, QStringLiteral("闭眼 (0)"));

  // The display flyout: the square grid's own segment changes nothing; the
  // others switch the layout and the information bars.
  bar->openDisplayFlyout();
  auto* flyout = qobject_cast<SpListDisplayFlyoutBody*>(bar->displayFlyout()->openFlyout());
  ASSERT_NE(flyout, nullptr);
  // Over the window as its menus are, without a frame of its own.
  EXPECT_EQ(flyout->windowType(), Qt::Popup);
  EXPECT_TRUE(flyout->windowFlags().testFlag(Qt::FramelessWindowHint));
  const int epoch = p.controller()->masonryLayoutEpoch();
  // Segment 0 is the masonry and segment 1 the square grid. Pressing the one already selected must
  // not raise the layout epoch.
  EXPECT_TRUE(flyout->segments()[1]->isSelected());
  flyout->segments()[1]->click();
  EXPECT_EQ(p.controller()->masonryLayoutEpoch(), epoch);
  const QString squareKey = p.grid()->gridKey();
  EXPECT_TRUE(squareKey.startsWith(QStringLiteral("sp_sq_")));
  // QPointers by photo id: a cell deleted during the switch would read as null and fail the
  // comparison below, where a plain pointer would dangle.
  QHash<qint64, QPointer<SpPhotoCell>> squareCells;
  for (SpPhotoCell* cell : p.grid()->cells()) squareCells.insert(cell->photo().id, cell);
  ASSERT_FALSE(squareCells.isEmpty());
  flyout->segments()[0]->click();
  EXPECT_EQ(p.controller()->pickListLayout(), 0);
  EXPECT_TRUE(flyout->segments()[0]->isSelected());
  EXPECT_TRUE(p.grid()->gridKey().startsWith(QStringLiteral("sp_ms_")));
  // The new layout places the cells it had, thumbnails and all, on its own tiles.
  const QList<SpImage> shown = p.controller()->displayImages();
  ASSERT_EQ(p.grid()->tiles().size(), shown.size());
  for (qsizetype i = 0; i < shown.size(); ++i) {
    SpPhotoCell* cell = p.grid()->cellFor(shown[i].id);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell, squareCells.value(shown[i].id).data()) << "a cell made again for photo " << shown[i].id;
    // Tiles have fractional sizes and widgets whole ones, so a cell takes the smallest whole
    // rectangle around its tile; a height of 152.5 starting at 10 becomes 153.
    EXPECT_EQ(cell->geometry(), p.grid()->tiles()[i].toAlignedRect());
  }
  flyout->infoSwitch()->click();
  EXPECT_EQ(p.controller()->pickShowPhotoInfo(), 1);
  for (SpPhotoCell* cell : p.grid()->cells()) {
    EXPECT_TRUE(cell->showsInfo());
    EXPECT_LE(cell->chipsRect().bottom(), cell->infoBarRect().top());
  }
}

// A page laid out while hidden, as a project opened again is: once shown,
// the grid's columns span the width its view really has, at each size.
TEST_F(SpScreens, TheGridLaysOutForTheWidthItsViewHasOnceShown) {
  for (int i = 0; i < 12; ++i) addImage(projectId, QStringLiteral("%1.jpg").arg(i));
  SmartPickProjectDetailPage& p = open();
  ASSERT_EQ(p.controller()->images().size(), 12);
  QScrollArea* scroll = p.grid()->scrollArea();
  // Events are processed first so that pending layout is done before anything is measured. The
  // expected columns are worked out from the viewport's real width, so a grid still laid out for
  // an older width fails.
  const auto spansTheView = [&](const char* when) {
    SCOPED_TRACE(when);
    testing_support::processPendingEvents();
    const int view = scroll->viewport()->width();
    const SpGridGeometry expected = spGridGeometry(view, p.controller()->gridThumbnailSize());
    EXPECT_EQ(p.grid()->geometry().columns, expected.columns) << view;
    double right = 0;
    for (const QRectF& t : p.grid()->tiles()) right = std::max(right, t.right());
    // With four columns in a view of 1280, the last tile ends at 10 + 4×307.5 + 3×10 = 1270, which
    // is the width less one gap. This catches tiles of the wrong width even when the number of
    // columns is right.
    EXPECT_NEAR(right, view - 10, 1) << view;  // the last column ends one gap inside the view
    // Each cell's picture, here the stand-in of a missing file, fills it.
    for (SpPhotoCell* cell : p.grid()->cells()) {
      auto* thumb = cell->findChild<QWidget*>(QStringLiteral("spCellThumb"));
      ASSERT_NE(thumb, nullptr);
      EXPECT_EQ(thumb->size(), cell->size());
      for (QWidget* inner : thumb->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_EQ(inner->geometry(), thumb->rect()) << inner->metaObject()->className();
      }
    }
  };
  spansTheView("first shown");
  for (const QSize size : {QSize(1800, 900), QSize(900, 700)}) {
    // Hidden before the resize, so the new size arrives while the page is not on show; resizing a
    // visible page would not test this case.
    p.hide();
    window.resize(size);
    p.resize(size);
    p.show();
    spansTheView(size.width() == 1800 ? "shown again wider" : "shown again narrower");
    testing_support::saveScreenshot(&window, QStringLiteral("smart_pick/grid_shown_again_%1").arg(size.width()));
  }
}

TEST_F(SpScreens, AnUnreadablePhotoSaysWhyAndKeepsItsChipsAndMenu) {
  const QString damaged = tempPath(QStringLiteral("damaged.jpg"));
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture at all");
  file.close();
  // A photo cut short: its header reads, its lower half is missing.
  const QString cutPath = tempPath(QStringLiteral("cut.jpg"));
  {
    QImage whole(800, 600, QImage::Format_RGB32);
    whole.fill(QColor(90, 140, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture is encoded in memory first so that a known half of its bytes can be written to
    // the file.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && whole.save(&buffer, "JPEG", 90));
    QFile cutFile(cutPath);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(bytes.left(bytes.size() / 2));
  }
  // Each photo fails in its own way: no file at all, a file that is no picture, and a picture that
  // breaks off. Each also has a different mark, so a chip shown on the wrong cell would be
  // noticed.
  const qint64 gone = addImage(projectId, "gone.jpg", {{"m_duplicate", 1}});
  const qint64 broken = addImage(projectId, "damaged.jpg", {{"path", damaged}, {"ai_blur", 1}});
  const qint64 cut = addImage(projectId, "cut.jpg", {{"path", cutPath}, {"m_closed_eye", 1}});
  SmartPickProjectDetailPage& p = open();
  const struct {
    qint64 id;
    const char* reason;
    const char* chip;
  } cases[] = {{gone, "照片被删除", "重复"},
               {broken, "无法读取：不是可识别的图片", "模糊"},
               {cut, "无法读取：图片已损坏或格式不受支持", "闭眼"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SpPhotoCell* cell = p.grid()->cellFor(c.id);
    ASSERT_NE(cell, nullptr);
    QWidget* placeholder = nullptr;
    // The reason is known only once reading the file has been tried, so the placeholder is waited
    // for rather than expected at once.
    ASSERT_TRUE(awaitCondition(
        [&] { return (placeholder = cell->findChild<QWidget*>(QStringLiteral("spUnreadablePhoto"))) != nullptr; },
        "placeholder"));
    EXPECT_EQ(placeholder->accessibleName(), QString::fromUtf8(c.reason));
    EXPECT_EQ(spChipTexts(cell->photo()), QStringList({QString::fromUtf8(c.chip)}));
    QMenu* menu = cell->openMarkMenu(cell->mapToGlobal(QPoint(10, 10)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 5);
    menu->close();
  }
}

TEST_F(SpScreens, ThePaneShowsCoversAndCreatesProjectsWithTheirSettings) {
  SpProject three;
  three.totalPhotoCount = 3;
  SpProjectCard card(three, {"/a.jpg", "/b.jpg"}, {});
  // The count text appears when the project has more photos than the cover shows: three photos
  // over two slots give it, two over two do not. The slots follow the cover paths, so no paths
  // means no slots, even with four photos.
  EXPECT_EQ(card.cover()->slotCount(), 2);
  EXPECT_EQ(card.cover()->countText(), QStringLiteral("共3张"));
  EXPECT_EQ(SpProjectCover({"/a.jpg", "/b.jpg"}, 2).countText(), QString());
  EXPECT_EQ(SpProjectCover({"/a.jpg"}, 1).slotCount(), 1);
  EXPECT_EQ(SpProjectCover({}, 4).slotCount(), 0);

  SpProjectController list(&db());
  list.onInit();
  std::optional<SpProject> opened;
  // The opener records the project instead of showing a page, so the test can check exactly what
  // would have been opened.
  auto* pane = new SmartPickProjectPane(&list, [&](QWidget*, const SpProject& p) { opened = p; }, &window);
  pane->resize(window.size());
  pane->show();
  ASSERT_TRUE(awaitCondition([&] { return !list.isLoading() && list.projects().size() == 1; }, "list"));
  pane->openCreateDialog({}, {});
  auto* name = awaitChild<QLineEdit>(&window, QStringLiteral("spProjectName"));
  auto* create = awaitChild<QPushButton>(&window, QStringLiteral("spCreateProjectButton"));
  ASSERT_TRUE(name && create);
  // Spaces alone count as a blank name. The dialog has to stay open after the refusal, since the
  // same field and button are used again below.
  name->setText(QStringLiteral("   "));
  create->click();
  EXPECT_TRUE(shownInfoBarTexts(&window, InfoBarSeverity::warning).contains(QStringLiteral("请填写项目名称")));
  auto* form = awaitChild<SpSmartPickSettingsForm>(&window);
  // One switch is moved away from its default, so finding it in the created project proves that
  // the form's values were used.
  form->findChild<QAbstractButton*>(QStringLiteral("spDuplicateSwitch"))->click();
  testing_support::processPendingEvents();
  name->setText(QStringLiteral("毕业照"));
  create->click();
  ASSERT_TRUE(awaitCondition([&] { return opened.has_value(); }, "created and opened"));
  EXPECT_EQ(opened->name, QStringLiteral("毕业照"));
  EXPECT_FALSE(opened->settings().duplicateEnabled);
  EXPECT_EQ(list.projects().first().name, QStringLiteral("毕业照"));

  // An update that leaves what a card shows alone keeps the card, one that
  // changes its count builds it again; a kept card opens the project as
  // the list holds it now.
  const qint64 id = list.projects().first().id;
  // Searches by project id on each call, because a rebuilt card is another widget and the pane
  // also has a card for the fixture's project.
  const auto cardOf = [&]() -> SpProjectCard* {
    for (SpProjectCard* c : pane->findChildren<SpProjectCard*>()) {
      if (c->project().id == id) return c;
    }
    return nullptr;
  };
  ASSERT_TRUE(awaitCondition([&] { return cardOf() != nullptr; }, "card"));
  QPointer<SpProjectCard> kept(cardOf());
  exec(QStringLiteral("UPDATE sp_projects SET pick_session_state = 2 WHERE id = ?"), {id});
  // The row was changed directly in the database, so the event is what makes the list read that
  // project again.
  bus().emitEvent(events::kSpProjectUpdated, id);
  ASSERT_TRUE(awaitCondition([&] { return int(list.projects().first().pickSessionState) == 2; }, "patched"));
  testing_support::processPendingEvents();
  EXPECT_EQ(cardOf(), kept.data());
  opened.reset();
  QTest::mouseClick(kept->container(), Qt::LeftButton, Qt::NoModifier, kept->container()->rect().center());
  ASSERT_TRUE(opened.has_value());
  // The kept card was built before the state became 2. Getting 2 here shows that the click looks
  // the project up in the list and does not use the card's own copy.
  EXPECT_EQ(int(opened->pickSessionState), 2);
  exec(QStringLiteral("UPDATE sp_projects SET total_photo_count = 9 WHERE id = ?"), {id});
  bus().emitEvent(events::kSpProjectUpdated, id);
  // Waiting for the old card to be gone comes first, because until then the search could still
  // find it instead of its replacement.
  ASSERT_TRUE(awaitCondition([&] { return kept.isNull() && cardOf() && cardOf()->project().totalPhotoCount == 9; },
                             "card built again"));
}

}  // namespace
}  // namespace zv
