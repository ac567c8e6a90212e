// A photographer's best-group-photo day on the real program, started in this
// process as the host starts it, with the real engine library and the
// service's stand-in models: after logging in, 最佳合照 is opened from the
// rail, "婚礼合照" is created, a burst of six photos (five 24-megapixel
// frames and one camera RAW file) is imported through the folder picker
// while the progress rows fill in, and on the project page the strip shows
// the six photos, one badged; a range is selected with Shift and a tile's
// menu opened.
// Then the current photo's preview: its face squares, the issue highlight
// while it animates and once it stands, a zoom of 125% of the photo and the original
// held for comparison. Each step leaves a screenshot in screenshots/e2e_ogp.
// A second day imports thirty 24-megapixel frames while the interface keeps
// turning, frames a missed face by hand, and stops an export half way.
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_highlight_animation.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "ogp_day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "ogp_test_photos.h"

#include "controller/optimal_group_photo/ogp_manual_face_addition.h"
#include "info_bar_texts.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/optimal_group_photo/export/ogp_export_dialog.h"
#include "url_catcher.h"
#include "worst_gaps.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;

void shootOgp(QWidget* w, const QString& name, bool photosDecoded = true) {
  e2e::saveStepPicture(w, QStringLiteral("e2e_ogp/") + name, photosDecoded);
}

class OgpDay : public e2e::OgpDayWalk {
 protected:
  OgpDay() : OgpDayWalk(QStringLiteral("zv_ogp_day")) {}

  // Five 24-megapixel frames and a camera RAW file.
  QString writeBurst() {
    const QString folder = work_.filePath(QStringLiteral("burst"));
    EXPECT_TRUE(e2e::writeOgpBurst(folder, 5, e2e::OgpBurstFrame{}));
    testing_support::writeDng(folder, QStringLiteral("DSC_0006.dng"));
    return folder;
  }
};

TEST_F(OgpDay, CreateImportSixPhotosAndWorkTheStrip) {
  const QString burst = writeBurst();
  ogp::OgpProjectPane* pane = openOgpPaneAfterLogin();
  ASSERT_NE(pane, nullptr);
  shootOgp(top_, QStringLiteral("01_pane"));

  ogp::OgpProjectDetailPage* page =
      createOgpProject(pane, QStringLiteral("婚礼合照"), [&] { shootOgp(top_, QStringLiteral("02_create_dialog")); });
  ASSERT_NE(page, nullptr);
  shootOgp(top_, QStringLiteral("03_empty_page"));

  // The pick button's menu, "选择文件夹", and the system's folder picker.
  testing_support::EventLoopGapMeter meter;
  bool rowsShot = false;
  // Taken while the rows move, written once the step's measure is over: a
  // PNG of the window takes the thread about 45 ms, the walk's, not the
  // program's.
  QImage rows;
  ASSERT_TRUE(importOgpFolder(
      page, burst, 6,
      [&] {
        shootOgp(top_, QStringLiteral("04_pick_menu"));
        meter.start();
      },
      [&](ogp::OgpImportProgressDialog* dialog) {
        if (rowsShot || dialog->shownRows().size() != 6) return;
        int moving = 0;
        for (const ogp::OgpImportRowText& row : dialog->shownRows()) moving += row.waiting ? 0 : 1;
        if (moving >= 2) {
          rows = testing_support::grabAsSeen(top_);
          rowsShot = true;
        }
      }));
  EXPECT_TRUE(rowsShot);
  ASSERT_TRUE(awaitCondition(
      [&] {
        page->strip()->grab();
        for (int i = 0; i < 6; ++i) {
          if (!page->strip()->tile(i)->pictureRequested()) return false;
        }
        return true;
      },
      "thumbnails", kStepMs));
  meter.stop();
  testing_support::saveImageShot(rows, QStringLiteral("e2e_ogp/05_import_rows"));
  zv::testing_support::expectNoFreeze("group photo day", "thumbnails", meter.worstTurns());
  // Grouped by face, the page offers the issue highlight; not now.
  ASSERT_TRUE(declineOgpHighlightOffer([this](QLabel* offer) {
    EXPECT_TRUE(offer->text().contains(QStringLiteral("是否开启瑕疵高亮")));
    shootOgp(top_, QStringLiteral("05b_highlight_offer"));
  }));
  QTest::qWait(400);  // the thumbnails fade in
  ogp::OgpThumbStrip* strip = page->strip();
  // Grouped by face, one photo carries a badge: the best base or the one
  // with the fewest faces to fix.
  QStringList badges;
  for (int i = 0; i < strip->tileCount(); ++i) badges << strip->tile(i)->badgeText();
  EXPECT_EQ(badges.size() - badges.count(QString()), 1) << badges.join(QLatin1Char(',')).toStdString();
  shootOgp(top_, QStringLiteral("06_page_six_tiles"));

  const int current = page->controller()->selectedIndex();
  const int far = current < 3 ? 5 : 0;
  QTest::mouseClick(strip->tile(far), Qt::LeftButton, Qt::ShiftModifier, strip->tile(far)->rect().center());
  EXPECT_EQ(page->controller()->multiSelectedIndices().size(), std::abs(far - current));
  shootOgp(top_, QStringLiteral("07_shift_range"));

  QTest::mouseClick(strip->tile(2), Qt::RightButton, Qt::NoModifier, strip->tile(2)->rect().center());
  auto* thumbMenu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(thumbMenu, nullptr);
  shootOgp(top_, QStringLiteral("08_thumb_menu"));
  thumbMenu->close();

  // The current photo large, with a square around each face.
  ogp::OgpImageFaceOverlay* overlay = awaitOgpPreviewFaces(page);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->previewContentSize(), QSizeF(3000, 2000)) << "6000 × 4000 photos preview at half size";
  EXPECT_FALSE(overlay->boxPainter().faces.isEmpty());
  QTest::qWait(250);  // the photo fades in
  shootOgp(top_, QStringLiteral("09_preview_faces"));

  // The eye check marks the first face closed-eyed, as it would store it;
  // the page reads the faces again.
  ogp::OgpProjectDetailController* detail = page->controller();
  const qint64 imageId = overlay->inputs().image.id;
  const qint64 closedFace = overlay->inputs().faces.first().id;
  QFuture<void> marking = detail->database().runWrite([closedFace](SqliteConnection& c) {
    ogp::OgpClusterRepository::updateFacesEyeStatusBatch(c, {ogp::OgpEyeStatusUpdate{closedFace, true, 0.05}});
  });
  ASSERT_TRUE(testing_support::awaitFuture(marking));
  detail->dropCachedFaces(imageId);
  detail->bumpFaceDataGeneration();
  emit detail->changed();
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (const ogp::OgpFaceModel& f : page->pane()->overlay()->inputs().faces) {
          if (f.id == closedFace && f.hasClosedEye) return true;
        }
        return false;
      },
      "the closed-eye mark", kStepMs));
  overlay = page->pane()->overlay();

  // The highlight switch: the outlines draw in while the photo dims.
  QTest::mouseClick(overlay->toolbar()->highlightSwitch(), Qt::LeftButton);
  // Faces whose eyes were never measured make the page ask first; the
  // photographer skips the check and the marked face is highlighted.
  ASSERT_TRUE(awaitCondition(
      [&] {
        return page->issueMarkHighlight() || !top_->findChildren<QLabel*>(QStringLiteral("ogpPageQuestionText")).isEmpty();
      },
      "the highlight or its question", kStepMs));
  if (auto* ask = top_->findChild<QLabel*>(QStringLiteral("ogpPageQuestionText"))) {
    EXPECT_TRUE(ask->text().contains(QStringLiteral("高亮闭眼瑕疵需要先检测眼睛状态")));
    shootOgp(top_, QStringLiteral("09b_eye_check_question"));
    DialogRoute::of(ask)->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
  }
  ASSERT_TRUE(awaitCondition([&] { return page->issueMarkHighlight(); }, "highlight on", kStepMs));
  ogp::OgpHighlightAnimation* highlight = overlay->highlight();
  ASSERT_TRUE(awaitCondition([&] { return highlight->strokeValue().value() >= 0.4; }, "outlines half drawn", kStepMs));
  const double midStroke = highlight->strokeProgress();
  shootOgp(top_, QStringLiteral("10_highlight_mid_animation"), false);
  EXPECT_LT(midStroke, 1.0);
  ASSERT_TRUE(awaitCondition([&] { return highlight->labelValue().value() >= 1; }, "labels in", kStepMs));
  EXPECT_DOUBLE_EQ(overlay->boxPainter().strokeProgress, 1.0);
  EXPECT_TRUE(overlay->highlightHint()->isVisible());
  shootOgp(top_, QStringLiteral("11_highlight_end"));

  // Two and a half times the preview's pixels: the preview is half the
  // photo, so the readout says 125% of the photo's own.
  overlay->viewport()->setScaleCentered(2.5);
  ASSERT_TRUE(awaitCondition([&] { return overlay->toolbar()->zoomLabel()->text() == QStringLiteral("125%"); },
                             "zoom 125%", kStepMs));
  // Dragged so that the closed-eye face lies in the middle.
  for (const ogp::OgpFaceModel& f : overlay->inputs().faces) {
    if (f.id != closedFace) continue;
    const std::optional<QRectF> square = overlay->faceSquareInViewport(f);
    ASSERT_TRUE(square.has_value());
    overlay->viewport()->applyPanDelta(QRectF(overlay->viewport()->rect()).center() - square->center());
  }
  shootOgp(top_, QStringLiteral("12_zoom_250"));
  // A drag pans the zoomed photo by whole pixels: each frame moves the last
  // one and draws only the strips it uncovers.
  {
    ZoomableViewport* view = overlay->viewport();
    const int scrolledBefore = view->frameScroll().scrolledFrames();
    QPoint at(40, view->height() - 40);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 8; ++i) {
      at += QPoint(12, -7);
      QTest::mouseMove(view, at);
      QTest::qWait(30);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_GT(view->frameScroll().scrolledFrames(), scrolledBefore) << "the panned frames were moved, not redrawn";
    shootOgp(top_, QStringLiteral("12b_zoom_250_panned"));
  }
  QTest::mouseClick(overlay->toolbar()->fitButton(), Qt::LeftButton);

  // A clone stroke makes the photo edited; holding the backslash key then
  // shows it without its edits until the key comes up.
  ogp::OgpDetailImagePane* preview = page->pane();
  // A click on the photo, away from the faces, gives the preview the keyboard
  // (the display has no window manager to make the window active).
  QApplication::setActiveWindow(preview->window());
  QTest::mouseClick(overlay->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
  ASSERT_TRUE(awaitCondition([&] { return preview->hasFocus(); }, "the preview focused", kStepMs));
  QTest::keyPress(preview, Qt::Key_Backslash);
  EXPECT_FALSE(preview->comparing()) << "nothing to compare on an untouched photo";
  QTest::keyRelease(preview, Qt::Key_Backslash);
  ogp::OgpCloneStampStroke stroke;
  stroke.points = {1000, 1000, 1200, 1050};
  stroke.brushRadius = 40;
  stroke.sourceX = 600;
  stroke.sourceY = 600;
  ASSERT_TRUE(testing_support::awaitFuture(detail->commitCloneStampStroke(stroke)));
  ASSERT_TRUE(awaitCondition([&] { return preview->canCompareOriginal(); }, "an edited photo", kStepMs));
  QTest::keyPress(preview, Qt::Key_Backslash);
  EXPECT_TRUE(preview->comparing());
  EXPECT_TRUE(preview->overlay()->inputs().comparing);
  shootOgp(top_, QStringLiteral("13_compare_held"));
  QTest::keyRelease(preview, Qt::Key_Backslash);
  EXPECT_FALSE(preview->comparing());

  // Back on the strip: Shift on the current photo leaves it alone selected;
  // another is rated three stars and then deleted from its menu.
  const int keep = page->controller()->selectedIndex();
  QTest::mouseClick(strip->tile(keep), Qt::LeftButton, Qt::ShiftModifier, strip->tile(keep)->rect().center());
  ASSERT_TRUE(page->controller()->multiSelectedIndices().isEmpty());
  const int other = keep == 0 ? 1 : 0;
  const qint64 otherId = page->controller()->images()[other].id;
  QTest::mouseClick(strip->tile(other), Qt::RightButton, Qt::NoModifier, strip->tile(other)->rect().center());
  thumbMenu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(thumbMenu, nullptr);
  QMenu* stars = thumbMenu->actions().first()->menu();
  ASSERT_NE(stars, nullptr);
  emit stars->aboutToShow();
  ASSERT_EQ(stars->actions().size(), 6);
  stars->actions()[3]->trigger();
  thumbMenu->close();
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->images()[other].starRating == 3; }, "three stars", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return strip->tile(other)->image().starRating == 3; }, "the rated tile", kStepMs));
  QTest::qWait(100);
  shootOgp(top_, QStringLiteral("13b_rated_three_stars"));
  QTest::mouseClick(strip->tile(other), Qt::RightButton, Qt::NoModifier, strip->tile(other)->rect().center());
  thumbMenu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(thumbMenu, nullptr);
  thumbMenu->actions().last()->trigger();
  thumbMenu->close();
  auto* question = awaitChild<QLabel>(top_, QStringLiteral("confirmContent"), kStepMs);
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->text().contains(QStringLiteral("确定要删除 该照片 吗？删除后无法撤销。")));
  shootOgp(top_, QStringLiteral("14_delete_question"));
  const int checksEnded = page->fewestIssuesChecksEnded();
  DialogRoute::of(question)->findChild<QPushButton*>(QStringLiteral("confirmOk"))->click();
  ASSERT_TRUE(awaitCondition([&] { return strip->tileCount() == 5; }, "five tiles", kStepMs));
  for (const ogp::OgpImageModel& image : page->controller()->images()) EXPECT_NE(image.id, otherId);
  // The eye check weighs the five again, and one carries the badge anew.
  ASSERT_TRUE(awaitCondition(
      [&] {
        if (page->fewestIssuesChecksEnded() == checksEnded) return false;
        int badged = 0;
        for (int i = 0; i < strip->tileCount(); ++i) badged += strip->tile(i)->badgeText().isEmpty() ? 0 : 1;
        return badged == 1;
      },
      "the badge on one of five tiles", kStepMs));
  shootOgp(top_, QStringLiteral("15_five_tiles"));
}

TEST_F(OgpDay, ThirtyFullSizeFramesImportWithoutAStallThenAFaceFramedByHandAndAStoppedExport) {
  // Thirty frames of 6000 × 4000: three distinct shots, each copied under
  // ten names, as a camera's burst of a still group would be.
  const QString burst = work_.filePath(QStringLiteral("thirty"));
  e2e::OgpBurstFrame frame;
  frame.shiftStep = 400;
  ASSERT_TRUE(e2e::writeOgpBurst(burst, 3, frame));
  for (int i = 3; i < 30; ++i) {
    const QString from = QDir(burst).filePath(QStringLiteral("DSC_%1.jpg").arg(i % 3 + 1, 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(QFile::copy(from, QDir(burst).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')))));
  }
  ogp::OgpProjectPane* pane = openOgpPaneAfterLogin();
  ASSERT_NE(pane, nullptr);
  ogp::OgpProjectDetailPage* page = createOgpProject(pane, QStringLiteral("三十张连拍"));
  ASSERT_NE(page, nullptr);

  // The meter pauses while the test itself saves a screenshot.
  e2e::WorstGaps gaps;
  bool rowsShot = false;
  // Measured from the folder's choice: building the toolkit's own folder
  // picker is no part of the import.
  ASSERT_TRUE(importOgpFolder(
      page, burst, 30, {},
      [&](ogp::OgpImportProgressDialog* dialog) {
        if (rowsShot || dialog->shownRows().size() != 30) return;
        // Every row on a line of its own, as the photographer reads them.
        QList<int> tops;
        for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("ogpImportRow"))) tops << row->geometry().top();
        std::sort(tops.begin(), tops.end());
        ASSERT_EQ(tops.size(), 30);
        for (int i = 1; i < 30; ++i) EXPECT_GE(tops[i] - tops[i - 1], 36) << i;
        int moving = 0;
        for (const ogp::OgpImportRowText& row : dialog->shownRows()) moving += row.waiting ? 0 : 1;
        if (moving < 2) return;
        gaps.pause();
        shootOgp(top_, QStringLiteral("20_thirty_import_rows"), false);
        gaps.meter.start();
        rowsShot = true;
      },
      [&] { gaps.meter.start(); }));
  // From the folder's choice to the dialog's end: the import itself.
  gaps.pause();
  std::printf("[ogp day] import of 30 frames of 24 MP: busiest interface turn %lld ms, longest wall-clock gap %lld ms\n",
              static_cast<long long>(gaps.worst.busiestMs), static_cast<long long>(gaps.worst.longestMs));
  EXPECT_TRUE(rowsShot);
  zv::testing_support::expectNoFreeze("group photo day", "import of 30 frames", gaps.worst);
  // Then the page shows the burst: the tiles in view decode their pictures
  // (the others wait to be scrolled to) and the preview its photo.
  testing_support::EventLoopGapMeter showing;
  showing.start();
  ASSERT_TRUE(awaitCondition(
      [&] {
        page->strip()->grab();
        int shown = 0;
        for (int i = 0; i < 30; ++i) {
          ogp::OgpThumbTile* tile = page->strip()->builtTile(i);
          if (!tile || tile->visibleRegion().isEmpty()) continue;
          if (!tile->pictureShown()) return false;
          ++shown;
        }
        return shown > 0;
      },
      "thumbnails in view", e2e::kOgpImportMs));
  showing.stop();
  std::printf("[ogp day] the imported burst shown: busiest interface turn %lld ms, longest wall-clock gap %lld ms\n",
              static_cast<long long>(showing.busiestGapMs()), static_cast<long long>(showing.longestGapMs()));
  ASSERT_TRUE(declineOgpHighlightOffer());
  shootOgp(top_, QStringLiteral("21_thirty_tiles"));

  // A frame drawn by hand over the wall above the faces: the drag's release
  // hands the region over, the search runs and tells what it found.
  ogp::OgpImageFaceOverlay* overlay = awaitOgpPreviewFaces(page);
  ASSERT_NE(overlay, nullptr);
  const int facesBefore = int(overlay->inputs().faces.size());
  QTest::mouseClick(overlay->toolbar()->addFaceButton(), Qt::LeftButton);
  AddFaceRegionOverlay* framing = overlay->addFaceOverlay();
  ASSERT_NE(framing, nullptr);
  {
    const ZoomableViewportTransform t = *overlay->viewportTransform();
    const QPoint from = t.toViewport({80, 80}).toPoint(), to = t.toViewport({700, 520}).toPoint();
    QTest::mousePress(framing, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(framing, (from + to) / 2);
    QTest::mouseMove(framing, to);
    shootOgp(top_, QStringLiteral("22_face_framed_by_hand"));
    QTest::mouseRelease(framing, Qt::LeftButton, Qt::NoModifier, to);
  }
  EXPECT_FALSE(overlay->addFaceMode());
  ASSERT_TRUE(awaitCondition([&] { return !page->manualFaceAddition()->manualAddFaceRunning(); }, "the framed region searched",
                             e2e::kOgpPreviewMs));
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (const QString& text : testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning))
          if (text.endsWith(QStringLiteral("框选区域内未检测到人脸"))) return true;
        return false;
      },
      "what the search found", kStepMs));
  shootOgp(top_, QStringLiteral("23_nothing_in_the_frame"));
  EXPECT_EQ(int(page->pane()->overlay()->inputs().faces.size()), facesBefore);

  // All thirty exported at 2000 pixels; the overlay's cancel once the first
  // photos are written ends the job after the photo being written.
  testing_support::UrlCatcher revealed;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &revealed, "open");
  e2e::clickCentre(page->findChild<QWidget*>(QStringLiteral("ogpExportButton")));
  QPointer<ogp::OgpExportDialog> dialog = awaitChild<ogp::OgpExportDialog>(top_, {}, kStepMs);
  ASSERT_TRUE(dialog);
  const QString folder = work_.filePath(QStringLiteral("交付"));
  QDir().mkpath(folder);
  e2e::answerNextFolderPicker(folder);
  e2e::clickCentre(dialog->chooseButton());
  ASSERT_TRUE(awaitCondition([&] { return dialog && dialog->folder() == folder; }, "export folder chosen", kStepMs));
  e2e::clickCentre(dialog->scopeGroup()->button(int(PrExportScope::all)));
  e2e::clickCentre(dialog->formatGroup()->button(int(ogp::OgpExportFormat::jpg)));
  e2e::clickCentre(dialog->sizeGroup()->button(2000));
  ASSERT_EQ(dialog->maxSide(), 2000);
  e2e::clickCentre(dialog->confirmButton());
  const QDir out(folder + QStringLiteral("/最佳合照结果"));
  // The loading overlay's own cancel, looked up again at the click: the
  // export dialog's "取消" may still be fading out beside it.
  const auto overlayCancel = []() -> QPushButton* {
    LoadingOverlay* overlay = ViewUtilLoading::overlay();
    if (!overlay) return nullptr;
    for (QPushButton* b : overlay->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("取消") && b->isVisible()) return b;
    return nullptr;
  };
  ASSERT_TRUE(awaitCondition([&] { return overlayCancel() && out.entryList(QDir::Files).size() >= 2; },
                             "the export's first photos", e2e::kOgpImportMs));
  shootOgp(top_, QStringLiteral("24_export_running"), false);
  QPushButton* cancel = overlayCancel();
  ASSERT_NE(cancel, nullptr) << "the export ended before its cancel";
  e2e::clickCentre(cancel);
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (const QString& text : testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning))
          if (text.contains(QStringLiteral("导出已停止"))) return true;
        return false;
      },
      "the export stopped", e2e::kOgpImportMs));
  QTest::qWait(400);  // the bar slides in
  shootOgp(top_, QStringLiteral("25_export_stopped"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  const QStringList written = out.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  EXPECT_GE(written.size(), 2);
  EXPECT_LT(written.size(), 30);
  for (const QString& name : written) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "no half-written file is left";
    QImageReader reader(out.filePath(name));
    const QSize size = reader.size();
    EXPECT_TRUE(size == QSize(2000, 1333) || size == QSize(2000, 1334)) << size.width() << " × " << size.height();
    EXPECT_FALSE(reader.read().isNull());
  }
}

}  // namespace
}  // namespace zv
