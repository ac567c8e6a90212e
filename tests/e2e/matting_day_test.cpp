// A photographer's matting day on the real program, started in this process
// as the host starts it, with the real engine library and the stand-in's
// small models: after logging in, the rail's "人像抠图" pane takes a dropped
// folder of two 24-megapixel photos (a JPEG and a PNG of one name) as a new
// project, the models come down, the first cut-out shows on the
// checkerboard, then on "白色" and a gradient; a click selects the person,
// who is moved and scaled by the frame; the batch writes a JPEG for the
// colour and a PNG with alpha for the transparent preset, checked with
// ImageMagick's identify. The event loop is timed all along. Each step
// leaves a screenshot in screenshots/portrait_matting.
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "day_walk_support.h"
#include "photo_tool_walk_steps.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "future_wait.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/hover_scroll_thumb.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/model_download/model_download_prompt.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_matting/pane/pm_project_pane.h"
#include "page/portrait_matting/id_photo/id_photo_layout_export_dialog.h"
#include "page/portrait_matting/id_photo/id_photo_size_picker.h"
#include "page/component/slider/custom_slider.h"
#include "page/portrait_matting/pm_background_grid.h"
#include "page/portrait_matting/pm_preview_panel.h"
#include "page/portrait_matting/pm_project_detail_page.h"
#include "real_size_photo_files.h"
#include "tool_output.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::toolOutput;

constexpr int kMattingEngineMs = 120000;
// The rail's eighth button (the dividers are not buttons) shows pane 8.
constexpr int kMattingRailButton = 7;

void shootMatting(QWidget* w, const QString& name, const QString& folder = QStringLiteral("portrait_matting")) {
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  testing_support::saveScreenshot(
      w, folder + QLatin1Char('/') + (scale.isEmpty() ? QString() : QStringLiteral("x") + scale + "_") + name);
}

void shootIdPhoto(QWidget* w, const QString& name) { shootMatting(w, name, QStringLiteral("id_photo")); }

// A drag of the left button in eight moves.
void dragOn(QWidget* w, QPointF from, QPointF to) { e2e::dragWith(w, from, to, 8); }

class MattingDay : public e2e::TimedDayWalk {
 protected:
  MattingDay() : TimedDayWalk(QStringLiteral("zv_matting")) {}

  // Clicks `button`, whose action asks for a folder first, and waits until
  // `started`. The picker is the toolkit's own dialog: the walks time what
  // follows it, once the window has been repainted where it stood.
  bool clickThroughFolderPicker(QWidget* button, const std::function<bool()>& started) {
    clickCentre(button);
    if (!awaitCondition(started, "started after the folder picker", kStepMs)) return false;
    testing_support::processPendingEvents();
    return true;
  }

  // From the rail to the page of a project made by dropping `shoot` on the
  // empty pane, with the model download started when the models are
  // missing; `shot` sees the pane, the create dialog and the prompt. None,
  // with the test failed, when a step does not come.
  PmProjectDetailPage* openDroppedProject(const QString& shoot, const std::function<void(const QString&)>& shot) {
    App* shell = startAndLogIn();
    if (!shell) return nullptr;
    top_->resize(1500, 900);
    auto* pane = e2e::openRailPane<PmProjectPane>(shell, kMattingRailButton, "matting pane");
    if (!pane) return nullptr;
    auto* tile = pane->findChild<QWidget*>(QStringLiteral("pmEmptyCreateTile"));
    if (!awaitCondition([&] { return tile && tile->isVisible(); }, "create tile", kStepMs)) return nullptr;
    shot(QStringLiteral("01_pane"));
    // The folder dropped on the list proposes a project named after it.
    pane->dropTarget()->setEnabledForDrops(true);
    pane->onDrop({shoot});
    auto* field = awaitChild<QLineEdit>(top_, QStringLiteral("pmProjectName"), kStepMs);
    if (!field) return nullptr;
    EXPECT_EQ(field->text(), QFileInfo(shoot).fileName());
    shot(QStringLiteral("02_create_dialog"));
    QTest::keyClick(field, Qt::Key_Return);
    auto* page = awaitChild<PmProjectDetailPage>(top_, {}, kStepMs);
    if (!page) return nullptr;
    PmProjectDetailController* c = page->controller();
    if (!awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs)) return nullptr;
    if (!c->modelsReady()) {
      auto* prompt = awaitChild<ModelDownloadPrompt>(page, {}, kStepMs);
      if (!prompt) return nullptr;
      shot(QStringLiteral("03_download_prompt"));
      clickCentre(prompt->downloadButton());
    }
    return page;
  }
};

TEST_F(MattingDay, DropCutOutOnBackgroundsMoveTheSubjectAndExportOnTheRealEngine) {
  const QString shoot = work_.filePath(QStringLiteral("证件照"));
  QDir().mkpath(shoot);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(20),
                                                 QDir(shoot).filePath(QStringLiteral("a.jpg")), 92));
  ASSERT_TRUE(testing_support::writeRealSizePng(testing_support::realSizeScenePhoto(200),
                                                QDir(shoot).filePath(QStringLiteral("a.png"))));
  // First use: the models come down through the prompt, then the drop's photos come in.
  PmProjectDetailPage* page = openDroppedProject(shoot, [this](const QString& step) { shootMatting(top_, step); });
  ASSERT_NE(page, nullptr);
  PmProjectDetailController* c = page->controller();
  ASSERT_TRUE(timed(
      "models, import and the first cut-out", [] {},
      [&] { return c->images().size() == 2 && c->currentPreview() && !c->previewLoading(); }, kMattingEngineMs));
  EXPECT_EQ(c->currentPreview()->width, 2000);  // the longer side of 6000 x 4000
  EXPECT_EQ(c->currentPreview()->height, 1333);
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay gone", kStepMs));
  testing_support::processPendingEvents();
  shootMatting(top_, QStringLiteral("04_cut_out_transparent"));

  // The stand-in's saliency model decides what is kept; the matte must at
  // least tell the disc from the gradient around it.
  const PmCachedPreview* cutOut = c->currentPreview();
  const auto alphaAt = [](const PmCachedPreview* p, int x, int y) {
    return int(uchar(p->rgba[(qsizetype(y) * p->width + x) * 4 + 3]));
  };
  const QPoint disc(600, 667), corner(10, 10);  // (1800, 2000) and (30, 30) of the photo
  const bool discKept = alphaAt(cutOut, disc.x(), disc.y()) > 128;
  ASSERT_NE(discKept, alphaAt(cutOut, corner.x(), corner.y()) > 128) << "the matte keeps all or nothing";
  const QPoint cutAway = discKept ? corner : disc;
  const QPoint kept = discKept ? disc : corner;

  PmBackgroundGrid* grid = page->backgroundGrid();
  // Until the engine's composite for the new preset has replaced the old one.
  const auto choose = [&](int index, const char* what) {
    const qint64 before = c->compositeImage().cacheKey();
    return timed(
        what, [&] { QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(index).center()); },
        [&] {
          return c->current()->backgroundIndex == index && !c->compositeImage().isNull() &&
                 c->compositeImage().cacheKey() != before;
        },
        kMattingEngineMs);
  };
  ASSERT_TRUE(choose(3, "白色"));
  testing_support::processPendingEvents();
  shootMatting(top_, QStringLiteral("05_white"));
  EXPECT_EQ(QColor(c->compositeImage().pixel(cutAway)), QColor(Qt::white));  // the background shows through
  // The grid scrolls; its thumb shows only while the pointer is over it, as the strip's does.
  auto* gridArea = page->findChild<QAbstractScrollArea*>(QStringLiteral("pmBackgroundScroll"));
  ASSERT_NE(gridArea, nullptr);
  ASSERT_GT(gridArea->verticalScrollBar()->maximum(), 0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(gridArea, &leave);
  testing_support::processPendingEvents();
  QScrollBar* gridBar = gridArea->verticalScrollBar();
  const QImage barAway = gridBar->grab().toImage();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), gridArea->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(gridArea, &enter);
  testing_support::processPendingEvents();
  EXPECT_TRUE(scrollThumbShown(gridArea));
  const QImage barOver = gridBar->grab().toImage();
  shootMatting(top_, QStringLiteral("05b_grid_under_the_pointer"));
  ASSERT_EQ(barAway.size(), barOver.size());  // the bar keeps its width
  int brighter = 0;
  for (int y = 0; y < barOver.height(); ++y) {
    for (int x = 0; x < barOver.width(); ++x) brighter += qGray(barOver.pixel(x, y)) > qGray(barAway.pixel(x, y)) + 20;
  }
  EXPECT_GT(brighter, barOver.width() * 6);  // a drawn thumb of at least a few rows
  QApplication::sendEvent(gridArea, &leave);
  EXPECT_FALSE(scrollThumbShown(gridArea));
  auto* strip = page->findChild<QAbstractScrollArea*>(QStringLiteral("pmPhotoStrip"));
  ASSERT_NE(strip, nullptr);
  EXPECT_FALSE(scrollThumbShown(strip));
  QApplication::sendEvent(strip, &enter);
  EXPECT_TRUE(scrollThumbShown(strip));
  QApplication::sendEvent(strip, &leave);

  ASSERT_TRUE(choose(13, "蓝白渐变"));
  testing_support::processPendingEvents();
  shootMatting(top_, QStringLiteral("06_gradient"));
  // Top to bottom from 0, 155, 204 to 198, 229, 242: redder lower down.
  const QImage gradient = c->compositeImage();
  const QPoint low = cutAway == corner ? QPoint(10, gradient.height() - 10) : disc + QPoint(0, 150);
  const QPoint high = cutAway == corner ? corner : disc - QPoint(0, 150);
  EXPECT_GT(qRed(gradient.pixel(low)), qRed(gradient.pixel(high)) + 20);

  // A click on the kept part selects it; the frame moves and scales it.
  ZoomableViewport* view = page->previewPanel()->viewport();
  const double ratio = c->devicePixelRatio();
  const QPointF person = view->offset() + QPointF(kept) / ratio * view->scale();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, person.toPoint());
  ASSERT_TRUE(awaitCondition([&] { return c->subjectSelected(c->current()->id); }, "subject selected", kStepMs));
  testing_support::processPendingEvents();
  ASSERT_TRUE(awaitCondition([&] { return page->previewPanel()->subjectBox().has_value(); }, "frame", kStepMs));
  shootMatting(top_, QStringLiteral("07_selected"));
  const QRectF box = *page->previewPanel()->subjectBox();
  ASSERT_TRUE(timed(
      "move the subject", [&] { dragOn(view, box.center(), box.center() + QPointF(60, -30)); },
      [&] { return !c->subjectDragActive() && c->current()->subjectOffsetX > 0; }, kMattingEngineMs));
  const QRectF moved = *page->previewPanel()->subjectBox();
  ASSERT_TRUE(timed(
      "scale the subject", [&] { dragOn(view, moved.bottomRight(), moved.bottomRight() + QPointF(-40, -40)); },
      [&] { return !c->subjectDragActive() && c->current()->subjectScale < 1; }, kMattingEngineMs));
  EXPECT_LT(c->current()->subjectOffsetY, 0);
  testing_support::processPendingEvents();
  shootMatting(top_, QStringLiteral("08_moved_and_scaled"));

  // The batch: a.jpg on the gradient, a.png on the transparent preset.
  const QString chosen = work_.filePath(QStringLiteral("交付"));
  QDir().mkpath(chosen);
  const QString out = QDir(chosen).filePath(QStringLiteral("抠图结果"));
  const int jpegIndex = QFileInfo(c->images()[0].path).suffix() == QLatin1String("jpg") ? 0 : 1;
  ASSERT_EQ(c->selectedIndex(), 0);
  if (jpegIndex != 0) {
    // The PNG went first: it turns transparent, and the JPEG takes the gradient.
    c->setBackgroundIndex(0);
    c->selectImage(jpegIndex);
    ASSERT_TRUE(awaitCondition([&] { return c->selectedIndex() == jpegIndex; }, "jpeg current", kStepMs));
    c->setBackgroundIndex(13);
  }
  e2e::answerNextFolderPicker(chosen);
  const auto batchRunning = [&] { return c->taskStatus() == PmProjectDetailController::kRunning; };
  ASSERT_TRUE(clickThroughFolderPicker(page->exportButton(), batchRunning));
  ASSERT_TRUE(timed(
      "batch export", [] {},
      [&] { return c->taskStatus() == PmProjectDetailController::kFinished && ViewUtilLoading::refCount() == 0; },
      kMattingEngineMs));
  testing_support::processPendingEvents();
  shootMatting(top_, QStringLiteral("09_exported"));
  const QString jpg = QDir(out).filePath(QStringLiteral("a.jpg"));
  const QString png = QDir(out).filePath(QStringLiteral("a.png"));
  // The JPEG photo has the gradient, the PNG stays transparent.
  EXPECT_EQ(toolOutput("identify", {"-format", "%m %w %h %[channels]", jpg}).trimmed(), QStringLiteral("JPEG 6000 4000 srgb"));
  EXPECT_EQ(toolOutput("identify", {"-format", "%m %w %h %[channels]", png}).trimmed(), QStringLiteral("PNG 6000 4000 srgba"));
  // The file's matte is the one the user saw: the PNG photo's preview, a
  // third of its size, has the same alpha wherever it is clearly in or out.
  const int pngIndex = 1 - jpegIndex;
  c->selectImage(pngIndex);
  ASSERT_TRUE(awaitCondition(
      [&] { return c->selectedIndex() == pngIndex && c->currentPreview() && !c->previewLoading(); }, "png preview",
      kMattingEngineMs));
  const QImage cut(png);
  ASSERT_FALSE(cut.isNull());
  const PmCachedPreview* seen = c->currentPreview();
  int compared = 0, differing = 0;
  for (int y = 20; y < seen->height; y += 60) {
    for (int x = 20; x < seen->width; x += 60) {
      const int a = alphaAt(seen, x, y);
      if (a > 40 && a < 215) continue;  // the soft edge resamples differently
      ++compared;
      if (std::abs(qAlpha(cut.pixel(x * 3 + 1, y * 3 + 1)) - a) > 64) ++differing;
    }
  }
  std::printf("[ matte ] %d of %d points differ between the exported PNG and its preview\n", differing, compared);
  EXPECT_GT(compared, 300);
  EXPECT_LE(differing, compared / 50);
  c->selectImage(jpegIndex);
  ASSERT_TRUE(awaitCondition([&] { return c->selectedIndex() == jpegIndex; }, "jpeg current again", kStepMs));

  // Both transparent: the second "a.png" takes its id.
  c->setBackgroundIndex(0);
  e2e::answerNextFolderPicker(chosen);
  ASSERT_TRUE(clickThroughFolderPicker(page->exportButton(), batchRunning));
  ASSERT_TRUE(timed(
      "second batch", [] {},
      [&] { return ViewUtilLoading::refCount() == 0 && QFileInfo::exists(QDir(out).filePath(
                                                                 QStringLiteral("%1_a.png").arg(c->images()[1].id))); },
      kMattingEngineMs));
  std::printf("[ gap ] worst over the walk: longest %lld ms, busiest %lld ms\n", static_cast<long long>(worst_.longestMs),
              static_cast<long long>(worst_.busiestMs));
  zv::testing_support::expectNoFreeze("matting day", "the whole walk", worst_);
}

// The ID-photo day on the same program: a folder of two 24-megapixel
// photos, the crop switched on, a photo size found by category and by
// search in the picker, the settings copied to the other photo, then the
// layout dialog: another paper and back, a wider gap, and two sheets that
// ImageMagick and exiftool read as 1205 x 1795 at 300 DPI with grey 200
// cutting guides; then landscape, whose quarter-turned tiles the preview
// must show as the printed sheet has them. Screenshots go to
// screenshots/id_photo.
TEST_F(MattingDay, IdPhotoSpecCropSyncAndTwoPrintedSheetsOnTheRealEngine) {
  const QString shoot = work_.filePath(QStringLiteral("毕业照"));
  QDir().mkpath(shoot);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(20),
                                                 QDir(shoot).filePath(QStringLiteral("a.jpg")), 92));
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(140),
                                                 QDir(shoot).filePath(QStringLiteral("b.jpg")), 92));
  PmProjectDetailPage* page = openDroppedProject(shoot, [](const QString&) {});
  ASSERT_NE(page, nullptr);
  PmProjectDetailController* c = page->controller();
  ASSERT_TRUE(timed(
      "models, import and the first cut-out", [] {},
      [&] { return c->images().size() == 2 && c->currentPreview() && !c->previewLoading(); }, kMattingEngineMs));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay gone", kStepMs));
  // The stand-in lists nine usable photo sizes and one custom size.
  ASSERT_TRUE(c->idPhotoSpecsConfig().has_value());
  EXPECT_EQ(c->idPhotoSpecsConfig()->selectableSpecs().size(), 9);
  EXPECT_FALSE(page->idPhotoSpecField()->isVisible());

  // The crop on: the first photo size, and the preview shows only its rectangle.
  clickCentre(page->idPhotoCropBox());
  ASSERT_TRUE(awaitCondition([&] { return c->current()->idPhotoCropEnabled && page->idPhotoSpecField()->isVisible(); },
                             "crop on", kStepMs));
  EXPECT_EQ(c->current()->idPhotoSpecId, QStringLiteral("one_inch"));
  EXPECT_EQ(page->idPhotoSpecField()->text(), QStringLiteral("一寸 (25×35mm)"));
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("01_crop_one_inch"));

  // The picker opens on the photo's category; a chip and then a search find another.
  clickCentre(page->idPhotoSpecField());
  auto* picker = awaitChild<QWidget>(top_, QStringLiteral("idPhotoSpecPicker"), kStepMs);
  ASSERT_NE(picker, nullptr);
  auto* selectedRow = awaitChild<QWidget>(picker, QStringLiteral("idPhotoSpecRow_one_inch"), kStepMs);
  ASSERT_NE(selectedRow, nullptr);
  EXPECT_TRUE(selectedRow->property("selectedSpec").toBool());
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("02_picker_standard"));
  clickCentre(awaitChild<QWidget>(picker, QStringLiteral("idPhotoSpecChip_visa"), kStepMs));
  ASSERT_NE(awaitChild<QWidget>(picker, QStringLiteral("idPhotoSpecRow_us_visa"), kStepMs), nullptr);
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("03_picker_visa"));
  auto* search = picker->findChild<QLineEdit*>(QStringLiteral("idPhotoSpecSearch"));
  ASSERT_NE(search, nullptr);
  search->insert(QStringLiteral("无此规格"));  // typed through the input method
  ASSERT_NE(awaitChild<QWidget>(picker, QStringLiteral("idPhotoSpecNone"), kStepMs), nullptr);
  search->clear();
  search->insert(QStringLiteral("二寸"));
  QWidget* twoInch = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (twoInch = picker->findChild<QWidget*>(QStringLiteral("idPhotoSpecRow_two_inch"))) != nullptr; },
      "search result", kStepMs));
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("04_picker_search"));
  ASSERT_TRUE(timed(
      "choose 二寸", [&] { clickCentre(twoInch); }, [&] { return c->current()->idPhotoSpecId == QLatin1String("two_inch"); }));
  const std::optional<QRectF> crop = page->previewPanel()->cropRect();
  ASSERT_TRUE(crop.has_value());
  EXPECT_NEAR(crop->width() / crop->height(), 413.0 / 579, 1e-6);
  EXPECT_EQ(page->previewPanel()->viewport()->contentSize(), crop->size());
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("05_crop_two_inch"));

  // The other photo takes the crop, its photo size and the white background through the sync dialog.
  c->setBackgroundIndex(3);
  clickCentre(page->syncButton());
  auto* confirmSync = awaitChild<QPushButton>(top_, QStringLiteral("pmSyncConfirm"), kStepMs);
  ASSERT_NE(confirmSync, nullptr);
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("06_sync_dialog"));
  ASSERT_TRUE(timed(
      "sync to the other photo", [&] { clickCentre(confirmSync); },
      [&] { return c->images()[1].idPhotoCropEnabled && c->images()[1].idPhotoSpecId == QLatin1String("two_inch"); }));
  EXPECT_EQ(c->images()[1].backgroundIndex, 3);
  QFuture<void> saved = c->flushSaveCurrent();
  ASSERT_TRUE(awaitCondition([&] { return saved.isFinished(); }, "saved", kStepMs));

  // The layout dialog: its tile, another paper and back, a wider gap.
  ASSERT_TRUE(timed("layout dialog and its tile", [&] { clickCentre(page->layoutExportButton()); }, [&] {
    auto* d = top_->findChild<IdPhotoLayoutExportDialog*>();
    return d && d->tileReady() && !d->loadingTile();
  }, kMattingEngineMs));
  auto* dialog = top_->findChild<IdPhotoLayoutExportDialog*>();
  EXPECT_EQ(dialog->geometry().cols * dialog->geometry().rows, 4);
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("07_layout_dialog"));
  auto* paper = dialog->findChild<QComboBox*>(QStringLiteral("idPhotoLayoutPaper"));
  ASSERT_NE(paper, nullptr);
  paper->setCurrentIndex(2);
  emit paper->activated(2);  // as the list's choice does
  EXPECT_EQ(dialog->geometry().paperWidthPx, 2479);
  EXPECT_EQ(dialog->geometry().cols * dialog->geometry().rows, 15);
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("08_layout_a4"));
  paper->setCurrentIndex(0);
  emit paper->activated(0);
  auto* gap = dialog->findChild<CustomSlider*>(QStringLiteral("idPhotoLayoutGapW"));
  ASSERT_NE(gap, nullptr);
  gap->startEditingValue();
  gap->editor()->selectAll();
  QTest::keyClicks(gap->editor(), QStringLiteral("40"));
  QTest::keyClick(gap->editor(), Qt::Key_Return);
  EXPECT_EQ(dialog->settings().photoIntervalW, 40);
  const IdPhotoLayoutGeometry g = dialog->geometry();
  EXPECT_EQ(QSize(g.paperWidthPx, g.paperHeightPx), QSize(1205, 1795));
  ASSERT_EQ(g.origins.size(), 4);
  EXPECT_EQ(g.origins[0], QPoint(169, 303));
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("09_layout_wider_gap"));

  const QString chosen = work_.filePath(QStringLiteral("冲印"));
  QDir().mkpath(chosen);
  const QString folder = QDir(chosen).filePath(QStringLiteral("证件照拼版"));
  e2e::answerNextFolderPicker(chosen);
  ASSERT_TRUE(clickThroughFolderPicker(dialog->confirmButton(), [&] { return c->layoutExporting(); }));
  ASSERT_TRUE(timed(
      "two sheets", [] {},
      [&] {
        return !c->layoutExporting() && !dialog->exporting() && ViewUtilLoading::refCount() == 0 &&
               QFileInfo::exists(QDir(folder).filePath(QStringLiteral("b_拼版.jpg")));
      },
      kMattingEngineMs * 2));
  // The done message comes over the dialog, which stays open.
  InfoBarEntry* done = nullptr;
  const auto doneShown = [&] {
    done = nullptr;
    for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) {
      auto* card = qobject_cast<InfoBarCard*>(bar->card());
      if (card && card->title() == QStringLiteral("拼版导出完成") && !bar->isClosing()) done = bar;
    }
    auto* fade = done ? qobject_cast<QGraphicsOpacityEffect*>(done->graphicsEffect()) : nullptr;
    return done && done->isVisible() && (!fade || fade->opacity() > 0.99);
  };
  ASSERT_TRUE(awaitCondition(doneShown, "the done message", kStepMs));
  EXPECT_EQ(qobject_cast<InfoBarCard*>(done->card())->content(), QStringLiteral("成功导出 2 张拼版"));
  shootIdPhoto(top_, QStringLiteral("10_exported"));
  for (const char* name : {"a_拼版.jpg", "b_拼版.jpg"}) {
    const QString sheet = QDir(folder).filePath(QString::fromUtf8(name));
    SCOPED_TRACE(sheet.toStdString());
    EXPECT_EQ(toolOutput("identify", {"-format", "%w %h %x %U", sheet}).trimmed(), QStringLiteral("1205 1795 300 PixelsPerInch"));
    EXPECT_EQ(toolOutput("exiftool", {"-s3", "-JFIF:XResolution", sheet}).trimmed(), QStringLiteral("300"));
    const QImage printed(sheet);
    ASSERT_FALSE(printed.isNull());
    testing_support::saveImageShot(printed, QStringLiteral("id_photo/11_printed_") + QFileInfo(sheet).baseName());
    // The guides run across the whole sheet at the tiles' edges, also in the white margin.
    for (const QPoint& at : {QPoint(g.origins[0].x(), 10), QPoint(10, g.origins[0].y()),
                             QPoint(g.origins[1].x() + 413, 1790)}) {
      const QColor guide = printed.pixelColor(at);
      EXPECT_NEAR(guide.red(), 200, 8) << at.x() << "," << at.y();
      EXPECT_NEAR(guide.blue(), 200, 8) << at.x() << "," << at.y();
    }
    EXPECT_GT(qGray(printed.pixel(g.origins[0].x() + 6, 10)), 245);  // white paper beside the guide
  }

  // Landscape turns the tiles a quarter: the preview must show them turned
  // the way the engine prints them.
  clickCentre(dialog->findChild<QWidget*>(QStringLiteral("idPhotoLayoutLandscape")));
  ASSERT_TRUE(awaitCondition([&] { return dialog->geometry().photoRotated; }, "turned tiles", kStepMs));
  const IdPhotoLayoutGeometry turned = dialog->geometry();
  ASSERT_EQ(QSize(turned.paperWidthPx, turned.paperHeightPx), QSize(1795, 1205));
  ASSERT_EQ(turned.origins.size(), 4);
  ASSERT_TRUE(dialog->tileReady());
  testing_support::processPendingEvents();
  shootIdPhoto(top_, QStringLiteral("12_layout_turned"));
  const QImage preview = dialog->viewport()->grab().toImage();
  const double previewScale = dialog->viewport()->scale();
  const QPointF previewOffset = dialog->viewport()->offset();
  const QString previewedStem = QFileInfo(c->layoutExportableItems()[dialog->selectedIndex()].path).completeBaseName();
  const QString turnedFolder = work_.filePath(QStringLiteral("冲印横向"));
  QDir().mkpath(turnedFolder);
  const QString turnedSheet = QDir(turnedFolder).filePath(QStringLiteral("证件照拼版/") + previewedStem + "_拼版.jpg");
  e2e::answerNextFolderPicker(turnedFolder);
  ASSERT_TRUE(clickThroughFolderPicker(dialog->confirmButton(), [&] { return c->layoutExporting(); }));
  ASSERT_TRUE(timed(
      "two turned sheets", [] {},
      [&] { return !c->layoutExporting() && !dialog->exporting() && ViewUtilLoading::refCount() == 0; },
      kMattingEngineMs * 2));
  const QImage printedTurned(turnedSheet);
  ASSERT_FALSE(printedTurned.isNull()) << turnedSheet.toStdString();
  ASSERT_EQ(printedTurned.size(), QSize(1795, 1205));
  testing_support::saveImageShot(printedTurned, QStringLiteral("id_photo/13_printed_turned_") + previewedStem);
  // Each cell in 6 x 4 blocks, inside its guides: the mean colour of a block
  // on screen against the same block of the printed sheet, and against the
  // block a half turn away (what a tile turned the other way would show).
  const auto meanOf = [](const QImage& img, const QRectF& r) {
    const QRect px = r.toAlignedRect().intersected(img.rect());
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = px.top(); y <= px.bottom(); y += 2) {
      for (int x = px.left(); x <= px.right(); x += 2) {
        const QRgb v = img.pixel(x, y);
        sum[0] += qRed(v);
        sum[1] += qGreen(v);
        sum[2] += qBlue(v);
        ++n;
      }
    }
    return n ? std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n} : std::array<double, 3>{0, 0, 0};
  };
  const auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2])) / 3;
  };
  const double dpr = preview.devicePixelRatio();
  const auto onScreen = [&](const QRectF& sheetRect) {
    return QRectF((previewOffset + sheetRect.topLeft() * previewScale) * dpr, sheetRect.size() * previewScale * dpr);
  };
  const int cellW = turned.tileWidth(), cellH = turned.tileHeight();
  ASSERT_GT(cellW, cellH);  // a portrait tile lying on its side
  double same = 0, halfTurn = 0;
  int blocks = 0;
  for (const QPoint& o : turned.origins) {
    const QRectF inner = QRectF(o, QSizeF(cellW, cellH)).adjusted(cellW * 0.08, cellH * 0.08, -cellW * 0.08, -cellH * 0.08);
    const double bw = inner.width() / 6, bh = inner.height() / 4;
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 6; ++i) {
        const QRectF block(inner.left() + i * bw, inner.top() + j * bh, bw, bh);
        const QRectF opposite(inner.left() + (5 - i) * bw, inner.top() + (3 - j) * bh, bw, bh);
        const auto seen = meanOf(preview, onScreen(block).adjusted(2, 2, -2, -2));
        same += distance(seen, meanOf(printedTurned, block.adjusted(4, 4, -4, -4)));
        halfTurn += distance(seen, meanOf(printedTurned, opposite.adjusted(4, 4, -4, -4)));
        ++blocks;
      }
    }
  }
  same /= blocks;
  halfTurn /= blocks;
  std::printf("[ turn ] preview against the printed sheet: %.1f per channel; against it a half turn away: %.1f\n", same,
              halfTurn);
  EXPECT_LT(same, 16);
  EXPECT_GT(halfTurn, same * 2 + 8);  // the tile tells its turns apart

  clickCentre(dialog->findChild<QPushButton*>(QStringLiteral("idPhotoLayoutClose")));
  ASSERT_TRUE(awaitCondition([&] { return top_->findChild<IdPhotoLayoutExportDialog*>() == nullptr; }, "dialog closed",
                             kStepMs));
  std::printf("[ gap ] worst over the ID-photo walk: longest %lld ms, busiest %lld ms\n",
              static_cast<long long>(worst_.longestMs), static_cast<long long>(worst_.busiestMs));
  zv::testing_support::expectNoFreeze("matting day", "the ID-photo walk", worst_);
}

}  // namespace
}  // namespace zv
