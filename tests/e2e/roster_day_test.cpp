// A photographer's class-roster day on the real program, started in this
// process as the host starts it, with the real engine library and the
// service's stand-in models (a saturated red square is a face): after
// logging in, 合影名单 is opened from the rail and a class photo of three
// rows with eight person photos is dropped on the pane; the project named
// after their folder opens and imports them. The row count is first set
// wrong and then corrected, the row lines are checked with Space, a face is
// named in the group photo and a person renamed in the list, the list is
// searched and filtered to the unmatched, who are then cleared; the roster
// is exported as a workbook (read with openpyxl), as an image (identify),
// as a transparent sheet styled in its dialog (pngcheck, identify) and as
// the assist-naming workbook. The bar over the photo is used as a
// photographer uses it: zoom and "合适", "修正", the "排连线" switch, and a
// deleted face brought back from its flyout; the list is searched through
// "按名字搜索" and its chip. Each step leaves a screenshot in
// screenshots/e2e_roster.
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "day_walk_support.h"
#include "desktop_drop.h"
#include "future_wait.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/group_photo_roster/editable_gpr_id_name_widget.h"
#include "page/component/group_photo_roster/gpr_font_picker_field.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/component/group_photo_roster/gpr_group_photo_preview.h"
#include "page/component/group_photo_roster/gpr_preview_toolbar.h"
#include "page/component/group_photo_roster/gpr_recycle_flyout.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/group_photo_roster/gpr_row_count_dialog.h"
#include "page/component/group_photo_roster/gpr_transparent_roster_export_dialog.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/group_photo_roster/gpr_project_detail_page.h"
#include "page/group_photo_roster/gpr_roster_filter_menu.h"
#include "page/group_photo_roster/gpr_roster_id_tile.h"
#include "page/group_photo_roster/gpr_roster_list_order.h"
#include "page/group_photo_roster/gpr_roster_list_pane.h"
#include "page/group_photo_roster/gpr_roster_name_search.h"
#include "page/group_photo_roster/pane/gpr_project_pane.h"
#include "tool_output.h"
#include "reveals_caught.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QUrl>
#include <QWheelEvent>

#include <iostream>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::toolOutput;

constexpr int kRosterPane = 2;
constexpr int kImportMs = 180000;
constexpr int kExportMs = 60000;
// One cell of the stand-in detector on a 6000 pixel wide photo.
constexpr int kRosterFaceSide = 300;
constexpr int kRosterRows[] = {5, 6, 6};
constexpr int kRosterFaces = 17;
const char* const kFacedPeople[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "赵敏"};
const char* const kFacelessPerson = "周杰";

void rosterShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_roster/") + name);
}

// A 6000 by 4000 class photo: three rows of red squares (5, 6 and 6, the
// back row highest) on steps of a hall, each with a dark body below it.
void writeRosterClassPhoto(const QString& path) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient hall(0, 0, 0, 4000);
  hall.setColorAt(0, QColor(70, 84, 104));
  hall.setColorAt(1, QColor(42, 46, 56));
  p.fillRect(image.rect(), hall);
  p.setPen(Qt::NoPen);
  for (int r = 0; r < 3; ++r) {
    const int y = (2 + 4 * r) * kRosterFaceSide;
    const int count = kRosterRows[r];
    const int first = (20 - (3 * count - 2)) / 2 * kRosterFaceSide;
    p.fillRect(0, y + 2 * kRosterFaceSide, 6000, 60, QColor(90, 96, 110));
    for (int i = 0; i < count; ++i) {
      const int x = first + i * 3 * kRosterFaceSide;
      p.setBrush(QColor(30, 40, 70));
      p.drawRoundedRect(QRect(x - 150, y + kRosterFaceSide + 30, kRosterFaceSide + 300, 900), 120, 120);
      p.fillRect(x, y, kRosterFaceSide, kRosterFaceSide, Qt::red);
    }
  }
  p.end();
  ASSERT_TRUE(image.save(path, "JPG", 92)) << path.toStdString();
}

// A 640 by 640 person photo: shot in the same hall as the class photo, a
// red square face over a dark body as there; without [withFace], a
// passport photo on pale blue with a grey head the detector reads as no
// face of the class.
void writeRosterPersonPhoto(const QString& path, bool withFace) {
  QImage image(640, 640, QImage::Format_RGB32);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  if (withFace) {
    image.fill(QColor(56, 65, 80));
    p.setBrush(QColor(30, 40, 70));
    p.drawRoundedRect(QRectF(272, 323, 64, 96), 13, 13);
    p.fillRect(288, 288, 32, 32, Qt::red);
  } else {
    image.fill(QColor(150, 190, 225));
    p.setBrush(QColor(40, 50, 80));
    p.drawRoundedRect(QRect(160, 400, 320, 300), 100, 100);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QRect(260, 250, 120, 150));
  }
  p.end();
  ASSERT_TRUE(image.save(path, "JPG", 95)) << path.toStdString();
}

// The visible push button of [root] reading [text], or null.
QPushButton* visibleButton(QWidget* root, const QString& text) {
  QPushButton* found = nullptr;
  for (QPushButton* b : root->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) found = b;
  return found;
}

// The visible child of [root] of type T named [objectName], waited for.
template <typename T>
T* awaitShown(QWidget* root, const QString& objectName, int ms = kStepMs) {
  T* found = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        found = nullptr;
        for (T* w : root->findChildren<T*>(objectName))
          if (w->isVisible()) found = w;
        return found != nullptr;
      },
      ms);
  if (!shown) ADD_FAILURE() << "no visible " << objectName.toStdString() << " within " << ms << " ms";
  return found;
}

// Ticks or unticks [box] where a user would, on its mark.
void clickBox(QCheckBox* box) {
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}


// Clicks the entry reading [text] of an open menu where a user would.
void clickMenuEntry(QMenu* menu, const QString& text) {
  ASSERT_NE(menu, nullptr);
  for (QAction* a : menu->actions()) {
    if (a->text() != text) continue;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
    return;
  }
  FAIL() << "no menu entry " << text.toStdString();
}

// Every non-empty cell of the first sheet of a workbook, one a line, as
// openpyxl reads them; with [images] the count of pictures on the sheet
// first.
QString workbookCells(const QString& path, bool images = false) {
  const QString script = QStringLiteral(
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "if sys.argv[2] == '1': print('images', len(ws._images))\n"
      "for row in ws.iter_rows(values_only=True):\n"
      "    for v in row:\n"
      "        if v is not None and str(v).strip(): print(str(v).strip())\n");
  int code = -1;
  const QString out = toolOutput(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"), script, path, images ? QStringLiteral("1") : QStringLiteral("0")},
                                 &code);
  EXPECT_EQ(code, 0) << "openpyxl could not read " << path.toStdString();
  return out;
}

// [png] drawn over a grey checkerboard, as a layout program shows it.
QImage overCheckerboard(const QImage& png) {
  QImage out(png.size(), QImage::Format_RGB32);
  QPainter p(&out);
  for (int y = 0; y < out.height(); y += 16)
    for (int x = 0; x < out.width(); x += 16)
      p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(204, 204, 204) : QColor(255, 255, 255));
  p.drawImage(0, 0, png);
  return out;
}

// The file manager the exports open stays out of the test.
class RosterDay : public e2e::RevealsCaught<e2e::DayWalk> {
 protected:
  RosterDay() : RevealsCaught(QStringLiteral("zv_roster_day")) {}

  // The class folder: the camera's group photo and the person photos named
  // after the people, one of whom shows no face.
  QStringList writeClassFolder() {
    const QString folder = work_.filePath(QStringLiteral("三年二班"));
    QDir().mkpath(folder);
    QStringList paths{QDir(folder).filePath(QStringLiteral("DSC_0001.jpg"))};
    writeRosterClassPhoto(paths.front());
    for (const char* who : kFacedPeople) {
      paths << QDir(folder).filePath(QString::fromUtf8(who) + QStringLiteral(".jpg"));
      writeRosterPersonPhoto(paths.back(), true);
    }
    paths << QDir(folder).filePath(QString::fromUtf8(kFacelessPerson) + QStringLiteral(".jpg"));
    writeRosterPersonPhoto(paths.back(), false);
    return paths;
  }

  // Confirms "是否确定导出？" and saves as [fileName] in the export folder.
  QString confirmAndSaveAs(const QString& fileName, const QString& confirmShot) {
    auto* ok = awaitShown<QPushButton>(top_, QStringLiteral("confirmOk"));
    if (!ok) return {};
    if (!confirmShot.isEmpty()) rosterShot(top_, confirmShot);
    const QString out = work_.filePath(QStringLiteral("交付"));
    QDir().mkpath(out);
    e2e::answerNextSavePicker(out, fileName);
    clickCentre(ok);
    return QDir(out).filePath(fileName);
  }

};

TEST_F(RosterDay, DropAClassSeatNameSearchClearAndExportEveryWay) {
  const QStringList dropped = writeClassFolder();
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);

  // The rail's 合影名单: the empty pane takes a drop of the class folder's files.
  auto* pane = e2e::openRailPane<GprProjectPane>(shell, kRosterPane, "roster pane");
  ASSERT_NE(pane, nullptr);
  auto* target = awaitChild<DesktopImageDropTarget>(pane);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return target->isVisible(); }, "drop target", kStepMs));
  rosterShot(top_, QStringLiteral("01_pane"));
  ASSERT_TRUE(testing_support::dropLocalFiles(target, dropped,
                                              [&] { rosterShot(top_, QStringLiteral("02_dragging_over")); }));
  auto* nameField = awaitChild<QLineEdit>(top_, QStringLiteral("gprProjectName"), kStepMs);
  ASSERT_NE(nameField, nullptr);
  EXPECT_EQ(nameField->text(), QStringLiteral("三年二班"));
  rosterShot(top_, QStringLiteral("03_create_dialog"));
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("gprCreateProjectButton")));

  // The page imports the group photo and the person photos, then asks for
  // the rows; they are first set wrong, to two, without lines.
  auto* page = awaitChild<GprProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  GprProjectDetailController* c = page->controller();
  bool progressShot = false;
  ASSERT_TRUE(awaitCondition(
      [&] {
        if (!progressShot && c->isBusy() && top_->findChild<FcEventProgressDialog*>()) {
          rosterShot(top_, QStringLiteral("04_importing"));
          progressShot = true;
        }
        return c->groupFaces().size() == kRosterFaces && c->idImages().size() == 8 && !c->isBusy();
      },
      "class imported", kImportMs))
      << c->groupFaces().size() << " faces, " << c->idImages().size() << " people";
  auto* rows = awaitChild<GprRowCountDialog>(top_, {}, kStepMs);
  ASSERT_NE(rows, nullptr);
  rosterShot(top_, QStringLiteral("05_row_prompt"));
  while (rows->chosen() > 2 && rows->minusButton()->isEnabled()) clickCentre(rows->minusButton());
  while (rows->chosen() < 2 && rows->plusButton()->isEnabled()) clickCentre(rows->plusButton());
  ASSERT_EQ(rows->chosen(), 2);
  if (rows->linesBox()->isChecked()) clickBox(rows->linesBox());
  ASSERT_FALSE(rows->linesBox()->isChecked());
  clickCentre(rows->okButton());
  ASSERT_TRUE(awaitCondition([&] { return c->distinctPlacedGridRowCount() == 2 && !c->isBusy(); }, "two rows",
                             kStepMs));
  GprGroupPhotoPreview* preview = page->preview();
  ASSERT_TRUE(awaitCondition([&] { return !preview->decoded().isNull(); }, "photo decoded", kStepMs));
  EXPECT_EQ(preview->decoded().width(), 3000);
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("06_two_rows"));

  // The bar over the photo reads the fitted zoom; zoomed in it follows,
  // and "合适" fits the photo again.
  GprPreviewToolbar* bar = preview->toolbar();
  const double fitted = preview->viewport()->scale();
  EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("%1%").arg(std::lround(fitted * 100)));
  EXPECT_EQ(bar->rowCountLabel()->text(), QStringLiteral("共 2 排"));
  // Eight notches of the wheel away from the user, over the photo's middle.
  const QPointF middle(preview->viewport()->width() / 2.0, preview->viewport()->height() / 2.0);
  for (int notch = 0; notch < 8; ++notch) {
    QWheelEvent wheel(middle, preview->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(preview->viewport(), &wheel);
  }
  ASSERT_TRUE(awaitCondition([&] { return preview->viewport()->scale() > fitted * 1.2; }, "zoomed in"));
  ASSERT_TRUE(awaitCondition(
      [&] { return bar->zoomLabel()->text() == QStringLiteral("%1%").arg(std::lround(preview->viewport()->scale() * 100)); },
      "zoom readout"));
  QTest::qWait(200);
  rosterShot(top_, QStringLiteral("06a_zoomed_in"));
  clickCentre(bar->fitButton());
  ASSERT_TRUE(awaitCondition([&] { return std::abs(preview->viewport()->scale() - fitted) < 1e-6; }, "fitted again"));

  // A face deleted from its menu is counted in the bar's link; the link's
  // flyout shows its head, and "还原" brings it back after the question
  // (both work the rows out again).
  GprGroupFace back;
  for (const GprGroupFace& f : c->groupFaces())
    if (back.id == 0 || f.y < back.y || (f.y == back.y && f.x > back.x)) back = f;
  ASSERT_NE(back.id, 0);
  ZoomableViewport* shown = preview->viewport();
  const QPoint backAt =
      (shown->offset() + QPointF(back.x + back.width / 2, back.y + back.height / 2) * shown->scale()).toPoint();
  QTest::mouseClick(shown, Qt::RightButton, Qt::NoModifier, backAt);
  QMenu* faceMenu = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == QStringLiteral("gprFaceMenu") && w->isVisible()) faceMenu = qobject_cast<QMenu*>(w);
        return faceMenu != nullptr;
      },
      "face menu"));
  clickMenuEntry(faceMenu, QStringLiteral("删除"));
  clickCentre(awaitShown<QPushButton>(top_, QStringLiteral("confirmOk")));
  auto recycled = [&] {
    return c->recycledFaces().size() == 1 && !c->isBusy() &&
           bar->recycleLink()->text() == QStringLiteral("1 个人脸被删除") && bar->recycleLink()->isVisible();
  };
  ASSERT_TRUE(awaitCondition(recycled, "face recycled", kStepMs));
  QTest::qWait(300);
  ASSERT_TRUE(awaitCondition(recycled, "seats worked out", kStepMs));
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("06b_face_recycled"));
  clickCentre(bar->recycleLink());
  GprRecycleFlyout* bin = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        bin = preview->findChild<GprRecycleFlyout*>();
        return bin && bin->isVisible();
      },
      "recycle flyout"));
  ASSERT_EQ(bin->restoreButtons().size(), 1);
  QTest::qWait(200);
  rosterShot(bin, QStringLiteral("06c_recycle_flyout"));
  rosterShot(top_, QStringLiteral("06d_recycle_flyout_in_window"));
  clickCentre(bin->restoreButtons().front());
  clickCentre(awaitShown<QPushButton>(top_, QStringLiteral("confirmOk")));
  // The bin changes first, then the seats are worked out again.
  auto restored = [&] { return c->recycledFaces().isEmpty() && c->groupFaces().size() == kRosterFaces && !c->isBusy(); };
  ASSERT_TRUE(awaitCondition(restored, "face restored", kStepMs));
  QTest::qWait(300);
  ASSERT_TRUE(awaitCondition(restored, "seats worked out", kStepMs));
  EXPECT_TRUE(awaitCondition([&] { return !bar->recycleLink()->isVisible(); }, "no removed faces counted"));

  // "修正" beside the row count puts it right: three rows, the back row third.
  ASSERT_TRUE(bar->remedyLink()->isVisible());
  clickCentre(bar->remedyLink());
  auto* remedy = awaitShown<QWidget>(top_, QStringLiteral("gprRemedyRowsBody"));
  ASSERT_NE(remedy, nullptr);
  auto* plus = remedy->findChild<QPushButton*>(QStringLiteral("gprStepperPlus"));
  ASSERT_NE(plus, nullptr);
  clickCentre(plus);
  EXPECT_EQ(remedy->findChild<QLabel*>(QStringLiteral("gprStepperText"))->text(), QStringLiteral("共 3 排"));
  rosterShot(top_, QStringLiteral("07_remedy_rows"));
  clickCentre(visibleButton(top_, QStringLiteral("确定")));
  ASSERT_TRUE(awaitCondition([&] { return c->distinctPlacedGridRowCount() == 3 && !c->isBusy(); }, "three rows",
                             kStepMs));
  for (const GprGroupFace& f : c->groupFaces()) {
    ASSERT_TRUE(f.gridRow.has_value()) << "face " << f.id << " without a seat";
    // Rows count from the front: the lowest squares are row 1.
    EXPECT_EQ(*f.gridRow, 3 - int(f.y + f.height / 2) / (4 * kRosterFaceSide)) << "face at y " << f.y;
  }
  int named = 0;
  for (const GprGroupFace& f : c->groupFaces()) named += f.matchedName && !f.matchedName->isEmpty() ? 1 : 0;
  std::cout << "[e2e roster] " << named << " of " << kRosterFaces << " faces named by the person photos" << std::endl;
  EXPECT_EQ(preview->countText(), QStringLiteral("共 17 人，%1 人无姓名").arg(kRosterFaces - named));
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("08_seated_with_labels"));

  // The "排连线" switch draws the row lines over a veil, with the hint
  // under the photo; Space takes them away again.
  ASSERT_TRUE(bar->rowLinesSwitch()->isVisible());
  clickCentre(bar->rowLinesSwitch());
  EXPECT_TRUE(c->showRowConnectLines());
  ASSERT_TRUE(awaitCondition([&] { return preview->rowLinesProgress() >= 1.0; }, "lines shown"));
  EXPECT_TRUE(preview->spaceHint()->isVisible());
  EXPECT_EQ(preview->spaceHint()->text(), QStringLiteral("按空格键可关闭排连线"));
  rosterShot(top_, QStringLiteral("09_row_lines"));
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
  preview->viewport()->setFocus();
  QTest::keyClick(preview->viewport(), Qt::Key_Space);
  EXPECT_FALSE(c->showRowConnectLines());
  EXPECT_FALSE(bar->rowLinesSwitch()->isChecked());
  EXPECT_FALSE(preview->spaceHint()->isVisible());
  ASSERT_TRUE(awaitCondition([&] { return preview->rowLinesProgress() <= 0.0; }, "lines gone"));

  // "手动框脸": a frame dragged by hand over the hall above the back row;
  // its release leaves the framing and the search tells what it found.
  clickCentre(preview->addFaceButton());
  auto* framing = awaitChild<AddFaceRegionOverlay>(preview->viewport());
  ASSERT_NE(framing, nullptr);
  {
    const ZoomableViewportTransform t = preview->viewport()->transform();
    const QPoint from = t.toViewport({400, 60}).toPoint(), to = t.toViewport({1800, 480}).toPoint();
    QTest::mousePress(framing, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(framing, (from + to) / 2);
    QTest::mouseMove(framing, to);
    rosterShot(top_, QStringLiteral("09b_face_framed_by_hand"));
    QTest::mouseRelease(framing, Qt::LeftButton, Qt::NoModifier, to);
  }
  EXPECT_FALSE(preview->addFaceMode());
  ASSERT_TRUE(awaitCondition([&] { return !c->isBusy(); }, "the framed region searched", kStepMs));
  EXPECT_EQ(c->groupFaces().size(), kRosterFaces);
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("09c_after_the_frame"));

  // A click on the front row's first face: "编辑" names it.
  GprGroupFace front;
  for (const GprGroupFace& f : c->groupFaces())
    if (f.gridRow == 1 && (front.id == 0 || f.x < front.x)) front = f;
  ASSERT_NE(front.id, 0);
  ZoomableViewport* view = preview->viewport();
  const QPoint at =
      (view->offset() + QPointF(front.x + front.width / 2, front.y + front.height / 2) * view->scale()).toPoint();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
  auto* faceName = awaitChild<QLineEdit>(top_, QStringLiteral("gprFaceNameField"));
  ASSERT_NE(faceName, nullptr);
  faceName->selectAll();
  faceName->insert(QStringLiteral("班长"));  // as an input method commits it
  rosterShot(top_, QStringLiteral("10_edit_face"));
  clickCentre(visibleButton(top_, QStringLiteral("确定")));
  auto faceNamed = [&](qint64 id) {
    for (const GprGroupFace& f : c->groupFaces())
      if (f.id == id) return f.matchedName.value_or(QString());
    return QString();
  };
  ASSERT_TRUE(awaitCondition([&] { return faceNamed(front.id) == QStringLiteral("班长") && !c->isBusy(); },
                             "face named", kStepMs));
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("11_face_named"));


  // The list: people in seat order, the faceless one unmatched at the end.
  GprRosterListPane* roster = page->rosterList();
  QList<qint64> ordered;
  for (const GprIdImage& p : gprFilteredIdImages(c->groupFaces(), c->idImages(), 0, {})) ordered << p.id;
  ASSERT_TRUE(awaitCondition([&] { return roster->shownIds() == ordered; }, "list in seat order"));
  auto tileOf = [&](const QString& who) -> GprRosterIdTile* {
    for (GprRosterIdTile* t : roster->findChildren<GprRosterIdTile*>())
      if (t->isVisible() && t->photo().displayName == who) return t;
    return nullptr;
  };
  GprRosterIdTile* faceless = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (faceless = tileOf(QString::fromUtf8(kFacelessPerson))) != nullptr; },
                             "faceless person's tile"));
  EXPECT_EQ(faceless->badge(), GprRosterIdTile::Badge::unmatched);
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("12_person_list"));

  // A person renamed on the tile: a click on the name, a new one, Enter.
  GprRosterIdTile* seated = nullptr;
  for (GprRosterIdTile* t : roster->findChildren<GprRosterIdTile*>()) {
    if (t->isVisible() && t->badge() == GprRosterIdTile::Badge::seated && !seated &&
        t->photo().displayName != QStringLiteral("班长"))
      seated = t;
  }
  ASSERT_NE(seated, nullptr) << "no person photo was matched to a face";
  const qint64 renamedId = seated->photo().id;
  auto* nameWidget = seated->findChild<EditableGprIdNameWidget*>();
  ASSERT_NE(nameWidget, nullptr);
  QTest::mouseClick(nameWidget, Qt::LeftButton, Qt::NoModifier, nameWidget->rect().center());
  ASSERT_TRUE(awaitCondition([&] { return nameWidget->isEditing(); }, "name editing"));
  nameWidget->editor()->selectAll();
  nameWidget->editor()->insert(QStringLiteral("王小明"));
  rosterShot(top_, QStringLiteral("13_renaming_person"));
  QTest::keyClick(nameWidget->editor(), Qt::Key_Return);
  auto personName = [&](qint64 id) {
    for (const GprIdImage& p : c->idImages())
      if (p.id == id) return p.displayName;
    return QString();
  };
  ASSERT_TRUE(awaitCondition([&] { return personName(renamedId) == QStringLiteral("王小明") && !c->isBusy(); },
                             "person renamed", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return tileOf(QStringLiteral("王小明")) != nullptr; }, "renamed tile"));

  // "按名字搜索" keeps the names holding the words, shown as a chip; none
  // says so; the chip's corner button ends the search.
  GprRosterSearchControl* search = roster->searchControl();
  clickCentre(search->searchButton());
  auto* keyword = awaitShown<QLineEdit>(top_, QStringLiteral("gprRosterSearchField"));
  ASSERT_NE(keyword, nullptr);
  keyword->insert(QStringLiteral("小明"));
  rosterShot(top_, QStringLiteral("14_search_dialog"));
  QTest::keyClick(keyword, Qt::Key_Return);
  ASSERT_TRUE(awaitCondition([&] { return roster->shownIds() == QList<qint64>{renamedId}; }, "search hit"));
  ASSERT_TRUE(search->chip()->isVisible());
  EXPECT_EQ(search->chip()->text(), QStringLiteral("小明"));
  QTest::qWait(200);
  rosterShot(top_, QStringLiteral("14a_search_chip"));
  clickCentre(search->chip());
  keyword = awaitShown<QLineEdit>(top_, QStringLiteral("gprRosterSearchField"));
  ASSERT_NE(keyword, nullptr);
  EXPECT_EQ(keyword->text(), QStringLiteral("小明"));
  keyword->selectAll();
  keyword->insert(QStringLiteral("欧阳"));
  clickCentre(awaitShown<QPushButton>(top_, QStringLiteral("gprRosterSearchOk")));
  auto* noHits = roster->findChild<QLabel*>(QStringLiteral("gprRosterNoHits"));
  ASSERT_NE(noHits, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return roster->shownIds().isEmpty() && noHits->isVisible(); }, "no hits"));
  EXPECT_EQ(noHits->text(), QStringLiteral("没有姓名包含「欧阳」的人物"));
  rosterShot(top_, QStringLiteral("15_no_hits"));
  clickCentre(search->clearButton());
  ASSERT_TRUE(awaitCondition([&] { return roster->nameQuery().isEmpty() && search->searchButton()->isVisible(); },
                             "search cleared"));

  // The filter's menu: "全部" chosen, in the hover look and semi-bold;
  // "未匹配" shows only the unmatched.
  GprRosterFilterButton* filter = roster->filterButton();
  const auto chooseFilter = [&](int row, const char* shot) {
    clickCentre(filter);
    QMenu* shown = nullptr;
    EXPECT_TRUE(awaitCondition(
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("gprRosterFilterMenu") && w->isVisible()) shown = qobject_cast<QMenu*>(w);
          return shown != nullptr;
        },
        "filter menu"));
    if (!shown) return;
    const QList<QPushButton*> rows = shown->findChildren<QPushButton*>(QStringLiteral("gprRosterFilterRow"));
    EXPECT_EQ(rows.size(), 2);
    if (rows.size() != 2) return;
    EXPECT_EQ(rows[0]->text(), QStringLiteral("全部 (%1)").arg(c->idImages().size()));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("未匹配 (%1)").arg(gprUnmatchedIdCount(c->groupFaces(), c->idImages())));
    EXPECT_EQ(rows[roster->filter()]->font().weight(), QFont::DemiBold);
    EXPECT_EQ(rows[1 - roster->filter()]->font().weight(), QFont::Normal);
    EXPECT_EQ(shown->geometry().top(), filter->mapToGlobal(QPoint(0, filter->height() + 2)).y());
    EXPECT_NE(top_->findChild<QWidget*>(QStringLiteral("gprRosterFilterBarrier")), nullptr);
    QTest::qWait(150);
    rosterShot(top_, QString::fromLatin1(shot));
    rosterShot(shown, QString::fromLatin1(shot) + QStringLiteral("_menu"));
    clickCentre(rows[row]);
    EXPECT_TRUE(awaitCondition([&] { return !shown || !shown->isVisible(); }, "filter menu closed"));
  };
  chooseFilter(1, "15b_filter_menu");
  ASSERT_EQ(roster->filter(), 1);
  const int unmatched = gprUnmatchedIdCount(c->groupFaces(), c->idImages());
  EXPECT_GE(unmatched, 1);
  EXPECT_EQ(roster->filterLabel(), QStringLiteral("未匹配 (%1)").arg(unmatched));
  ASSERT_TRUE(awaitCondition([&] { return roster->shownIds().size() == unmatched; }, "unmatched shown"));
  QTest::qWait(200);
  rosterShot(top_, QStringLiteral("16_unmatched_filter"));

  // "批量删除人物" on the unmatched.
  const qsizetype peopleBefore = c->idImages().size();
  clickCentre(roster->clearButton());
  auto* narrow = awaitShown<QRadioButton>(top_, QStringLiteral("gprScopeNarrow"));
  ASSERT_NE(narrow, nullptr);
  EXPECT_TRUE(narrow->isChecked());
  rosterShot(top_, QStringLiteral("17_clear_unmatched"));
  clickCentre(visibleButton(top_, QStringLiteral("确定")));
  ASSERT_TRUE(awaitCondition([&] { return c->idImages().size() == peopleBefore - unmatched && !c->isBusy(); },
                             "unmatched cleared", kStepMs));
  EXPECT_EQ(gprUnmatchedIdCount(c->groupFaces(), c->idImages()), 0);
  chooseFilter(0, "17b_filter_menu_unmatched");
  ASSERT_EQ(roster->filter(), 0);
  EXPECT_EQ(filter->label(), QStringLiteral("全部 (%1)").arg(c->idImages().size()));
  QTest::qWait(200);
  rosterShot(top_, QStringLiteral("18_cleared"));

  // "导出名单" → "导出为 Excel": the seat chart names everyone named.
  auto openExportMenu = [&]() -> QMenu* {
    clickCentre(page->exportButton());
    // The menu is a window of its own.
    QMenu* shown = nullptr;
    const bool opened = awaitCondition(
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("gprExportRosterMenu") && w->isVisible()) shown = qobject_cast<QMenu*>(w);
          return shown != nullptr;
        },
        "export menu");
    return opened ? shown : nullptr;
  };
  QMenu* menu = openExportMenu();
  ASSERT_NE(menu, nullptr);
  rosterShot(top_, QStringLiteral("19_export_menu"));
  clickMenuEntry(menu, QStringLiteral("导出为 Excel"));
  const QString workbook = confirmAndSaveAs(QStringLiteral("三年二班座次.xlsx"), QStringLiteral("20_export_confirm"));
  ASSERT_TRUE(awaitCondition([&] { return QFileInfo::exists(workbook) && !revealed_.opened.isEmpty(); },
                             "workbook saved and shown", kExportMs));
  EXPECT_EQ(revealed_.opened.back().toLocalFile(), QFileInfo(workbook).absolutePath());
  const QString cells = workbookCells(workbook);
  EXPECT_TRUE(cells.contains(QStringLiteral("班长"))) << cells.toStdString();
  EXPECT_TRUE(cells.contains(QStringLiteral("王小明"))) << cells.toStdString();
  EXPECT_FALSE(cells.contains(QString::fromUtf8(kFacelessPerson))) << cells.toStdString();

  // "导出为图片": the name sheet as a picture.
  menu = openExportMenu();
  clickMenuEntry(menu, QStringLiteral("导出为图片"));
  const QString sheet = confirmAndSaveAs(QStringLiteral("三年二班座次.png"), {});
  ASSERT_TRUE(awaitCondition([&] { return QFileInfo::exists(sheet) && revealed_.opened.size() == 2 && !c->isBusy(); },
                             "image saved", kExportMs));
  int code = -1;
  const QString sheetInfo = toolOutput(QStringLiteral("identify"),
                                       {QStringLiteral("-regard-warnings"), QStringLiteral("-format"),
                                        QStringLiteral("%m %w %h"), sheet},
                                       &code);
  EXPECT_EQ(code, 0) << sheetInfo.toStdString();
  EXPECT_TRUE(sheetInfo.startsWith(QStringLiteral("PNG "))) << sheetInfo.toStdString();
  const QImage sheetImage(sheet);
  EXPECT_EQ(sheetInfo, QStringLiteral("PNG %1 %2").arg(sheetImage.width()).arg(sheetImage.height()));
  testing_support::saveImageShot(sheetImage, QStringLiteral("e2e_roster/21_exported_sheet"));

  // "导出透明图片": the dialog, Noto Sans CJK SC from the picker, a larger
  // size and a shadow.
  menu = openExportMenu();
  clickMenuEntry(menu, QStringLiteral("导出透明图片"));
  clickCentre(awaitShown<QPushButton>(top_, QStringLiteral("confirmOk")));
  auto* transparent = awaitChild<GprTransparentRosterExportDialog>(top_, {}, kStepMs);
  ASSERT_NE(transparent, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return transparent->fontReady() && transparent->previewCurrent(); },
                             "first preview", kStepMs));
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("22_transparent_dialog"));
  const QString family = QStringLiteral("Noto Sans CJK SC");
  ASSERT_TRUE(awaitCondition([&] { return !transparent->fontField()->isLoading(); }, "font list", kStepMs));
  QTest::mouseClick(transparent->fontField(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(transparent->fontField()->width() / 2, transparent->fontField()->height() - 16));
  auto* fontSearch = awaitChild<QLineEdit>(top_, QStringLiteral("gprFontSearch"));
  ASSERT_NE(fontSearch, nullptr);
  QTest::keyClicks(fontSearch, QStringLiteral("cjk sc"));
  auto* fonts = awaitChild<QListWidget>(top_, QStringLiteral("gprFontList"));
  ASSERT_NE(fonts, nullptr);
  QListWidgetItem* noto = nullptr;
  for (int i = 0; i < fonts->count(); ++i)
    if (fonts->item(i)->text() == family) noto = fonts->item(i);
  ASSERT_NE(noto, nullptr) << "the system lists no " << family.toStdString() << " for \"" << fontSearch->text().toStdString()
                           << "\"";
  rosterShot(top_, QStringLiteral("23_font_picker"));
  QTest::mouseClick(fonts->viewport(), Qt::LeftButton, Qt::NoModifier, fonts->visualItemRect(noto).center());
  ASSERT_TRUE(awaitCondition(
      [&] { return transparent->style().fontFamily == family && transparent->fontReady(); }, "font loaded", kStepMs));
  EXPECT_TRUE(transparent->errorText().isEmpty()) << transparent->errorText().toStdString();
  const double sizeBefore = transparent->style().fontSize;
  CustomSlider* size = transparent->slider(QStringLiteral("字体大小"));
  ASSERT_NE(size, nullptr);
  auto* track = reinterpret_cast<QWidget*>(size->track());
  const int y = track->height() / 2;
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(track->width() / 2, y));
  for (int x = track->width() / 2; x <= track->width() * 4 / 5; x += 20) QTest::mouseMove(track, QPoint(x, y));
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() * 4 / 5, y));
  EXPECT_GT(transparent->style().fontSize, sizeBefore);
  if (!transparent->style().shadowEnabled) clickBox(transparent->shadowBox());
  EXPECT_TRUE(transparent->style().shadowEnabled);
  ASSERT_TRUE(awaitCondition([&] { return transparent->previewCurrent(); }, "styled preview", kStepMs));
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("24_transparent_styled"));
  const QString expectedSize = transparent->sizeText();
  const QString outFolder = work_.filePath(QStringLiteral("交付"));
  const QString sheetPng = QDir(outFolder).filePath(QStringLiteral("三年二班透明名单.png"));
  e2e::answerNextSavePicker(outFolder, QFileInfo(sheetPng).fileName());
  clickCentre(transparent->confirmButton());
  QPointer<GprTransparentRosterExportDialog> closing(transparent);
  ASSERT_TRUE(awaitCondition([&] { return QFileInfo::exists(sheetPng) && closing.isNull() && revealed_.opened.size() == 3; },
                             "transparent sheet saved", kExportMs));
  const QString check = toolOutput(QStringLiteral("pngcheck"), {QStringLiteral("-v"), sheetPng}, &code);
  EXPECT_EQ(code, 0) << check.toStdString();
  EXPECT_TRUE(check.contains(QStringLiteral("RGB+alpha"))) << check.toStdString();
  // ImageMagick 6 prints the answer in lower case.
  const QString opaque =
      toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[opaque]"), sheetPng});
  EXPECT_EQ(opaque.compare(QStringLiteral("False"), Qt::CaseInsensitive), 0) << opaque.toStdString();
  const QString pngSize =
      toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w × %h px"), sheetPng});
  EXPECT_EQ(pngSize, expectedSize);
  testing_support::saveImageShot(overCheckerboard(QImage(sheetPng)), QStringLiteral("e2e_roster/25_transparent_png"));

  // "协助命名": everyone placed, with their faces, for the class to fill in.
  clickCentre(page->assistButton());
  auto* all = awaitShown<QRadioButton>(top_, QStringLiteral("gprScopeAll"));
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->isChecked());
  rosterShot(top_, QStringLiteral("26_assist_scope"));
  const QString assist = QDir(outFolder).filePath(QStringLiteral("三年二班协助命名.xlsx"));
  e2e::answerNextSavePicker(outFolder, QFileInfo(assist).fileName());
  clickCentre(visibleButton(top_, QStringLiteral("确定")));
  ASSERT_TRUE(awaitCondition([&] { return QFileInfo::exists(assist) && revealed_.opened.size() == 4 && !c->isBusy(); },
                             "assist workbook saved", kExportMs));
  const QString assistCells = workbookCells(assist, true);
  EXPECT_TRUE(assistCells.startsWith(QStringLiteral("images %1").arg(kRosterFaces))) << assistCells.toStdString();
  EXPECT_TRUE(assistCells.contains(QStringLiteral("班长"))) << assistCells.toStdString();
  QTest::qWait(300);
  rosterShot(top_, QStringLiteral("27_after_exports"));
}

}  // namespace
}  // namespace zv
