// A best-group-photo day of fixing one face on the real program, with the
// real engine library and the service's stand-in models: a burst of three
// shots of the same two people is imported into a new project; on the
// first shot one of them has closed eyes. A click on that face opens the
// face flyout with the same person from the other shots; one is picked and
// confirmed, and the preview shows the face replaced ("已换1人"). The
// expression editor's preview follows "微笑", and the photo is exported as
// JPEG and as layered PSD through the export dialog, both read back with
// the tools a photographer would open them in. Each step leaves a
// screenshot in screenshots/e2e_ogp_faces.
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "ogp_day_walk_support.h"
#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/export/ogp_export_dialog.h"
#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "face_avatar_waits.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "ogp_fusion_photos.h"
#include "tool_output.h"
#include "reveals_caught.h"

#include <QButtonGroup>
#include <QDir>
#include <QScreen>
#include <QPainter>
#include <QScrollArea>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::ogpMeanDifference;
using testing_support::toolOutput;

constexpr int kFacesEngineMs = 120000;
constexpr int kFacesShots = 3;
constexpr int kFacesShotW = 3000;
constexpr int kFacesShotH = 2000;

void shootFaces(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_ogp_faces/") + name);
}

// One person of the burst as the stand-in models see them: a square of
// saturated red is a face to the detector, and the wall behind it (the
// detector's box is centred on the square's top-left corner) tells people
// apart for the recognition model. Open eyes are two dark dots, closed ones
// a dark line.
struct FacesDayPerson {
  QPoint face;  // the square's top-left corner, on a cell of the detector's letterboxed frame
  QColor wall;  // none: the plain ground
};

void paintFacesDayPerson(QPainter& p, const FacesDayPerson& person, bool eyesClosed) {
  const QRect square(person.face, QSize(160, 160));
  if (person.wall.isValid()) p.fillRect(QRect(square.topLeft() - QPoint(300, 300), QSize(600, 600)), person.wall);
  p.fillRect(square, QColor(255, 0, 0));
  const QColor dark(40, 20, 20);
  if (eyesClosed) {
    p.fillRect(QRect(square.left() + 28, square.top() + 58, 104, 6), dark);
  } else {
    p.fillRect(QRect(square.left() + 34, square.top() + 50, 26, 16), dark);
    p.fillRect(QRect(square.left() + 100, square.top() + 50, 26, 16), dark);
  }
}

// A shot of the two people on a plain ground; on [closedEyesShot] the first
// person has closed eyes.
void writeFacesDayShot(const QString& path, bool closedEyesShot) {
  static const FacesDayPerson people[] = {{QPoint(600, 550), QColor()},
                                          {QPoint(1950, 1000), QColor(120, 125, 140)}};
  QImage image(kFacesShotW, kFacesShotH, QImage::Format_RGB32);
  image.fill(QColor(52, 56, 66));
  QPainter p(&image);
  for (int i = 0; i < 2; ++i) paintFacesDayPerson(p, people[i], closedEyesShot && i == 0);
  p.end();
  if (!image.save(path, "JPEG", 92)) std::abort();
}

// The export reveals its first file in the file manager: here it is only
// noted.
class OgpFacesDay : public e2e::RevealsCaught<e2e::OgpDayWalk> {
 protected:
  OgpFacesDay() : RevealsCaught(QStringLiteral("zv_ogp_faces_day")) {}

  QString writeBurst() {
    const QString folder = work_.filePath(QStringLiteral("连拍"));
    QDir().mkpath(folder);
    auto writing = QtConcurrent::run([folder] {
      for (int i = 0; i < kFacesShots; ++i)
        writeFacesDayShot(QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'))),
                          i == 0);
    });
    EXPECT_TRUE(testing_support::awaitFuture(writing, 60000));
    return folder;
  }

  // Exports through "导出设置" into [folder] (picked in the system's folder
  // picker) as [format]; the path of the file written, once the job has told
  // "导出完成" and revealed it.
  QString exportThroughDialog(ogp::OgpProjectDetailPage* page, const QString& folder, ogp::OgpExportFormat format,
                              const QString& shot) {
    revealed_.opened.clear();
    auto* button = page->findChild<QWidget*>(QStringLiteral("ogpExportButton"));
    if (!button) {
      ADD_FAILURE() << "no export button";
      return {};
    }
    e2e::clickCentre(button);
    QPointer<ogp::OgpExportDialog> dialog = awaitChild<ogp::OgpExportDialog>(top_, {}, kStepMs);
    if (!dialog) return {};
    QDir().mkpath(folder);
    e2e::answerNextFolderPicker(folder);
    e2e::clickCentre(dialog->chooseButton());
    if (!awaitCondition([&] { return dialog && dialog->folder() == folder; }, "export folder chosen", kStepMs)) return {};
    e2e::clickCentre(dialog->formatGroup()->button(int(format)));
    EXPECT_EQ(dialog->format(), format);
    EXPECT_EQ(dialog->scope(), PrExportScope::edited) << "the replaced photo alone is edited";
    shootFaces(top_, shot);
    e2e::clickCentre(dialog->confirmButton());
    if (!awaitCondition([&] { return !revealed_.opened.isEmpty(); }, "export revealed", kFacesEngineMs)) return {};
    EXPECT_FALSE(dialog) << "the dialog closes when the export starts";
    EXPECT_TRUE(testing_support::shownInfoBarTexts(top_, InfoBarSeverity::success).contains(QStringLiteral("导出完成")));
    const QDir out(folder + QStringLiteral("/最佳合照结果"));
    const QStringList files = out.entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    // The folder of the written file opens in the file manager.
    EXPECT_EQ(revealed_.opened.first().toLocalFile(), out.absolutePath());
    return files.isEmpty() ? QString() : out.filePath(files.first());
  }

};

TEST_F(OgpFacesDay, AClosedEyedFaceReplacedFromAnotherShotEditedAndExported) {
  const QString burst = writeBurst();
  ogp::OgpProjectPane* pane = openOgpPaneAfterLogin();
  ASSERT_NE(pane, nullptr);
  ogp::OgpProjectDetailPage* page = createOgpProject(pane, QStringLiteral("全家福"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importOgpFolder(page, burst, kFacesShots));
  ASSERT_TRUE(declineOgpHighlightOffer());

  // The first shot, where the first person closed their eyes.
  ogp::OgpProjectDetailController* detail = page->controller();
  if (detail->selectedIndex() != 0) e2e::clickCentre(page->strip()->tile(0));
  ASSERT_TRUE(awaitCondition([&] { return detail->selectedIndex() == 0; }, "first shot current", kStepMs));
  ogp::OgpImageFaceOverlay* overlay = awaitOgpPreviewFaces(page);
  ASSERT_NE(overlay, nullptr);
  const ogp::OgpImageModel shot = detail->images().first();
  ASSERT_TRUE(shot.path.endsWith(QStringLiteral("DSC_0001.jpg"))) << shot.path.toStdString();
  ASSERT_EQ(overlay->inputs().image.id, shot.id);
  ASSERT_EQ(overlay->inputs().faces.size(), 2);
  const ogp::OgpFaceModel target = *std::min_element(
      overlay->inputs().faces.cbegin(), overlay->inputs().faces.cend(),
      [](const ogp::OgpFaceModel& a, const ogp::OgpFaceModel& b) { return a.x < b.x; });
  ASSERT_TRUE(target.clusterId.has_value()) << "the face is grouped into a person";
  EXPECT_TRUE(overlay->toolbar()->countLabel()->text().contains(QStringLiteral("已换0人")));
  QTest::qWait(250);  // the photo fades in
  const QRect faceArea = overlay->faceSquareInViewport(target)->toAlignedRect();
  // Inside the square, clear of its outline.
  const QRect faceInside = faceArea.adjusted(faceArea.width() / 5, faceArea.height() / 5, -faceArea.width() / 5,
                                             -faceArea.height() / 5);
  const QImage before = overlay->viewport()->grab().toImage();
  shootFaces(top_, QStringLiteral("01_preview_closed_eyes"));

  // The flyout at the click, with the same person from the other two shots.
  ogp::OgpFaceFlyout* flyout = openFlyoutOn(overlay, target);
  ASSERT_NE(flyout, nullptr);
  QPointer<ogp::OgpFaceFlyout> alive(flyout);
  testing_support::awaitFaceAvatars(flyout, kStepMs);
  EXPECT_FALSE(flyout->confirmButton()->isEnabled()) << "nothing picked yet";
  EXPECT_FALSE(flyout->restoreButton() && flyout->restoreButton()->isVisible());
  const QList<ogp::OgpReplacementFacePickTile*> tiles = flyout->donorGrid()->tiles();
  ASSERT_EQ(tiles.size(), kFacesShots - 1);
  QSet<qint64> donorShots;
  for (ogp::OgpReplacementFacePickTile* tile : tiles) {
    EXPECT_EQ(tile->candidate().clusterId, target.clusterId);
    // The same person stands where they stood in the first shot.
    EXPECT_NEAR(tile->candidate().x, target.x, 20);
    EXPECT_NEAR(tile->candidate().y, target.y, 20);
    donorShots.insert(tile->candidate().imageId);
  }
  EXPECT_EQ(donorShots.size(), kFacesShots - 1);
  EXPECT_FALSE(donorShots.contains(shot.id));
  shootFaces(top_, QStringLiteral("02_flyout_donors"));

  // The second shot's face, confirmed.
  ogp::OgpReplacementFacePickTile* donor = tiles.first();
  for (ogp::OgpReplacementFacePickTile* tile : tiles)
    if (tile->candidate().imageId == detail->images()[1].id) donor = tile;
  const qint64 donorId = donor->candidate().id;
  e2e::clickCentre(donor);
  ASSERT_TRUE(flyout->confirmButton()->isEnabled());
  EXPECT_EQ(flyout->state().values().sourceFaceId, donorId);
  shootFaces(top_, QStringLiteral("03_donor_picked"));
  e2e::clickCentre(flyout->confirmButton());
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed", kFacesEngineMs));
  ASSERT_TRUE(awaitCondition(
      [&] {
        overlay = page->pane()->overlay();
        return overlay->inputs().replacedFaceIds.contains(target.id) &&
               overlay->toolbar()->countLabel()->text().contains(QStringLiteral("已换1人"));
      },
      "the toolbar counting the replaced face", kFacesEngineMs));
  EXPECT_TRUE(overlay->toolbar()->countLabel()->text().contains(QStringLiteral("共2人")));
  // The preview shows the face made from the second shot in its square,
  // and the square is drawn as a replaced one.
  ASSERT_TRUE(awaitCondition(
      [&] {
        const QImage now = overlay->viewport()->grab().toImage();
        return now.size() == before.size() && ogpMeanDifference(now, before, faceInside) > 6.0;
      },
      "the replaced face on the preview", kFacesEngineMs));
  const QImage after = overlay->viewport()->grab().toImage();
  const QRect corner(4, 4, 60, 60);
  EXPECT_LT(ogpMeanDifference(after, before, corner), 2.0) << "the rest of the photo stays";
  const std::optional<ogp::OgpFaceBoxStyle> style = overlay->boxPainter().styleFor(target);
  ASSERT_TRUE(style.has_value());
  EXPECT_EQ(style->color, QColor(0x00, 0xE6, 0x4B));
  shootFaces(top_, QStringLiteral("04_preview_replaced"));

  // The face again: its flyout keeps the donor and offers "还原"; "编辑表情"
  // shows its crop, which follows "微笑".
  flyout = openFlyoutOn(overlay, target);
  ASSERT_NE(flyout, nullptr);
  alive = flyout;
  testing_support::awaitFaceAvatars(flyout, kStepMs);
  ASSERT_NE(flyout->restoreButton(), nullptr);
  EXPECT_TRUE(flyout->restoreButton()->isVisible());
  EXPECT_EQ(flyout->state().values().sourceFaceId, donorId);
  ASSERT_NE(flyout->donorGrid()->tileFor(donorId), nullptr);
  EXPECT_TRUE(flyout->donorGrid()->tileFor(donorId)->isSelected());
  QTest::mouseClick(flyout->expressionPills(), Qt::LeftButton, {}, flyout->expressionPills()->optionRect(1).center());
  ogp::OgpExpressionEditPreview* preview = flyout->expressionPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return !preview->isLoading() && !preview->shownImage().isNull(); }, "plain crop",
                             kFacesEngineMs));
  EXPECT_FALSE(preview->errorText().has_value()) << preview->errorText().value_or(QString()).toStdString();
  const QImage plain = preview->shownImage();
  shootFaces(top_, QStringLiteral("05_editor_plain"));

  CustomSlider* smile = flyout->expressionSliders()->sliderFor(QStringLiteral("smile"));
  ASSERT_NE(smile, nullptr);
  flyout->expressionSliders()->scrollArea()->ensureWidgetVisible(smile);
  QWidget* track = smile->track();
  const int y = track->height() / 2;
  const int generation = preview->generation();
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(track->width() / 2, y));
  for (int step = 1; step <= 6; ++step)
    QTest::mouseMove(track, QPoint(track->width() / 2 + step * track->width() / 16, y), 20);
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() / 2 + 6 * track->width() / 16, y));
  EXPECT_GT(flyout->state().values().controls.smile, 0.5f);
  ASSERT_TRUE(awaitCondition(
      [&] { return preview->generation() > generation && !preview->isLoading() && preview->shownImage() != plain; },
      "the smiling crop", kFacesEngineMs));
  EXPECT_FALSE(preview->errorText().has_value()) << preview->errorText().value_or(QString()).toStdString();
  const QImage smiled = preview->shownImage();
  ASSERT_EQ(smiled.size(), plain.size());
  EXPECT_GT(ogpMeanDifference(smiled, plain, smiled.rect()), 0.5);
  EXPECT_TRUE(flyout->confirmButton()->isEnabled());
  shootFaces(top_, QStringLiteral("06_editor_smile"));

  // A click beside the flyout closes it and keeps the replacement as it was.
  auto* barrier = top_->findChild<QWidget*>(QStringLiteral("ogpFaceFlyoutBarrier"));
  ASSERT_NE(barrier, nullptr);
  QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(6, 6));
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout dismissed", kStepMs));
  EXPECT_TRUE(detail->hasReplacementForFace(target.id));
  EXPECT_TRUE(page->pane()->overlay()->toolbar()->countLabel()->text().contains(QStringLiteral("已换1人")));

  // JPEG at the photo's own size, then the layered PSD with the person's group.
  const QString jpeg = exportThroughDialog(page, work_.filePath(QStringLiteral("交付JPG")), ogp::OgpExportFormat::jpg,
                                           QStringLiteral("07_export_jpeg"));
  ASSERT_FALSE(jpeg.isEmpty());
  shootFaces(top_, QStringLiteral("08_exported_jpeg"));
  EXPECT_TRUE(jpeg.endsWith(QStringLiteral("DSC_0001.jpg"))) << jpeg.toStdString();
  int code = -1;
  EXPECT_EQ(toolOutput(QStringLiteral("identify"),
                       {QStringLiteral("-regard-warnings"), QStringLiteral("-format"), QStringLiteral("%m %w %h"), jpeg},
                       &code),
            QStringLiteral("JPEG %1 %2").arg(kFacesShotW).arg(kFacesShotH));
  EXPECT_EQ(code, 0);
  // The exported face is the replaced one, the rest the shot as taken.
  const QImage exported(jpeg);
  const QImage taken(shot.path);
  ASSERT_EQ(exported.size(), taken.size());
  const QRect eyes(600 + 28, 600 + 44, 104, 28);
  EXPECT_GT(ogpMeanDifference(exported, taken, eyes), 10.0);
  EXPECT_LT(ogpMeanDifference(exported, taken, QRect(2400, 200, 400, 300)), 3.0);

  const QString psd = exportThroughDialog(page, work_.filePath(QStringLiteral("交付PSD")), ogp::OgpExportFormat::psd,
                                          QStringLiteral("09_export_psd"));
  ASSERT_FALSE(psd.isEmpty());
  EXPECT_TRUE(psd.endsWith(QStringLiteral("DSC_0001.psd"))) << psd.toStdString();
  const QString script = QStringLiteral(
      "import sys\nfrom psd_tools import PSDImage\np = PSDImage.open(sys.argv[1])\n"
      "print(p.width, p.height, len(list(p.descendants())), sum(1 for l in p if l.is_group()))");
  const QStringList read = toolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, psd}, &code)
                               .split(u' ');
  EXPECT_EQ(code, 0);
  ASSERT_EQ(read.size(), 4) << read.join(u' ').toStdString();
  EXPECT_EQ(read[0].toInt(), kFacesShotW);
  EXPECT_EQ(read[1].toInt(), kFacesShotH);
  EXPECT_GE(read[2].toInt(), 2) << "the shot and the replaced face as layers";
  EXPECT_EQ(read[3].toInt(), 1) << "one group for the one replaced person";
  EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h\\n"),
                                                    psd + QStringLiteral("[0]")}),
            QStringLiteral("PSD %1 %2").arg(kFacesShotW).arg(kFacesShotH));
  shootFaces(top_, QStringLiteral("10_exported_psd"));

  // The person on the right: "编辑表情" widens the flyout, which stays
  // inside the window the photographer sees.
  overlay = page->pane()->overlay();
  ogp::OgpFaceModel right = overlay->inputs().faces.first();
  for (const ogp::OgpFaceModel& f : overlay->inputs().faces)
    if (f.x > right.x) right = f;
  flyout = openFlyoutOn(overlay, right);
  ASSERT_NE(flyout, nullptr);
  QTest::mouseClick(flyout->expressionPills(), Qt::LeftButton, {}, flyout->expressionPills()->optionRect(1).center());
  QTest::qWait(200);
  const QRect shown(flyout->mapTo(top_, QPoint(0, 0)), flyout->size());
  shootFaces(top_, QStringLiteral("11_editor_at_the_right"));
  // Inside the part of the window on its screen: a small screen shows only
  // part of a window held at its minimum size.
  const QRect available = top_->screen()->availableGeometry();
  const QRect visible = top_->rect().intersected(QRect(top_->mapFromGlobal(available.topLeft()), available.size()));
  EXPECT_TRUE(visible.contains(shown)) << "the editor spans " << shown.left() << "," << shown.top() << " to "
                                       << shown.right() << "," << shown.bottom() << " where " << visible.right() << ","
                                       << visible.bottom() << " is shown";
}

}  // namespace
}  // namespace zv
