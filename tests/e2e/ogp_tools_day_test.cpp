// A photographer's retouch day on a best group photo, on the real program
// with the real engine library and the service's stand-in models: a burst
// of three frames is imported into a new project; on the first photo a
// clone stroke copies a white board onto the dark floor (source set with
// Alt-click), the eraser brings the floor back everywhere but inside a
// protection ellipse, and after the brush picker has changed size, hardness
// and opacity two blur strokes soften the board's edges; Ctrl+Z takes the
// four strokes back and Ctrl+Shift+Z brings each back. "一键合成最佳"
// then swaps the closed-eyed face for its open-eyed sibling and the merge
// celebration plays, and after its question the photo is baked. The
// strokes file, the replacement rows and the baked base are read back.
// Each step leaves a screenshot in screenshots/e2e_ogp_tools.
#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"
#include "controller/optimal_group_photo/ogp_project_baker.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "info_bar_texts.h"
#include "ogp_day_walk_support.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/celebration/ogp_auto_best_merge_celebration.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"
#include "page/optimal_group_photo/retouch/ogp_eraser_protection_overlay.h"
#include "page/optimal_group_photo/tools/ogp_brush_picker_flyout.h"
#include "page/optimal_group_photo/tools/ogp_clone_options_bar.h"
#include "page/optimal_group_photo/tools/ogp_retouch_tool_panel.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/optimal_group_photo/ogp_retouch_strokes_store.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::awaitFuture;

void shootTools(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_ogp_tools/") + name);
}

// 4000 × 3000 frames preview at 3000 × 2250: three quarters of a frame pixel.
constexpr double kToolsPreviewScale = 0.75;
// The white board the clone stroke copies from, in frame pixels.
const QRect kToolsBoard(1800, 400, 800, 400);

e2e::OgpBurstFrame toolsBurstFrame() {
  e2e::OgpBurstFrame frame;
  frame.size = QSize(4000, 3000);
  // Wide enough to fill one of the detector's cells wherever it falls.
  frame.faceSide = 400;
  frame.firstFace = QPoint(400, 1000);
  frame.shiftStep = 200;
  frame.secondFace = QPoint(2800, 1700);
  frame.paintMore = [](QPainter& p) { p.fillRect(kToolsBoard, QColor(245, 245, 245)); };
  return frame;
}

// The widget a press at [content] on [layer] (a tool layer lying over the
// viewport) reaches, as the window picks it, with the point in its coordinates.
std::pair<QWidget*, QPoint> toolsTarget(ogp::OgpCloneStampOverlay* layer, QPointF content) {
  QWidget* top = layer->window();
  const QPoint at = layer->mapTo(top, layer->transform()->toViewport(content).toPoint());
  QWidget* target = top->childAt(at);
  if (!target) target = top;
  return {target, target->mapFrom(top, at)};
}

// A press at the first content point, moves through the others and a
// release at the last, all delivered to the widget that took the press.
void toolsDrag(ogp::OgpCloneStampOverlay* layer, const QList<QPointF>& content) {
  const auto [target, start] = toolsTarget(layer, content.first());
  const auto local = [&](QPointF c) { return target->mapFrom(layer, layer->transform()->toViewport(c).toPoint()); };
  QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, start);
  for (int i = 1; i < content.size(); ++i) {
    const QPointF from = content[i - 1], to = content[i];
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(target, local(from + (to - from) * (step / 8.0)), 5);
  }
  QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, local(content.last()));
}

int toolsGap(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class OgpToolsDay : public e2e::OgpDayWalk {
 protected:
  OgpToolsDay() : OgpDayWalk(QStringLiteral("zv_ogp_tools_day")) {}

  // Waits until the page's photo holds [count] strokes and the brush layer
  // shows them.
  bool awaitStrokes(ogp::OgpProjectDetailPage* page, qint64 imageId, int count, const char* what) {
    return awaitCondition(
        [&] {
          auto* brush = qobject_cast<ogp::OgpCloneStampOverlay*>(page->pane()->overlay()->toolLayer());
          return page->controller()->cloneStampStrokesFor(imageId).size() == count && brush &&
                 brush->inputs().strokes.size() == count && brush->committedReady().isFinished();
        },
        what, kStepMs);
  }

  ogp::OgpCloneStampOverlay* brushOf(ogp::OgpProjectDetailPage* page) {
    return qobject_cast<ogp::OgpCloneStampOverlay*>(page->pane()->overlay()->toolLayer());
  }
};

TEST_F(OgpToolsDay, CloneEraseBlurOneClickAndBake) {
  const QString burst = work_.filePath(QStringLiteral("burst"));
  ASSERT_TRUE(e2e::writeOgpBurst(burst, 3, toolsBurstFrame()));
  ogp::OgpProjectPane* projects = openOgpPaneAfterLogin();
  ASSERT_NE(projects, nullptr);
  ogp::OgpProjectDetailPage* page = createOgpProject(projects, QStringLiteral("年会合照"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importOgpFolder(page, burst, 3));
  // Grouped by face, the page offers the issue highlight; not now.
  ASSERT_TRUE(declineOgpHighlightOffer());

  // The eye check's verdicts, stored as it stores them: on the first photo
  // the left person blinked, on the second the right one, on the third both.
  ogp::OgpProjectDetailController* detail = page->controller();
  QList<ogp::OgpImageModel> photos = detail->images();
  ASSERT_EQ(photos.size(), 3);
  std::sort(photos.begin(), photos.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  const qint64 base = photos[0].id;
  QList<ogp::OgpEyeStatusUpdate> verdicts;
  qint64 blinkedOnBase = 0, openOnSecond = 0;
  for (int i = 0; i < 3; ++i) {
    QFuture<QList<ogp::OgpFaceModel>> loading = detail->facesOnImage(photos[i].id);
    ASSERT_TRUE(awaitFuture(loading, kStepMs));
    QList<ogp::OgpFaceModel> faces = loading.result();
    ASSERT_EQ(faces.size(), 2) << "photo " << i + 1;
    std::sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    for (int f = 0; f < 2; ++f) {
      const bool closed = i == 2 || i == f;
      verdicts << ogp::OgpEyeStatusUpdate{faces[f].id, closed, closed ? 0.05 : 0.95};
    }
    if (i == 0) blinkedOnBase = faces[0].id;
    if (i == 1) openOnSecond = faces[0].id;
  }
  ASSERT_TRUE(awaitFuture(detail->database().runWrite([verdicts](SqliteConnection& c) {
    ogp::OgpClusterRepository::updateFacesEyeStatusBatch(c, verdicts);
  })));
  for (const ogp::OgpImageModel& photo : photos) detail->dropCachedFaces(photo.id);
  detail->bumpFaceDataGeneration();
  emit detail->changed();

  // The first photo large.
  ogp::OgpThumbStrip* strip = page->strip();
  for (int i = 0; i < strip->tileCount(); ++i) {
    if (detail->images()[i].id == base) QTest::mouseClick(strip->tile(i), Qt::LeftButton, Qt::NoModifier, strip->tile(i)->rect().center());
  }
  ogp::OgpImageFaceOverlay* overlay = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        overlay = page->pane() && page->pane()->isVisible() ? page->pane()->overlay() : nullptr;
        return overlay && overlay->inputs().image.id == base && overlay->inputs().faces.size() == 2 &&
               overlay->viewportTransform() && overlay->photoLayerReady();
      },
      "the first photo's preview", 120000));
  ASSERT_EQ(overlay->previewContentSize(), QSizeF(3000, 2250));
  QTest::qWait(250);  // the photo fades in
  shootTools(top_, QStringLiteral("01_preview"));

  // 仿制图章 from the tool strip; Alt-click on the board sets the source.
  // The four tools and, as the service switches it on, the AI region edit.
  ogp::OgpRetouchToolPanel* tools = page->toolPanel();
  ASSERT_EQ(tools->visibleButtons().size(), 5);
  e2e::clickCentre(tools->visibleButtons()[1]);
  ASSERT_EQ(detail->retouchTool(), ogp::OgpRetouchTool::cloneStamp);
  ogp::OgpCloneStampOverlay* brush = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        brush = brushOf(page);
        return brush && brush->isVisible() && brush->transform() && !brush->inputs().rasters.intermediate.isNull();
      },
      "the clone brush with its photo", kStepMs));
  EXPECT_EQ(brush->hintText(), QStringLiteral("按住 Ctrl 点击设置取样点"));
  const QPointF source(1400, 450);
  const double screenPixel = 1 / brush->transform()->scale;
  {
    const auto [target, at] = toolsTarget(brush, source);
    EXPECT_TRUE(target == brush || brush->isAncestorOf(target));
    QTest::mouseClick(target, Qt::LeftButton, Qt::AltModifier, at);
  }
  ASSERT_TRUE(detail->cloneStampSource().has_value());
  EXPECT_LE(QLineF(*detail->cloneStampSource(), source).length(), 2 * screenPixel);
  EXPECT_TRUE(detail->cloneStampStrokesFor(base).isEmpty()) << "an Alt-click paints nothing";
  shootTools(top_, QStringLiteral("02_clone_source"));

  // A stroke over the dark floor copies the board there.
  const double y = 1700;
  toolsDrag(brush, {QPointF(1000, y), QPointF(1250, y), QPointF(1500, y)});
  ASSERT_TRUE(awaitStrokes(page, base, 1, "the clone stroke"));
  QTest::qWait(100);
  shootTools(top_, QStringLiteral("03_clone_stroke"));

  // 橡皮擦: an ellipse shields the middle of the copy, then a stroke erases across it.
  e2e::clickCentre(tools->visibleButtons()[2]);
  ASSERT_EQ(detail->retouchTool(), ogp::OgpRetouchTool::eraser);
  auto* shield = awaitChild<ogp::OgpEraserProtectionOverlay>(page, {}, kStepMs);
  ASSERT_NE(shield, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return shield->isVisible() && (brush = brushOf(page)) && !brush->inputs().rasters.unedited.isNull(); },
                             "the eraser with the unedited photo", kStepMs));
  e2e::clickCentre(shield->shapeButton(ogp::OgpEraserProtectionShape::ellipse));
  ASSERT_TRUE(awaitCondition([&] { return shield->inputs().drawingEnabled; }, "ellipse drawing", kStepMs));
  EXPECT_EQ(shield->hintText(), QStringLiteral("拖动标记保护区域，右键取消"));
  const QRectF ellipse(1150, 1600, 200, 200);
  {
    const auto [target, start] = toolsTarget(brush, ellipse.topLeft());
    EXPECT_EQ(target, shield) << "the shapes lie over the brush";
    const auto local = [&](QPointF c) { return target->mapFrom(brush, brush->transform()->toViewport(c).toPoint()); };
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(target, local(ellipse.center()), 10);
    shootTools(top_, QStringLiteral("04_ellipse_dragging"));
    QTest::mouseMove(target, local(ellipse.bottomRight()), 10);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, local(ellipse.bottomRight()));
  }
  QList<ogp::OgpEraserProtectionRegion> regions;
  ASSERT_TRUE(awaitCondition(
      [&] {
        regions = detail->eraserProtectionRegionsFor(base);
        return regions.size() == 1 && brush->inputs().enabled && shield->regionTiles().size() == 1;
      },
      "one ellipse, the brush back", kStepMs));
  EXPECT_EQ(regions[0].shape, ogp::OgpEraserProtectionShape::ellipse);
  // Whole content pixels, within a screen pixel of the drag.
  const double slack = 1.5 * screenPixel;
  EXPECT_LE(std::abs(regions[0].rect.left() - ellipse.left()), slack);
  EXPECT_LE(std::abs(regions[0].rect.bottom() - ellipse.bottom()), slack);
  EXPECT_EQ(shield->hintText(), QStringLiteral("涂抹时保护区内无效"));
  toolsDrag(brush, {QPointF(950, y), QPointF(1550, y)});
  ASSERT_TRUE(awaitStrokes(page, base, 2, "the eraser stroke"));
  QTest::qWait(100);
  shootTools(top_, QStringLiteral("05_erased_around_ellipse"));
  // On screen the shielded copy stays and the floor is back beside it.
  {
    const QImage& shown = brush->committedPicture();
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(qGray(shown.pixel(1250, int(y))), 200) << "the copy inside the ellipse";
    EXPECT_LT(qGray(shown.pixel(1050, int(y))), 80) << "the floor beside it";
  }

  // 模糊 with the picker's size, hardness and opacity.
  e2e::clickCentre(tools->visibleButtons()[3]);
  ASSERT_EQ(detail->retouchTool(), ogp::OgpRetouchTool::blur);
  EXPECT_TRUE(detail->eraserProtectionRegionsFor(base).isEmpty()) << "leaving the eraser drops its shapes";
  auto* bar = awaitChild<ogp::OgpCloneOptionsBar>(page, {}, kStepMs);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return bar->isVisible(); }, "the brush bar", kStepMs));
  e2e::clickCentre(bar);
  ogp::OgpBrushPickerFlyout* picker = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (picker = bar->openPickerFlyout()) && picker->isVisible(); }, "the picker", kStepMs));
  const auto trackAt = [](CustomSlider* slider, double ratio) {
    return QPoint(qRound(6 + ratio * (slider->track()->width() - 12)), slider->track()->height() / 2);
  };
  QTest::mouseClick(picker->sizeSlider()->track(), Qt::LeftButton, {}, trackAt(picker->sizeSlider(), 0.2));
  QTest::mouseClick(picker->hardnessSlider()->track(), Qt::LeftButton, {}, trackAt(picker->hardnessSlider(), 0.3));
  QTest::mouseClick(picker->opacitySlider()->track(), Qt::LeftButton, {}, trackAt(picker->opacitySlider(), 0.7));
  shootTools(top_, QStringLiteral("06_brush_picker"));
  const double ratio = picker->radiusRatio(), hardness = picker->hardness(), opacity = picker->opacity();
  EXPECT_NEAR(ratio, 0.001 + 0.2 * 0.119, 0.003);
  EXPECT_NEAR(hardness, 0.3, 0.03);
  EXPECT_NEAR(opacity, 0.05 + 0.7 * 0.95, 0.03);
  EXPECT_DOUBLE_EQ(detail->cloneStampBrushRadiusRel(), ratio);
  EXPECT_DOUBLE_EQ(detail->brushHardness(), hardness);
  EXPECT_DOUBLE_EQ(detail->brushOpacity(), opacity);
  EXPECT_EQ(bar->sizeText(), QString::number(qRound(ratio * 2250 * 2)));
  EXPECT_EQ(picker->valueText(1), QStringLiteral("%1%").arg(qRound(hardness * 100)));
  // A click outside closes it and keeps the values.
  QTest::mouseClick(top_->windowHandle(), Qt::LeftButton, Qt::NoModifier, page->mapTo(top_, QPoint(300, 12)));
  ASSERT_TRUE(awaitCondition([&] { return !bar->openPickerFlyout(); }, "the picker closed", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return (brush = brushOf(page)) && brush->inputs().tool == ogp::OgpRetouchTool::blur; },
                             "the blur brush", kStepMs));
  EXPECT_DOUBLE_EQ(brush->inputs().brushRadius, detail->cloneStampBrushRadiusFor(*detail->imageById(base)));
  const double boardTop = kToolsBoard.top() * kToolsPreviewScale, boardBottom = kToolsBoard.bottom() * kToolsPreviewScale;
  toolsDrag(brush, {QPointF(1400, boardTop), QPointF(1900, boardTop)});
  ASSERT_TRUE(awaitStrokes(page, base, 3, "the first blur stroke"));
  toolsDrag(brush, {QPointF(1400, boardBottom), QPointF(1650, boardBottom + 20), QPointF(1900, boardBottom)});
  ASSERT_TRUE(awaitStrokes(page, base, 4, "the second blur stroke"));
  QTest::qWait(100);
  shootTools(top_, QStringLiteral("07_blur_strokes"));
  // The board's edges are soft where the strokes went, sharp beside them.
  {
    const QImage& intermediate = brush->inputs().rasters.intermediate;
    QImage shown = intermediate.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&shown);
    p.drawImage(0, 0, brush->committedPicture());
    p.end();
    const auto softened = [&](int x, double edge) {
      int most = 0;
      for (int dy = -3; dy <= 3; ++dy) {
        const int row = int(edge) + dy;
        most = std::max(most, toolsGap(shown.pixel(x, row), intermediate.pixel(x, row)));
      }
      return most;
    };
    EXPECT_GT(softened(1650, boardTop), 12) << "the first stroke";
    EXPECT_GT(softened(1650, boardBottom), 12) << "the second stroke";
    EXPECT_EQ(softened(1800, (boardTop + boardBottom) / 2), 0) << "inside the board, away from both";
  }
  // Back on the face tool the strokes stay in view, and a click on a face
  // reaches the face again; close up, at four times the preview's pixels.
  e2e::clickCentre(tools->visibleButtons()[0]);
  ASSERT_EQ(detail->retouchTool(), ogp::OgpRetouchTool::select);
  ASSERT_TRUE(awaitCondition([&] { return brushOf(page) == brush && !brush->takesPointer(); }, "the strokes shown", kStepMs));
  EXPECT_FALSE(brush->isVisible()) << "drawn inside the photo, under the face squares";
  EXPECT_TRUE(overlay->faceTargetsActive());
  {
    const QImage view = overlay->viewport()->grab().toImage();
    const auto at = [&](double x) { return overlay->viewportTransform()->toViewport(QPointF(x, y)).toPoint(); };
    EXPECT_GT(qGray(view.pixel(at(1250))), 200) << "the shielded copy";
    EXPECT_LT(qGray(view.pixel(at(1050))), 80) << "the floor where it was erased";
  }
  overlay->viewport()->setScaleCentered(4);
  ASSERT_TRUE(awaitCondition([&] { return std::abs(overlay->viewportTransform()->scale - 4) < 1e-6; }, "zoom 400%", kStepMs));
  overlay->viewport()->applyPanDelta(QRectF(overlay->viewport()->rect()).center() -
                                     overlay->viewportTransform()->toViewport(QPointF(1650, boardTop)));
  QTest::qWait(200);
  shootTools(top_, QStringLiteral("07b_blur_close_up"));
  QTest::mouseClick(overlay->toolbar()->fitButton(), Qt::LeftButton);

  // Ctrl+Z takes the strokes back newest first (two blurs, the eraser, the
  // clone), each leaving the photo as it was before that stroke;
  // Ctrl+Shift+Z brings each kind back as it was. First with the eraser in
  // hand, as the photographer who saw a redone eraser stroke stay away had
  // it, then on the face tool, where the strokes only show.
  for (const int button : {2, 0}) {
    SCOPED_TRACE(button == 2 ? "with the eraser" : "on the face tool");
    e2e::clickCentre(tools->visibleButtons()[button]);
    const bool erasing = button == 2;
    ASSERT_TRUE(awaitCondition(
        [&] {
          return (brush = brushOf(page)) && brush->isVisible() == erasing && !brush->inputs().rasters.unedited.isNull() &&
                 brush->committedReady().isFinished() && brush->inputs().tool == detail->retouchTool();
        },
        "the brush layer with the unedited photo", kStepMs));
    const int kinds[] = {0, 1, 2, 2};
    QList<QImage> pictures(5);  // [k]: with the first k strokes
    pictures[4] = brush->committedPicture();
    for (int k = 3; k >= 0; --k) {
      QTest::keyClick(top_->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
      if (k == 0 && !erasing) {
        // Nothing left to show: the face tool's photo holds no stroke layer.
        ASSERT_TRUE(awaitCondition([&] { return detail->cloneStampStrokesFor(base).isEmpty() && !brushOf(page); },
                                   "no stroke layer", kStepMs));
        break;
      }
      ASSERT_TRUE(awaitStrokes(page, base, k, "a stroke taken back"));
      pictures[k] = brush->committedPicture();
      EXPECT_NE(pictures[k], pictures[k + 1]) << "taking back stroke " << k + 1 << " of kind " << kinds[k];
    }
    if (erasing) {
      EXPECT_TRUE(pictures[0].isNull()) << "no stroke left to show";
      shootTools(top_, QStringLiteral("07c_all_strokes_undone"));
    }
    for (int k = 1; k <= 4; ++k) {
      QTest::keyClick(top_->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      ASSERT_TRUE(awaitStrokes(page, base, k, "a stroke brought back"));
      brush = brushOf(page);
      if (pictures[k].isNull()) continue;  // not seen on the way back on this tool
      EXPECT_TRUE(awaitCondition(
          [&] { return brush->committedReady().isFinished() && brush->committedPicture() == pictures[k]; },
          "the photo as it was with the stroke", kStepMs))
          << "bringing back stroke " << k << " of kind " << kinds[k - 1];
    }
    EXPECT_FALSE(detail->canRedo());
    if (erasing) shootTools(top_, QStringLiteral("07d_all_strokes_redone"));
  }
  ASSERT_EQ(detail->retouchTool(), ogp::OgpRetouchTool::select);

  // What the photo holds and what its strokes file says.
  const QList<ogp::OgpCloneStampStroke> held = detail->cloneStampStrokesFor(base);
  ASSERT_EQ(held.size(), 4);
  EXPECT_EQ(held[0].kind, 0);
  EXPECT_NEAR(held[0].sourceX, source.x(), 2 * screenPixel);
  EXPECT_EQ(held[1].kind, 1);
  ASSERT_EQ(held[1].protectionRegions.size(), 1) << "the eraser keeps the ellipse it was drawn with";
  EXPECT_EQ(held[1].protectionRegions[0].rect, regions[0].rect);
  for (int i : {2, 3}) {
    EXPECT_EQ(held[i].kind, 2);
    EXPECT_DOUBLE_EQ(held[i].hardness, hardness);
    EXPECT_DOUBLE_EQ(held[i].opacity, opacity);
  }
  EXPECT_TRUE(detail->imageIsEdited(base));
  ASSERT_TRUE(awaitFuture(detail->saveStrokes(base)));
  const QString strokesPath = ogp::ogpRetouchStrokesPath(detail->project().path, base);
  QFuture<QList<ogp::OgpCloneStampStroke>> reading = QtConcurrent::run([strokesPath] {
    return ogp::ogpReadCloneStampStrokesFile(strokesPath);
  });
  ASSERT_TRUE(awaitFuture(reading));
  EXPECT_EQ(reading.result(), held);

  // "一键合成最佳": the dialog's start runs to its end and the strip's photos
  // fly together into the preview.
  ASSERT_TRUE(page->autoBestButton()->isEnabled());
  page->autoBestButton()->click();
  auto* oneClick = awaitChild<ogp::OgpAutoBestDialog>(top_, {}, kStepMs);
  ASSERT_NE(oneClick, nullptr);
  QTest::qWait(300);  // the tiles decode
  shootTools(top_, QStringLiteral("08_one_click_dialog"));
  e2e::clickCentre(oneClick->startButton());
  // The run's notice may go before the photos have landed.
  bool noticed = false;
  const auto watchNotice = [&] {
    noticed = noticed || testing_support::shownInfoBarTexts(top_, InfoBarSeverity::information)
                             .join(QLatin1Char('|'))
                             .contains(QStringLiteral("已对底图应用一键合成"));
  };
  QPointer<QWidget> celebration;
  ASSERT_TRUE(awaitCondition(
      [&] {
        watchNotice();
        return (celebration = page->celebration()) != nullptr;
      },
      "the celebration", 120000));
  QPointer<ogp::OgpAutoBestMergeCelebration> flight = qobject_cast<ogp::OgpAutoBestMergeCelebration*>(celebration.data());
  ASSERT_TRUE(flight);
  EXPECT_TRUE(flight->testAttribute(Qt::WA_TransparentForMouseEvents));
  // It measures the strip and the preview, then flies the copies over 3 s.
  bool measured = false, shot = false;
  double furthest = 0;
  ASSERT_TRUE(awaitCondition(
      [&] {
        watchNotice();
        if (flight) {
          measured = measured || flight->measured();
          furthest = std::max(furthest, flight->time());
          if (!shot && flight->measured() && flight->time() >= 0.35) {
            shootTools(top_, QStringLiteral("09_merge_celebration"));
            shot = true;
          }
        }
        return !page->celebration();
      },
      "the celebration over", kStepMs));
  EXPECT_TRUE(measured);
  EXPECT_TRUE(shot) << "furthest " << furthest;
  EXPECT_TRUE(noticed);
  EXPECT_EQ(detail->selectedImage()->id, base);
  QFuture<QList<QVariantMap>> rows = detail->database().read([](SqliteConnection& c) {
    return c.query(QStringLiteral("SELECT target_face_id, source_face_id FROM ogp_face_replacements"));
  });
  ASSERT_TRUE(awaitFuture(rows));
  ASSERT_EQ(rows.result().size(), 1);
  EXPECT_EQ(rows.result()[0].value(QStringLiteral("target_face_id")).toLongLong(), blinkedOnBase);
  EXPECT_EQ(rows.result()[0].value(QStringLiteral("source_face_id")).toLongLong(), openOnSecond);
  EXPECT_EQ(detail->cloneStampStrokesFor(base).size(), 4) << "the strokes stay";
  QTest::qWait(300);
  shootTools(top_, QStringLiteral("10_after_one_click"));

  // "烘焙" asks first, then flattens every edit into the photo's new base.
  ogp::OgpOverlayToolbar* toolbar = page->pane()->overlay()->toolbar();
  ASSERT_TRUE(awaitCondition([&] { return toolbar->bakeButton()->isVisible() && toolbar->bakeButton()->isEnabled(); },
                             "the bake button", kStepMs));
  e2e::clickCentre(toolbar->bakeButton());
  auto* question = awaitChild<QLabel>(top_, QStringLiteral("confirmContent"), kStepMs);
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->text().contains(QStringLiteral("烘焙将把当前所有编辑效果合并为新的工作底图")));
  shootTools(top_, QStringLiteral("11_bake_question"));
  DialogRoute::of(question)->findChild<QPushButton*>(QStringLiteral("confirmOk"))->click();
  ASSERT_TRUE(awaitCondition([&] { return detail->imageIdsWithBakedBase().contains(base) && !page->baker()->isBaking(); },
                             "the baked base", 180000));
  EXPECT_TRUE(detail->cloneStampStrokesFor(base).isEmpty()) << "the strokes are in the base now";
  const QString bakedPath = ogp::ogpBakedImagePath(detail->project().path, base);
  QFuture<QImage> decoding = QtConcurrent::run([bakedPath] { return QImage(bakedPath); });
  ASSERT_TRUE(awaitFuture(decoding));
  const QImage baked = decoding.result();
  ASSERT_EQ(baked.size(), QSize(4000, 3000));
  const auto framePoint = [](double cx, double cy) { return QPoint(qRound(cx / kToolsPreviewScale), qRound(cy / kToolsPreviewScale)); };
  EXPECT_GT(qGray(baked.pixel(framePoint(1250, y))), 200) << "the shielded copy is baked in";
  EXPECT_LT(toolsGap(baked.pixel(framePoint(1050, y)), qRgb(36, 38, 44)), 24) << "the erased copy is floor again";
  EXPECT_LT(toolsGap(baked.pixel(framePoint(1450, y)), qRgb(36, 38, 44)), 24);
  QTest::qWait(500);
  shootTools(top_, QStringLiteral("12_baked"));
}

}  // namespace
}  // namespace zv
