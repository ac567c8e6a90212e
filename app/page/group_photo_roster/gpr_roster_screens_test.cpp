// The roster screens driven from the navigation rail with the real engine
// and the stand-in face models (a saturated red square is a face): the
// rail entry shows the roster pane, a project created there from a 6000 by
// 4000 group photo and person photos opens its page, which seats the faces,
// labels them, draws the row lines on Space and lists the people in seat
// order. Screenshots go to screenshots/gpr_roster.
#include "app_shell_test_fixture.h"
#include "controller/group_photo_roster/gpr_detail_controller_registry.h"
#include "controller/group_photo_roster/gpr_project_controller.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "data/database.h"
#include "future_wait.h"
#include "page/app/app_shell.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/component/group_photo_roster/gpr_empty_id_import_guide.h"
#include "page/component/group_photo_roster/gpr_group_photo_preview.h"
#include "page/component/group_photo_roster/gpr_preview_toolbar.h"
#include "page/component/group_photo_roster/gpr_recycle_flyout.h"
#include "page/component/group_photo_roster/gpr_row_count_dialog.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/component/window/window_manager.h"
#include "page/component/dialog/dialog_route.h"
#include "page/group_photo_roster/gpr_face_dialogs.h"
#include "page/group_photo_roster/gpr_project_detail_page.h"
#include "page/group_photo_roster/gpr_roster_list_order.h"
#include "page/group_photo_roster/gpr_roster_actions.h"
#include "page/group_photo_roster/gpr_roster_filter_menu.h"
#include "page/group_photo_roster/gpr_roster_id_tile.h"
#include "page/group_photo_roster/gpr_roster_list_pane.h"
#include "page/group_photo_roster/gpr_roster_name_search.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/group_photo_roster/pane/gpr_project_card.h"
#include "page/group_photo_roster/pane/gpr_project_pane.h"
#include "roster/gpr_stand_in_engine.h"
#include "widget_probe.h"

#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// Position of the roster pane on the rail. The test clicks the rail button with this index, and
// TearDown empties the pane factory with the same one.
constexpr int kRosterPaneIndex = 2;
// The 6000 by 4000 photo is 20 of these wide and a little over 13 high. Squares placed at whole
// multiples of it line up with the cells.
constexpr int kFaceSide = 300;  // one cell of the stand-in detector at this photo size

// A 50 by 50 face at y 100. The cases vary only the id, the left edge, the row and the bound
// person. An empty row means the face has no seat, an empty idImage that no person is bound to it.
GprGroupFace face(qint64 id, double x, std::optional<int> row, std::optional<qint64> idImage) {
  GprGroupFace f;
  f.id = id;
  f.x = x;
  f.y = 100;
  f.width = 50;
  f.height = 50;
  f.gridRow = row;
  f.idImageId = idImage;
  return f;
}

GprIdImage person(qint64 id, const QString& name) {
  GprIdImage p;
  p.id = id;
  p.displayName = name;
  return p;
}

TEST(GprRosterListOrder, SeatedByRowThenSlotFromTheLeftThenUnseatedById) {
  // Row 2 holds persons 1 (right) and 2 (left); row 1 person 3; person 4 is
  // bound to an unplaced face; 5 and 6 are unbound.
  const QList<GprGroupFace> faces{face(10, 900, 2, 1), face(11, 100, 2, 2), face(12, 500, 1, 3),
                                  face(13, 300, std::nullopt, 4)};
  // Given out of id order, with 6 first and 5 last, so a result that merely kept the input order
  // would fail.
  const QList<GprIdImage> photos{person(6, QStringLiteral("王芳")), person(1, QStringLiteral("李雷")),
                                 person(2, QStringLiteral("韩梅梅")), person(3, QStringLiteral("张伟")),
                                 person(4, QStringLiteral("赵敏")), person(5, QStringLiteral("Lily"))};
  auto ids = [](const QList<GprIdImage>& list) {
    QList<qint64> out;
    for (const GprIdImage& p : list) out << p.id;
    return out;
  };
  // Row 1 comes first with person 3. In row 2 person 2 at x 100 comes before person 1 at x 900. A
  // face without a row gives no seat, so person 4 falls in with 5 and 6 and these three go by id.
  EXPECT_EQ(ids(gprFilteredIdImages(faces, photos, 0, {})), (QList<qint64>{3, 2, 1, 4, 5, 6}));
  // The key is row and slot, both counted from 1: person 1 sits in row 2 to the right of person 2,
  // hence slot 2.
  EXPECT_EQ(gprRosterIdSeatKey(faces, 1), (std::pair{2, 2}));
  EXPECT_EQ(gprRosterIdSeatKey(faces, 4), std::nullopt);
  // Bound without a seat counts as matched.
  EXPECT_EQ(ids(gprFilteredIdImages(faces, photos, 1, {})), (QList<qint64>{5, 6}));
  EXPECT_EQ(gprUnmatchedIdCount(faces, photos), 2);
  // The keyword is trimmed and compared without regard to case, so "  lily " finds "Lily".
  EXPECT_EQ(ids(gprFilteredIdImages(faces, photos, 0, QStringLiteral("  lily "))), (QList<qint64>{5}));
  // Filter and keyword apply together: person 1 holds "李" but is bound to a face, so the unmatched
  // filter drops it and nothing is left.
  EXPECT_TRUE(gprFilteredIdImages(faces, photos, 1, QStringLiteral("李")).isEmpty());
  // Without group faces nobody is unmatched.
  EXPECT_TRUE(gprFilteredIdImages({}, photos, 1, {}).isEmpty());
  EXPECT_EQ(gprUnmatchedIdCount({}, photos), 0);
}

// Checks the size asked of the photo decoder and which face a point on the photo hits, both
// without a widget.
TEST(GprGroupPhotoPreview, DecodeSizeAndFaceTargets) {
  struct Case {
    QSize photo;
    QSize decode;
  };
  // Only the longer side is given and the other stays 0. The expected lengths fit half the longer
  // side but at least 3000: 8000 gives 4000, while 5000 gives 3000 and not 2500. A photo of
  // unknown size, 0 by 0, is asked for at a width of 3000.
  for (const Case& c : {Case{{8000, 5000}, {4000, 0}}, Case{{4000, 5000}, {0, 3000}}, Case{{2000, 1000}, {3000, 0}},
                        Case{{6000, 4000}, {3000, 0}}, Case{{0, 0}, {3000, 0}}}) {
    EXPECT_EQ(gprPreviewDecodeSize(c.photo), c.decode) << c.photo.width() << "x" << c.photo.height();
  }
  // The square reaches 15 pixels beyond a box; the later face is on top.
  const QList<GprGroupFace> faces{face(1, 100, 1, {}), face(2, 140, 1, {})};
  // Face 1 spans x 100 to 150, so x 88 is 12 pixels to its left and still within the reach of 15.
  // Face 2 starts at 140, too far right to answer.
  EXPECT_EQ(gprFaceAt(faces, {88, 125}), std::optional<qint64>(1));
  // x 150 lies on face 1's right edge and inside face 2, which spans 140 to 190. Both would answer
  // and the one later in the list wins.
  EXPECT_EQ(gprFaceAt(faces, {150, 125}), std::optional<qint64>(2));
  EXPECT_EQ(gprFaceAt(faces, {300, 125}), std::nullopt);
}

// Runs the signed-in shell with the project pane bound to a database in a temporary folder. The
// pickers answer from the fixture instead of asking the user. The pane's callbacks hold the
// fixture's address, so SetUp and TearDown must stay paired.
class GprRosterScreens : public shell_testing::ShellTest {
 protected:
  static void SetUpTestSuite() {
    ShellTest::SetUpTestSuite();
    testing_support::loadGprStandInEngine();
  }
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("gpr.db")), {}});
    // Held through a QPointer, which does not own it: TearDown deletes it by hand, before the
    // database it was given.
    list_ = new GprProjectController(db_.get());
    list_->onInit();
    // The first callback hands the pane its list controller, the second opens a project's page.
    // Both capture this, which is why TearDown takes the factory away before anything they reach
    // is destroyed.
    registerGprProjectPane([this] { return list_.data(); },
                           [this](QWidget* context, const GprProject& project, const QStringList& paths) {
                             GprDetailServices s;
                             s.database = db_.get();
                             s.enginesReady = [] { return true; };
                             // No artificial delays and engines that report ready: the test can
                             // wait on states instead of on fixed pauses.
                             s.initialLoadDelayMs = 0;
                             s.dialogSettleMs = 0;
                             GprRosterPickers pickers;
                             // Reads the member when the picker is asked, not when it is
                             // registered, so a test can choose its photos long after SetUp. The
                             // folder and workbook pickers answer an empty path.
                             pickers.photos = [this](QWidget*) { return picked_photos_; };
                             pickers.folder = [](QWidget*) { return QString(); };
                             pickers.workbook = [](QWidget*) { return QString(); };
                             openGprProjectDetailPage(context, project, paths, s, pickers);
                           });
  }
  // The order matters. The factory goes first because its callbacks point into this fixture, then
  // the shell with its widgets. Next the page's controller must have left the registry, since it
  // was given the database. Only then are the list controller and the database destroyed.
  void TearDown() override {
    setPaneFactory(kRosterPaneIndex, {});
    app_.reset();
    EXPECT_TRUE(awaitCondition([] { return !gprDetailControllers().isRegistered(QStringLiteral("id-1")); },
                               "page controller released"));
    // Objects handed to deleteLater normally go when an event loop comes round to them. Sending
    // those events now destroys them while the database still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // If the controller is already gone the QPointer gives null, and deleting null does nothing.
    delete list_.data();
    db_.reset();
    ShellTest::TearDown();
  }

  // The fixture keeps the shell and returns a reference, which is valid until TearDown resets it.
  App& openShell() {
    app_ = openSignedInShell(QSize(1600, 960));
    return *app_;
  }

  // Three rows of red squares (5, 6 and 6 people) on a 6000 by 4000 JPEG.
  QString writeGroupPhoto() {
    QImage img(6000, 4000, QImage::Format_RGB32);
    img.fill(QColor(60, 70, 90));
    QPainter p(&img);
    const int counts[] = {5, 6, 6};
    // Rows start at cells 2, 6 and 10, so y is 600, 1800 and 3000 and the last one ends at 3300,
    // inside the 4000 high photo.
    for (int r = 0; r < 3; ++r) {
      const int y = (2 + 4 * r) * kFaceSide;
      // Squares are one cell wide with two empty cells between them, so n of them span 3n - 2
      // cells. Five span 13, and (20 - 13) / 2 is 3 in whole numbers, giving x 900. Six span 16
      // and start at cell 2, x 600. Halving before multiplying keeps the start on a cell border.
      const int first = (20 - (3 * counts[r] - 2)) / 2 * kFaceSide;
      for (int i = 0; i < counts[r]; ++i) p.fillRect(first + i * 3 * kFaceSide, y, kFaceSide, kFaceSide, Qt::red);
    }
    // Ends the painting before the image is saved, so the file holds all the squares.
    p.end();
    const QString path = QDir(dir_.path()).filePath(QStringLiteral("三班/三班合影.jpg"));
    // QImage::save does not create folders. The folder's name matters too: the create dialog is
    // expected to propose it as the project's name.
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(img.save(path, "JPG", 92));
    return path;
  }

  // Presses the visible button with [text] in the window.
  void press(App& app, const QString& text) {
    QPushButton* found = nullptr;
    // Looks once, without waiting, and takes the last visible match. A caller whose dialog opens a
    // moment later must wait for the button first.
    for (QPushButton* b : app.findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) found = b;
    // A failed ASSERT leaves only this helper. The calling test goes on and fails at its next
    // wait.
    ASSERT_NE(found, nullptr) << text.toStdString();
    QTest::mouseClick(found, Qt::LeftButton);
  }

  // Declared first and so destroyed last among these members: the folder holds the database file
  // and all the photos written by the test.
  QTemporaryDir dir_;
  // What the photo picker answers. Empty until a test fills it.
  QStringList picked_photos_;
  std::unique_ptr<AppDatabase> db_;
  QPointer<GprProjectController> list_;
  std::unique_ptr<App> app_;
};

// One long walk in which every step builds on the state left by the one before, so steps can't be
// moved freely. The faces go 17, 16 and back to 17. The person photos go from none to one by
// naming a face, then to 4 and 5 by import, 6 by a direct insert and 5 after the clearing.
TEST_F(GprRosterScreens, TheRailOpensThePaneAndANewProjectOpensItsPageWithTheSeatedFaces) {
  App& app = openShell();
  QTest::mouseClick(reinterpret_cast<QWidget*>(app.railButton(kRosterPaneIndex)), Qt::LeftButton);
  auto* pane = qobject_cast<GprProjectPane*>(app.currentPane());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return !list_->isLoading(); }, "list loaded"));
  ASSERT_NE(awaitChild<QWidget>(pane, QStringLiteral("gprEmptyCreateTile")), nullptr);
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/01_empty_pane"));

  // A folder without photos proposes nothing; the class folder proposes its name.
  const QString empty = QDir(dir_.path()).filePath(QStringLiteral("空"));
  QDir().mkpath(empty);
  pane->onGprListDrop({empty});
  // The create dialog would come some time after the drop. Checking at once would pass even if it
  // were about to open, so the absence is checked after a pause.
  QTest::qWait(200);
  EXPECT_EQ(app.findChild<QPushButton*>(QStringLiteral("gprCreateProjectButton")), nullptr);
  const QString group = writeGroupPhoto();
  // The folder is dropped, not the photo in it. "三班", expected in the name field below, is the
  // last part of its path.
  pane->onGprListDrop({QFileInfo(group).path()});
  auto* create = awaitChild<QPushButton>(&app, QStringLiteral("gprCreateProjectButton"));
  ASSERT_NE(create, nullptr);
  auto* nameField = awaitChild<QLineEdit>(&app, QStringLiteral("gprProjectName"));
  ASSERT_NE(nameField, nullptr);
  EXPECT_EQ(nameField->text(), QStringLiteral("三班"));
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/02_create_dialog"));
  QTest::mouseClick(create, Qt::LeftButton);

  auto* page = awaitChild<GprProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  GprProjectDetailController* c = page->controller();
  // The registry must hand out the very controller the page uses, found by the tag made from the
  // project's id.
  EXPECT_EQ(gprDetailControllers().find(GprProjectDetailPage::detailTag(c->project().id)), c);
  // Faces can be in the list while work on them still runs, so the wait asks for both: some faces
  // and no work under way.
  ASSERT_TRUE(awaitCondition([&] { return !c->groupFaces().isEmpty() && !c->isBusy(); }, "faces seated", 120000));
  // The three rows of 5, 6 and 6 squares.
  EXPECT_EQ(c->groupFaces().size(), 17);

  // The import ends with the row-count question; the count is corrected to three.
  auto* rows = awaitChild<GprRowCountDialog>(&app, {}, 10000);
  ASSERT_NE(rows, nullptr);
  while (rows->chosen() < 3 && rows->plusButton()->isEnabled()) QTest::mouseClick(rows->plusButton(), Qt::LeftButton);
  while (rows->chosen() > 3 && rows->minusButton()->isEnabled()) QTest::mouseClick(rows->minusButton(), Qt::LeftButton);
  // The loops above also stop when a button gets disabled. This tells a count of three from one
  // that could not get there.
  ASSERT_EQ(rows->chosen(), 3);
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/03a_row_count"));
  // Leaves the row lines off after this dialog, so that Space below has something to switch on.
  if (rows->linesBox()->isChecked()) rows->linesBox()->click();
  QTest::mouseClick(rows->okButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return c->distinctPlacedGridRowCount() == 3 && !c->isBusy(); }, "three rows", 20000));
  ASSERT_TRUE(awaitCondition([&] { return !page->preview()->decoded().isNull(); }, "photo decoded", 20000));
  // Half of the 6000 pixel width, the decode size checked on its own above.
  EXPECT_EQ(page->preview()->decoded().width(), 3000);
  EXPECT_EQ(page->preview()->countText(), QStringLiteral("共 17 人，17 人无姓名"));
  EXPECT_TRUE(page->exportButton()->isEnabled());
  EXPECT_TRUE(page->assistButton()->isVisible());
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/03_seated_faces"));
  // No person photo yet: the list shows the import guide.
  ASSERT_NE(page->rosterList()->guide(), nullptr);
  EXPECT_TRUE(page->rosterList()->guide()->isVisible());

  // Space switches the row lines on; they grow in.
  page->activateWindow();
  page->preview()->viewport()->setFocus();
  QTest::keyClick(page->preview()->viewport(), Qt::Key_Space);
  EXPECT_TRUE(c->showRowConnectLines());
  ASSERT_TRUE(awaitCondition([&] { return page->preview()->rowLinesProgress() >= 1.0; }, "lines shown"));
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/04_row_lines"));
  // With Shift held, Space does not act as the switch. A plain Space would end the lines here, as
  // it does further down.
  QTest::keyClick(page->preview()->viewport(), Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_TRUE(c->showRowConnectLines());

  // The toolbar follows: the switch is on, the hint under the photo says
  // how to end the lines, the rows are counted with "修正" beside them.
  GprPreviewToolbar* bar = page->preview()->toolbar();
  EXPECT_TRUE(bar->rowLinesSwitch()->isVisible());
  EXPECT_TRUE(bar->rowLinesSwitch()->isChecked());
  EXPECT_TRUE(page->preview()->spaceHint()->isVisible());
  EXPECT_EQ(page->preview()->spaceHint()->text(), QStringLiteral("按空格键可关闭排连线"));
  EXPECT_EQ(bar->rowCountLabel()->text(), QStringLiteral("共 3 排"));
  EXPECT_TRUE(bar->remedyLink()->isVisible());
  EXPECT_FALSE(bar->recycleLink()->isVisible());
  EXPECT_EQ(bar->unnamedLabel()->text(), QStringLiteral("17 人无姓名"));
  // Kept from before the zoom, so that the fit button can be checked to return to this same scale
  // and not just to some smaller one.
  const double fit = page->preview()->viewport()->scale();
  EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("%1%").arg(std::lround(fit * 100)));

  // Zoomed in, labels keep their screen size; the readout follows and
  // "合适" fits the photo again.
  page->preview()->viewport()->setScaleCentered(0.6);
  ASSERT_TRUE(awaitCondition([&] { return bar->zoomLabel()->text() == QStringLiteral("60%"); }, "zoom readout"));
  QCoreApplication::processEvents();
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/05_zoomed"));
  // 0.60001 is 1e-5 away from the 0.6 set above, a tenth of the limit. The return value says
  // whether the readout was redrawn.
  EXPECT_FALSE(bar->setZoom(0.60001)) << "a scale within 1e-4 of the last one redraws nothing";
  QTest::mouseClick(bar->fitButton(), Qt::LeftButton);
  // The scale is waited for first and the readout after it, since neither has to change within the
  // click itself.
  ASSERT_TRUE(awaitCondition([&] { return std::abs(page->preview()->viewport()->scale() - fit) < 1e-6; }, "fitted"));
  ASSERT_TRUE(awaitCondition([&] { return bar->zoomLabel()->text() == QStringLiteral("%1%").arg(std::lround(fit * 100)); },
                             "fit readout"));
  // The switch ends the lines as Space does.
  QTest::mouseClick(bar->rowLinesSwitch(), Qt::LeftButton);
  EXPECT_FALSE(c->showRowConnectLines());
  EXPECT_FALSE(page->preview()->spaceHint()->isVisible());
  QTest::mouseClick(bar->rowLinesSwitch(), Qt::LeftButton);
  EXPECT_TRUE(c->showRowConnectLines());
  // Leaves the lines off before the dialog opens. If the dialog's Space also reached the page, it
  // would switch them on and the check after the press would fail.
  QTest::keyClick(page->preview()->viewport(), Qt::Key_Space);
  EXPECT_FALSE(c->showRowConnectLines());
  // A dialog over the page has its own Space: its button presses, the lines stay.
  QPushButton* dialogButton = nullptr;
  // The builder's assignment serves twice: its value is the dialog's content and the test keeps
  // the pointer. The check on the next line relies on the builder having run before showMyDialog
  // returns.
  showMyDialog(page, [&](DialogRoute* route) { return dialogButton = new QPushButton(QStringLiteral("确定"), route); });
  ASSERT_NE(dialogButton, nullptr);
  int pressed = 0;
  QObject::connect(dialogButton, &QPushButton::clicked, [&] { ++pressed; });
  QTest::keyClick(dialogButton, Qt::Key_Space);
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(c->showRowConnectLines());
  DialogRoute::of(dialogButton)->pop();
  QCoreApplication::processEvents();
  page->preview()->viewport()->resize(page->preview()->viewport()->size() + QSize(0, 1));
  QCoreApplication::processEvents();

  // The framing mode lays its overlay over the photo until cancelled.
  ASSERT_TRUE(page->preview()->addFaceButton()->isVisible());
  QTest::mouseClick(page->preview()->addFaceButton(), Qt::LeftButton);
  EXPECT_TRUE(page->preview()->addFaceMode());
  auto* framing = awaitChild<AddFaceRegionOverlay>(page->preview()->viewport());
  ASSERT_NE(framing, nullptr);
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/05a_add_face_mode"));
  QTest::mouseClick(framing->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(page->preview()->addFaceMode());
  // The mode ends within the click, but the overlay leaves the widget tree later, so its absence
  // has to be waited for.
  ASSERT_TRUE(awaitCondition([&] { return page->preview()->viewport()->findChild<AddFaceRegionOverlay*>() == nullptr; },
                             "framing left"));
  EXPECT_NE(page->preview()->viewport()->findChild<AddFaceModifierDragLayer*>(), nullptr);

  // A frame dragged by hand over the wall above the first row: the drag's
  // release leaves the framing mode from inside its own handler, and the
  // program lives on to say that nothing was found there.
  QTest::mouseClick(page->preview()->addFaceButton(), Qt::LeftButton);
  // The earlier overlay is known to be gone by now, so the lookup can only find the one this click
  // brings up.
  framing = awaitChild<AddFaceRegionOverlay>(page->preview()->viewport());
  ASSERT_NE(framing, nullptr);
  {
    const ZoomableViewportTransform t = page->preview()->viewport()->transform();
    // Given in photo pixels and mapped through the current zoom and offset. The frame spans x 300
    // to 1500 and y 60 to 480, which ends 120 pixels above the first squares at y 600, so it holds
    // no face.
    const QPoint from = t.toViewport({300, 60}).toPoint(), to = t.toViewport({1500, 480}).toPoint();
    QTest::mousePress(framing, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(framing, (from + to) / 2);
    QTest::mouseMove(framing, to);
    QTest::mouseRelease(framing, Qt::LeftButton, Qt::NoModifier, to);
  }
  EXPECT_FALSE(page->preview()->addFaceMode());
  ASSERT_TRUE(awaitCondition([&] { return !c->isBusy(); }, "framed region searched", 60000));
  ASSERT_TRUE(awaitCondition([&] { return page->preview()->viewport()->findChild<AddFaceRegionOverlay*>() == nullptr; },
                             "framing left after the drag"));
  // The search of the empty wall added no face.
  EXPECT_EQ(c->groupFaces().size(), 17);

  // A click on the front row's first face opens "编辑"; the name is stored.
  GprGroupFace front;
  // Picks the leftmost face of row 1. The id 0 stands for none taken yet, so the first match is
  // taken whatever its x.
  for (const GprGroupFace& f : c->groupFaces())
    if (f.gridRow == 1 && (front.id == 0 || f.x < front.x)) front = f;
  ASSERT_NE(front.id, 0);
  ZoomableViewport* view = page->preview()->viewport();
  // Turns the middle of the face's box from photo pixels into viewport pixels: scale first, then
  // shift by the offset. At scale 0.2 and offset (10, 0), a middle at (1000, 500) would be clicked
  // at (210, 100).
  const QPoint at = (view->offset() + QPointF(front.x + front.width / 2, front.y + front.height / 2) * view->scale()).toPoint();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
  auto* name = awaitChild<QLineEdit>(&app, QStringLiteral("gprFaceNameField"));
  ASSERT_NE(name, nullptr);
  QWidget* editBody = awaitChild<QWidget>(&app, QStringLiteral("gprFaceEditBody"));
  ASSERT_NE(editBody, nullptr);
  EXPECT_NE(editBody->findChild<QLabel*>(), nullptr);
  name->setText(QStringLiteral("李雷"));
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/06_edit_face"));
  QPushButton* ok = nullptr;
  for (QPushButton* b : app.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("确定") && b->isVisible()) ok = b;
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The face is looked up by id in the current list on each try. The copy in front dates
        // from before the edit and would never show the new name.
        for (const GprGroupFace& f : c->groupFaces())
          if (f.id == front.id) return f.matchedName == QStringLiteral("李雷") && !c->isBusy();
        return false;
      },
      "face renamed", 10000));
  // One of the 17 now has a name, which leaves 16.
  EXPECT_EQ(page->preview()->countText(), QStringLiteral("共 17 人，16 人无姓名"));
  QCoreApplication::processEvents();
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/07_face_named"));

  // Person photos named by their files fill the list in seat order; the
  // search keeps the names that hold the keyword.
  QStringList people;
  for (const QString& who : {QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("刘洋")}) {
    QImage img(640, 640, QImage::Format_RGB32);
    img.fill(QColor(20, 20, 20));
    QPainter p(&img);
    // The square is a twentieth of the photo's width, the same share kFaceSide has of the group
    // photo, and starts at nine times its own side.
    p.fillRect(288, 288, 32, 32, Qt::red);
    p.end();
    // The file's base name becomes the person's name, as the import below uses the naming mode
    // fileName.
    const QString path = QDir(dir_.path()).filePath(who + QStringLiteral(".jpg"));
    ASSERT_TRUE(img.save(path, "JPG", 95));
    people << path;
  }
  ASSERT_TRUE(testing_support::awaitFuture(c->importIdPhotoPaths(people, GprIdImportNamingMode::fileName, false), 60000));
  // The named face made a person photo of its own: four in all.
  ASSERT_TRUE(awaitCondition([&] { return c->idImages().size() == 4 && !c->isBusy(); }, "person photos", 20000))
      << c->idImages().size() << " busy " << c->isBusy();
  GprRosterListPane* roster = page->rosterList();
  ASSERT_TRUE(awaitCondition([&] { return roster->shownIds().size() == 4; }, "four tiles"));
  QList<qint64> ordered;
  // The expected order comes from the function tested on its own above. What is checked here is
  // that the pane shows that order with no filter and no keyword.
  for (const GprIdImage& p : gprFilteredIdImages(c->groupFaces(), c->idImages(), 0, {})) ordered << p.id;
  EXPECT_EQ(roster->shownIds(), ordered);
  QCoreApplication::processEvents();
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/08_person_list"));
  // Tiles: the seat badge, the menu, and "编辑姓名" renaming the person.
  auto tileOf = [&](const QString& who) -> GprRosterIdTile* {
    // Finds a tile by the name it shows now, skipping hidden ones. It gives null when there is
    // none, so the wait after the rename can poll with it.
    for (GprRosterIdTile* t : roster->findChildren<GprRosterIdTile*>())
      if (t->isVisible() && t->photo().displayName == who) return t;
    return nullptr;
  };
  QCoreApplication::processEvents();
  GprRosterIdTile* lei = tileOf(QStringLiteral("李雷"));
  ASSERT_NE(lei, nullptr);
  EXPECT_EQ(lei->badge(), GprRosterIdTile::Badge::seated);
  // Row and slot: the named face was picked as the leftmost of row 1.
  EXPECT_EQ(lei->badgeText(), QStringLiteral("1-1"));
  // The call returns while the menu is still up, so the entries can be read and the menu has to be
  // closed by hand.
  QMenu* tileMenu = lei->openMenu(lei->mapToGlobal(QPoint(10, 10)));
  ASSERT_NE(tileMenu, nullptr);
  QStringList tileEntries;
  for (QAction* a : tileMenu->actions()) tileEntries << a->text();
  EXPECT_EQ(tileEntries, (QStringList{QStringLiteral("重命名"), QStringLiteral("删除")}));
  tileMenu->close();
  lei->rename();
  auto* renameField = awaitChild<QLineEdit>(&app, QStringLiteral("gprIdRenameField"));
  ASSERT_NE(renameField, nullptr);
  // The blanks around the name must not be stored: the wait below compares with "李蕾" exactly.
  renameField->setText(QStringLiteral("  李蕾 "));
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/08a_rename_person"));
  press(app, QStringLiteral("确定"));
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (const GprIdImage& p : c->idImages())
          if (p.displayName == QStringLiteral("李蕾")) return !c->isBusy();
        return false;
      },
      "person renamed", 10000));
  ASSERT_TRUE(awaitCondition([&] { return tileOf(QStringLiteral("李蕾")) != nullptr; }, "tile renamed"));

  // "按名字搜索": the keyword from the dialog shows as a chip; its corner
  // button clears it.
  GprRosterSearchControl* search = roster->searchControl();
  ASSERT_TRUE(search->searchButton()->isVisible());
  QTest::mouseClick(search->searchButton(), Qt::LeftButton);
  auto* field = awaitChild<QLineEdit>(&app, QStringLiteral("gprRosterSearchField"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->placeholderText(), QStringLiteral("输入姓名中的文字"));
  // Without a keyword the button is absent from the dialog, not just hidden, as findChild would
  // return a hidden one too.
  EXPECT_EQ(app.findChild<QPushButton*>(QStringLiteral("gprRosterSearchClearFilter")), nullptr);
  // The blanks must be trimmed, or no name would match. Of the four people only "王芳" holds "王",
  // hence the single hit below.
  field->insert(QStringLiteral(" 王 "));
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/08b_search_dialog"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(awaitCondition([&] { return roster->shownIds().size() == 1 && search->chip()->isVisible(); }, "search hit"));
  // The dialog is opened again further down and its field looked up by the same object name.
  // Without waiting for the old field to be destroyed, that lookup could return it.
  auto dialogGone = [&] { return app.findChild<QLineEdit*>(QStringLiteral("gprRosterSearchField")) == nullptr; };
  ASSERT_TRUE(awaitCondition(dialogGone, "dialog closed"));
  EXPECT_EQ(roster->nameQuery(), QStringLiteral("王"));
  EXPECT_EQ(search->chip()->text(), QStringLiteral("王"));
  EXPECT_TRUE(search->clearButton()->isVisible());
  EXPECT_FALSE(search->searchButton()->isVisible());
  // The clear button sits on the chip's top right corner.
  EXPECT_EQ(search->clearButton()->geometry().right() - search->chip()->geometry().right(), 4);
  // The button starts two pixels above the chip, just as its right edge lies four pixels beyond.
  // Comparing right with right is exact, although QRect::right() is one less than left plus width,
  // because both sides are off by the same one.
  EXPECT_EQ(search->chip()->geometry().top() - search->clearButton()->geometry().top(), 2);
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/08c_search_chip"));
  // The chip reopens the dialog with the keyword; "取消" keeps it.
  QTest::mouseClick(search->chip(), Qt::LeftButton);
  field = awaitChild<QLineEdit>(&app, QStringLiteral("gprRosterSearchField"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("王"));
  ASSERT_NE(awaitChild<QPushButton>(&app, QStringLiteral("gprRosterSearchClearFilter")), nullptr);
  press(app, QStringLiteral("取消"));
  ASSERT_TRUE(awaitCondition(dialogGone, "dialog closed"));
  EXPECT_EQ(roster->nameQuery(), QStringLiteral("王"));
  // Clearing by the corner button takes effect within the click, without a dialog, so the checks
  // follow with no wait.
  QTest::mouseClick(search->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(roster->nameQuery().isEmpty());
  EXPECT_TRUE(search->searchButton()->isVisible());
  EXPECT_EQ(roster->shownIds().size(), 4);
  // Sets the keyword on the pane directly. None of the four names holds "赵" at this point. The
  // person added below does, so this has to come before that import.
  roster->setNameQuery(QStringLiteral("赵"));
  EXPECT_TRUE(roster->shownIds().isEmpty());
  auto* noHits = roster->findChild<QLabel*>(QStringLiteral("gprRosterNoHits"));
  ASSERT_NE(noHits, nullptr);
  EXPECT_TRUE(noHits->isVisible());
  EXPECT_EQ(noHits->text(), QStringLiteral("没有姓名包含「赵」的人物"));
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/09_no_hits"));
  // The keyword narrows the list together with the filter, so it must be gone before the filtered
  // tiles are counted below.
  roster->setNameQuery({});

  // The header's import menu offers the three ways in.
  QMenu* menu = showIdImportMenu(roster->importButton(), c, {});
  // The menu is opened with no pickers set, which is enough because its entries are only read and
  // none is triggered.
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  for (QAction* a : menu->actions()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("按文件名"), QStringLiteral("OCR命名"), QStringLiteral("命名Excel")}));
  menu->close();

  // One more person through the import; the stand-in matches every photo,
  // so an unmatched person is stored directly.
  QImage blank(400, 400, QImage::Format_RGB32);
  blank.fill(QColor(30, 30, 30));
  // Has to be set before the import starts, as the picker answers with whatever it holds when
  // asked.
  picked_photos_ = {QDir(dir_.path()).filePath(QStringLiteral("赵敏.jpg"))};
  ASSERT_TRUE(blank.save(picked_photos_.front(), "JPG"));
  // Only the photo picker is set here. The folder and workbook pickers stay empty, so this has to
  // be an import that asks for photos alone.
  importIdPhotos(page, c, false, [this] {
    GprRosterPickers p;
    p.photos = [this](QWidget*) { return picked_photos_; };
    return p;
  }());
  ASSERT_TRUE(awaitCondition([&] { return c->idImages().size() == 5 && !c->isBusy(); }, "fifth person", 30000));
  // Writes the row past the controller, which does not learn of it until the refresh below. No
  // face is bound to the new person, so it is the one unmatched entry. The project's id is copied
  // into the closure, so the write does not touch the controller.
  ASSERT_TRUE(testing_support::awaitFuture(db_->runWrite([id = c->project().id](SqliteConnection& db) {
    return db.execute(QStringLiteral("INSERT INTO gpr_id_image (project_id, display_name, stored_path, feature, created_at) "
                                     "VALUES (?, '周杰', '', x'00000000', 1)"),
                      {id});
  })));
  ASSERT_TRUE(testing_support::awaitFuture(c->refreshAll(), 10000));
  ASSERT_EQ(c->idImages().size(), 6);
  // The filter's menu: the chosen row semi-bold, a pick closes it first.
  {
    // The menu may be deleted once an entry is picked. The QPointer turns null then, and the check
    // after the click accepts either a deleted or a hidden menu.
    QPointer<QMenu> filterMenu = roster->openFilterMenu();
    ASSERT_TRUE(filterMenu);
    const QList<QPushButton*> rows = filterMenu->findChildren<QPushButton*>(QStringLiteral("gprRosterFilterRow"));
    ASSERT_EQ(rows.size(), 2);
    // A row's place is its filter value: 0 for everyone, 1 for the unmatched. The counts are the
    // six people and the one inserted directly.
    EXPECT_EQ(rows[0]->text(), QStringLiteral("全部 (6)"));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("未匹配 (1)"));
    EXPECT_EQ(rows[0]->font().weight(), QFont::DemiBold);
    EXPECT_EQ(rows[1]->font().weight(), QFont::Normal);
    rows[1]->click();
    EXPECT_TRUE(!filterMenu || !filterMenu->isVisible());
  }
  EXPECT_EQ(roster->filter(), 1);
  EXPECT_EQ(roster->filterButton()->label(), QStringLiteral("未匹配 (1)"));
  EXPECT_EQ(roster->filterLabel(), QStringLiteral("未匹配 (1)"));
  ASSERT_EQ(roster->shownIds().size(), 1);
  QCoreApplication::processEvents();
  GprRosterIdTile* zhou = tileOf(QStringLiteral("周杰"));
  ASSERT_NE(zhou, nullptr);
  EXPECT_EQ(zhou->badge(), GprRosterIdTile::Badge::unmatched);
  QCoreApplication::processEvents();
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/09a_unmatched_filter"));

  // "批量删除人物" opens on the unmatched and removes only them.
  QTest::mouseClick(roster->clearButton(), Qt::LeftButton);
  auto* narrow = awaitChild<QRadioButton>(&app, QStringLiteral("gprScopeNarrow"));
  ASSERT_NE(narrow, nullptr);
  EXPECT_TRUE(narrow->isChecked());
  EXPECT_EQ(narrow->text(), QStringLiteral("未匹配（1 人）"));
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/09b_clear_dialog"));
  press(app, QStringLiteral("确定"));
  // Six people less the one unmatched. Had the dialog removed everyone, the count would never
  // settle at five.
  ASSERT_TRUE(awaitCondition([&] { return c->idImages().size() == 5 && !c->isBusy(); }, "unmatched cleared", 30000))
      << c->idImages().size() << " busy " << c->isBusy();
  EXPECT_EQ(gprUnmatchedIdCount(c->groupFaces(), c->idImages()), 0);
  // Back to everyone, since the pane would otherwise keep the unmatched filter, which now matches
  // nobody.
  roster->setFilter(0);

  // The recognition mode: fast unless "高精识别" is chosen; cancel gives none.
  for (const auto& [choose, expected] : std::initializer_list<std::pair<QString, std::optional<bool>>>{
           {QString(), true}, {QStringLiteral("gprOcrPrecise"), false}, {QStringLiteral("cancel"), std::nullopt}}) {
    // Each round opens the dialog anew and keeps its future. The answer is true for the fast mode,
    // false for the precise one and no value when cancelled.
    QFuture<std::optional<bool>> asked = showOcrImportPrecisionDialog(page);
    auto* body = awaitChild<QWidget>(&app, QStringLiteral("gprOcrPrecisionBody"));
    ASSERT_NE(body, nullptr);
    // "cancel" is a marker in this table and not an object name, while an empty string leaves the
    // dialog's preselected choice alone.
    if (choose == QStringLiteral("cancel")) {
      press(app, QStringLiteral("取消"));
    } else {
      if (!choose.isEmpty()) body->findChild<QRadioButton*>(choose)->click();
      press(app, QStringLiteral("开始导入"));
    }
    ASSERT_TRUE(testing_support::awaitFuture(asked, 5000));
    // Compares optionals: false and no value count as different, so a cancelled dialog can't pass
    // for the precise mode.
    EXPECT_EQ(asked.result(), expected) << choose.toStdString();
    // The next round finds the body by the same object name, so this one must be gone first.
    ASSERT_TRUE(awaitCondition([&] { return app.findChild<QWidget*>(QStringLiteral("gprOcrPrecisionBody")) == nullptr; },
                               "dialog gone"));
  }

  // A face deleted from its menu goes to the recycle bin and comes back from it.
  GprGroupFace last;
  // Takes the rightmost face of row 3. An id still at 0 afterwards means that none was found.
  for (const GprGroupFace& f : c->groupFaces())
    if (f.gridRow == 3 && f.x > last.x) last = f;
  ASSERT_NE(last.id, 0);
  // The first point is in photo pixels and says which face is meant, the second is where on the
  // screen the menu appears.
  QMenu* faceMenu = page->preview()->openFaceMenu(QPointF(last.x + last.width / 2, last.y + last.height / 2),
                                                  page->mapToGlobal(QPoint(200, 200)));
  ASSERT_NE(faceMenu, nullptr);
  ASSERT_EQ(faceMenu->actions().size(), 2);
  EXPECT_EQ(faceMenu->actions()[1]->text(), QStringLiteral("删除"));
  faceMenu->actions()[1]->trigger();
  // The question comes a turn later, once the menu's handler has returned.
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (QPushButton* b : app.findChildren<QPushButton*>())
          if (b->text() == QStringLiteral("删除") && b->isVisible()) return true;
        return false;
      },
      "delete question"));
  press(app, QStringLiteral("删除"));
  // The bin changes first, then the seats are worked out again.
  auto idleWith = [&](std::function<bool()> state, const char* what) {
    // One look is not enough, since the work may pause between changing the bin and seating the
    // faces again. The state must hold, and be reachable again 300 ms later. The comma discards
    // the pause's lack of a value, and if the first wait fails the && skips the rest.
    return awaitCondition(state, what, 20000) && (QTest::qWait(300), awaitCondition(state, what, 20000));
  };
  ASSERT_TRUE(idleWith(
      [&] {
        return bar->recycleLink()->isVisible() && bar->recycleLink()->text() == QStringLiteral("1 个人脸被删除") &&
               !c->isBusy();
      },
      "face recycled"));
  faceMenu->close();
  EXPECT_EQ(c->groupFaces().size(), 16);
  // The link opens the flyout of removed heads, each with "还原".
  QTest::mouseClick(bar->recycleLink(), Qt::LeftButton);
  GprRecycleFlyout* bin = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The condition also stores what it finds, so bin is set once the wait succeeds. It stays
        // null until the flyout exists.
        bin = page->preview()->findChild<GprRecycleFlyout*>();
        return bin && bin->isVisible();
      },
      "recycle flyout"));
  ASSERT_EQ(bin->restoreButtons().size(), 1);
  EXPECT_TRUE(bin->restoreButtons()[0]->isEnabled());
  EXPECT_NE(bin->findChild<QLabel*>(QStringLiteral("gprRecycleFlyoutNote")), nullptr);
  // The head is cut from the decoded photo (the stand-in's box lies up and
  // left of its red square): the hall and a part of the square show.
  auto* thumb = bin->findChild<QWidget*>(QStringLiteral("gprRecycleFaceThumb"));
  ASSERT_NE(thumb, nullptr);
  const QImage head = thumb->grab().toImage();
  int red = 0, hall = 0;
  for (int y = 0; y < head.height(); ++y) {
    for (int x = 0; x < head.width(); ++x) {
      const QColor p = head.pixelColor(x, y);
      // The limits leave room for the changes made by JPEG and scaling. Red has to be above 200
      // with green below 60. The hall was painted (60, 70, 90), and red and blue may each be up to
      // 11 off. No pixel can count as both.
      red += p.red() > 200 && p.green() < 60 ? 1 : 0;
      hall += std::abs(p.red() - 60) < 12 && std::abs(p.blue() - 90) < 12 ? 1 : 0;
    }
  }
  EXPECT_GT(red, 100);
  EXPECT_GT(hall, 1000);
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/09c_recycle_flyout"));
  // The flyout may be deleted when it closes, so from here on the raw pointer must not be used
  // once the button is clicked.
  QPointer<GprRecycleFlyout> open(bin);
  QTest::mouseClick(bin->restoreButtons()[0], Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return open.isNull() || !open->isVisible(); }, "flyout closed"));
  // The question follows the flyout.
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The flyout's own buttons carry the same text, so the object name is what marks the
        // question's button.
        for (QPushButton* b : app.findChildren<QPushButton*>(QStringLiteral("confirmOk")))
          if (b->isVisible() && b->text() == QStringLiteral("还原")) return true;
        return false;
      },
      "restore question"));
  // Goes by text alone, which is clear here because the flyout has closed and its buttons are no
  // longer visible.
  press(app, QStringLiteral("还原"));
  ASSERT_TRUE(idleWith(
      [&] { return c->groupFaces().size() == 17 && c->recycledFaces().isEmpty() && !c->isBusy(); }, "face restored"));

  // Leaving the page releases its controller; the list shows the project's card.
  const qint64 id = c->project().id;
  // The controller goes with the page, so c must not be used after the pop. That is why the id was
  // copied first, and the QPointer tells when the object is gone.
  QPointer<GprProjectDetailController> released(c);
  DialogRoute* route = nullptr;
  // Walks up from the page and stops at the nearest route around it, the one whose pop closes this
  // page.
  for (QObject* o = page->parent(); o && !route; o = o->parent()) route = qobject_cast<DialogRoute*>(o);
  ASSERT_NE(route, nullptr);
  route->pop();
  ASSERT_TRUE(awaitCondition([&] { return released.isNull(); }, "controller released"));
  EXPECT_FALSE(gprDetailControllers().isRegistered(GprProjectDetailPage::detailTag(id)));
  GprProjectCard* card = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        // A card can appear before its cover does, so the wait takes it only when it is visible
        // and shows the cover.
        for (GprProjectCard* k : pane->findChildren<GprProjectCard*>())
          if (k->project().id == id && k->isVisible() && k->showsCover()) card = k;
        return card != nullptr;
      },
      "card with cover", 20000));
  QTest::qWait(400);  // the cover fades in
  saveScreenshot(app.window(), QStringLiteral("gpr_roster/10_pane_with_card"));
}

TEST(GprRecycleFlyout, HeadsAroundFacesStayInsideThePhotoAndAtLeastEightPixels) {
  const QSizeF photo(1000, 800);
  // Middle: the face square (side 80) grown by 0.42 and 0.35 of it.
  const QRectF mid = gprExpandFaceRectToHead(480, 380, 40, 40, photo);
  // The sums start from a square of side 70 about the box's middle at (500, 400), 15 more than the
  // box on each side. Left is 500 - 35 - 29.4 = 435.6, top is 400 - 35 - 24.5 = 340.5 and the
  // width is 70 + 2 * 29.4 = 128.8.
  EXPECT_NEAR(mid.left(), 500 - 35 - 0.42 * 70, 1e-9);
  EXPECT_NEAR(mid.top(), 400 - 35 - 0.35 * 70, 1e-9);
  EXPECT_NEAR(mid.width(), 70 * 1.84, 1e-9);
  // Boxes in the top left and bottom right corners, one that begins 20 pixels left of the photo,
  // and a tiny one that lies wholly above it, with y from -5 to -1. Even that one must give a
  // rectangle inside the photo and no smaller than 8 by 8.
  const struct {
    double x, y, w, h;
  } edges[] = {{0, 0, 50, 50}, {990, 790, 10, 10}, {-20, 300, 30, 30}, {996, -5, 4, 4}};
  for (const auto& e : edges) {
    // Names the box in a failure message, as the checks below are the same lines for all four.
    SCOPED_TRACE(::testing::Message() << e.x << "," << e.y);
    const QRectF head = gprExpandFaceRectToHead(e.x, e.y, e.w, e.h, photo);
    EXPECT_GE(head.left(), 0);
    EXPECT_GE(head.top(), 0);
    EXPECT_LE(head.right(), 1000);
    EXPECT_LE(head.bottom(), 800);
    EXPECT_GE(head.width(), 8);
    EXPECT_GE(head.height(), 8);
  }
}

TEST(GprPreviewToolbar, ReadoutsAndWhatShowsWithoutRowsOrRemovedFaces) {
  GprPreviewToolbar bar;
  // isVisible() is false for every child of a window that was not shown. Without this the checks
  // for hidden parts would prove nothing and those for shown parts would fail.
  bar.show();
  // A dash stands in the readout until the first zoom is set.
  EXPECT_EQ(bar.zoomLabel()->text(), QStringLiteral("—"));
  EXPECT_TRUE(bar.setZoom(1.254));
  EXPECT_EQ(bar.zoomLabel()->text(), QStringLiteral("125%"));
  // 0.00005 from the last scale, under the limit of 1e-4, so nothing is redrawn.
  EXPECT_FALSE(bar.setZoom(1.25405));
  // 0.0012 further on, well past the limit: 125.52 rounds to 126.
  EXPECT_TRUE(bar.setZoom(1.2552));
  EXPECT_EQ(bar.zoomLabel()->text(), QStringLiteral("126%"));
  // No faces: the counts read 0, nothing about rows or removed faces shows.
  bar.setCounts(0, 0);
  EXPECT_EQ(bar.countText(), QStringLiteral("共 0 人，0 人无姓名"));
  EXPECT_FALSE(bar.rowLinesSwitch()->isVisible());
  EXPECT_FALSE(bar.rowCountLabel()->isVisible());
  EXPECT_FALSE(bar.remedyLink()->isVisible());
  EXPECT_FALSE(bar.recycleLink()->isVisible());
  // Rows without "修正" (busy), then with it.
  bar.setRowCount(3, false);
  EXPECT_EQ(bar.rowCountLabel()->text(), QStringLiteral("共 3 排"));
  EXPECT_FALSE(bar.remedyLink()->isVisible());
  bar.setRowCount(3, true);
  EXPECT_TRUE(bar.remedyLink()->isVisible());
  bar.setRecycledCount(2);
  EXPECT_EQ(bar.recycleLink()->text(), QStringLiteral("2 个人脸被删除"));
  EXPECT_TRUE(bar.recycleLink()->isVisible());
}

TEST(GprRecycleFlyout, RestoreButtonsFollowBusyAndAnswerOnceTheFlyoutClosed) {
  QList<GprRecycledGroupFace> faces;
  // Ids that differ from the positions in the list, so a flyout that answered with an index
  // instead of the id would be caught.
  for (qint64 id : {7, 9, 11, 13}) {
    GprRecycledGroupFace f;
    f.id = id;
    f.x = 100.0 * id;
    f.y = 50;
    f.width = 60;
    f.height = 60;
    faces << f;
  }
  // An image that holds nothing. The flyout gets its address, so it is declared first and must
  // stay alive as long as the flyout.
  const QImage none;
  QList<qint64> restored;
  // The true starts the flyout busy, so its buttons are disabled until setBusy(false). The
  // callback collects the ids it is asked to restore.
  auto* flyout = new GprRecycleFlyout(&none, QSizeF(2000, 800), faces, true, [&](qint64 id) { restored << id; });
  // Closing deletes the flyout, so the test has no delete of its own and follows it through the
  // QPointer.
  flyout->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<GprRecycleFlyout> open(flyout);
  flyout->show();
  ASSERT_EQ(flyout->restoreButtons().size(), 4);
  for (QPushButton* b : flyout->restoreButtons()) EXPECT_FALSE(b->isEnabled());
  // Four faces: three to a row, the fourth below.
  EXPECT_EQ(flyout->restoreButtons()[0]->mapTo(flyout, QPoint()).y(), flyout->restoreButtons()[2]->mapTo(flyout, QPoint()).y());
  // Both heights are mapped into the flyout, since plain positions would be relative to each
  // button's own parent and could not be compared.
  EXPECT_GT(flyout->restoreButtons()[3]->mapTo(flyout, QPoint()).y(), flyout->restoreButtons()[0]->mapTo(flyout, QPoint()).y());
  // A photo that did not decode: grey squares.
  auto* thumb = flyout->findChild<QWidget*>(QStringLiteral("gprRecycleFaceThumb"));
  ASSERT_NE(thumb, nullptr);
  const QImage grey = thumb->grab().toImage();
  // Samples the middle of a square at the top of the widget, which is still inside the picture if
  // the widget is taller than wide.
  EXPECT_EQ(grey.pixelColor(grey.width() / 2, std::min(grey.width(), grey.height()) / 2), QColor(0x5A, 0x5A, 0x5E));
  flyout->setBusy(false);
  // The second button belongs to the second face in the list, whose id is 9.
  QTest::mouseClick(flyout->restoreButtons()[1], Qt::LeftButton);
  EXPECT_TRUE(restored.isEmpty()) << "the restore waits until the flyout is gone";
  ASSERT_TRUE(awaitCondition([&] { return restored == QList<qint64>{9}; }, "restore asked"));
  EXPECT_TRUE(open.isNull() || !open->isVisible());
}

TEST(GprEmptyIdImportGuide, ArrowsPulseWhileEnabledAndCardsAnswerOnlyThen) {
  // One pulse runs from 0.28 up to 1 at its middle and back, so the end meets the next start
  // without a jump. At a quarter it is halfway up: (0.28 + 1) / 2 = 0.64.
  for (const auto& [phase, opacity] : {std::pair{0.0, 0.28}, std::pair{0.5, 1.0}, std::pair{1.0, 0.28},
                                       std::pair{0.25, 0.64}}) {
    EXPECT_NEAR(GprEmptyIdImportGuide::pulseAt(phase), opacity, 1e-9) << phase;
  }
  QList<QWidget*> tapped;
  GprEmptyIdImportGuide guide([&](QWidget* card) { tapped << card; });
  guide.resize(320, 400);
  guide.show();
  QTest::qWait(300);
  // How far the pulse has got after the pause is not known, so only its lower bound is checked.
  EXPECT_GE(guide.arrowOpacity(), 0.28);
  guide.setGuideEnabled(false);
  // A fixed value while disabled, below the 0.28 that the pulse never goes under.
  EXPECT_EQ(guide.arrowOpacity(), 0.25);
  QTest::mouseClick(guide.card(1), Qt::LeftButton);
  EXPECT_TRUE(tapped.isEmpty());
  guide.setGuideEnabled(true);
  // Enabling starts the pulse from its beginning and does not resume where it stopped. The
  // tolerance allows for the little time that passes before the reading.
  EXPECT_NEAR(guide.arrowOpacity(), 0.28, 0.02);
  QTest::mouseClick(guide.card(1), Qt::LeftButton);
  // One entry in all: the click made while the guide was disabled was dropped and not kept for
  // later. The callback gets the clicked card itself.
  EXPECT_EQ(tapped, QList<QWidget*>{guide.card(1)});
}

TEST(GprFaceDialogs, RemedyRowLimit) {
  // There can be no more rows than faces, and never more than 40: 3 faces allow 3 rows, while 60
  // allow 40.
  for (const auto& [faces, limit] : {std::pair{3, 3}, std::pair{40, 40}, std::pair{60, 40}, std::pair{1, 1}}) {
    EXPECT_EQ(gprRemedyRowLimit(faces), limit) << faces;
  }
}

}  // namespace
}  // namespace zv
