// Print-shop photos on the real program: a real photo beside its CMYK
// copies made at test time (Adobe's inverted inks as Pillow writes them,
// ImageMagick's YCCK, and ImageMagick's through a print profile), brought
// in through each page's own menu and picker as a photographer does. Each
// copy must show as the photo itself shows (its pixels on screen compared
// with the sRGB photo's), and each tool's result must be made from it.
// Pictures of every step go to screenshots/e2e_cmyk.
#include "day_walk_support.h"
#include "page/app/custom_app_nav_pane.h"
#include "photo_tool_walk_steps.h"
#include "project_pane_steps.h"
#include "smart_pick_project_steps.h"
#include "window_input.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "controller/smart_pick/sp_project_detail_controller.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/portrait_matting/pane/pm_project_pane.h"
#include "page/portrait_matting/pm_background_grid.h"
#include "page/portrait_matting/pm_photo_thumb.h"
#include "page/portrait_matting/pm_project_detail_page.h"
#include "page/smart_pick/sp_photo_cell.h"
#include "page/smart_pick/sp_photo_grid.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_project_pane.h"
#include "service/model/model_init_manager.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "page/portrait_retouch/view/preview/pr_original_image.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "service/portrait_retouch/pr_preview_protocol.h"
#include "controller/tools/batch_compress_tool_controller.h"
#include "controller/tools/image_to_pdf_tool_controller.h"
#include "controller/tools/watermark_tool_controller.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/watermark/watermark_tool_dialog.h"
#include "page/tools/watermark/watermark_tool_preview.h"
#include "tool_dialog_steps.h"
#include "tool_output.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::toolOutput;

constexpr const char* kCmykSourcePhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
constexpr const char* kCmykPrintProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kCmykSrgbProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

void cmykShot(QWidget* w, const QString& name) { e2e::saveStepPicture(w, QStringLiteral("e2e_cmyk/") + name); }

// One photo of the shoot, and how far from the sRGB photo its pixels may
// lie once shown beyond what its own inks allow (ImageMagick's conversion
// of it back to sRGB, measured in SetUp): each copy is encoded once more,
// which an 80-pixel tile shows as a few levels. A print profile cannot hold
// every screen colour; inks taken plainly through one land over 20 off.
struct CmykCopy {
  QString name;
  double margin;
};

// The shoot's files, the sRGB photo first; the names sort in this order.
const QList<CmykCopy>& cmykShoot() {
  static const QList<CmykCopy> shoot{{QStringLiteral("01_srgb.jpg"), 0},
                                     {QStringLiteral("02_cmyk_inverted.jpg"), 4},
                                     {QStringLiteral("03_ycck.jpg"), 4},
                                     {QStringLiteral("04_cmyk_print_profile.jpg"), 2}};
  return shoot;
}

// The mean difference of all channels of [a] and [b], over their common size.
double cmykMeanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  const int w = std::min(x.width(), y.width()), h = std::min(x.height(), y.height());
  if (w <= 0 || h <= 0) return 255;
  double sum = 0;
  for (int row = 0; row < h; ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < w; ++col) {
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
  }
  return sum / (3.0 * w * h);
}

// The middle half of [image] each way: the photo itself, without the
// frame, bars or names around it.
QImage cmykMiddleOf(const QImage& image) {
  return image.copy(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
}

// Each copy's shown picture against the sRGB photo's, the first of
// [pictures]; [floor] holds how far each copy's own inks lie from it, which
// a picture of the whole photo ([wholePhoto]) must show too.
void cmykExpectShownAlike(const QList<QImage>& pictures, const QList<double>& floor, const char* where,
                          bool wholePhoto = true) {
  ASSERT_EQ(pictures.size(), cmykShoot().size()) << where;
  QList<QImage> shown;
  for (const QImage& p : pictures) shown << cmykMiddleOf(p);
  ASSERT_FALSE(shown.first().isNull()) << where;
  // A picture that differs from a flat grey shows the photo, not a placeholder.
  QImage flat(shown.first().size(), QImage::Format_RGB32);
  flat.fill(QColor(128, 128, 128));
  EXPECT_GT(cmykMeanDifference(shown.first(), flat), 20) << where << ": the sRGB photo does not show";
  for (qsizetype i = 1; i < shown.size(); ++i) {
    const double mean = cmykMeanDifference(shown[i], shown.first());
    std::printf("[cmyk] %s %s: %.2f levels from the sRGB photo (its inks %.2f)\n", where,
                qPrintable(cmykShoot()[i].name), mean, floor[i]);
    EXPECT_LE(mean, floor[i] + cmykShoot()[i].margin) << where << " " << cmykShoot()[i].name.toStdString();
    // A copy whose inks lie far from the photo shows them, not another photo.
    if (wholePhoto && floor[i] > 3) {
      EXPECT_GE(mean, floor[i] / 2) << where << " " << cmykShoot()[i].name.toStdString();
    }
  }
}

class CmykPhotosDay : public e2e::DayWalk {
 protected:
  CmykPhotosDay() : DayWalk(QStringLiteral("zv_cmyk_photos")) {}

  void SetUp() override {
    DayWalk::SetUp();
    for (const char* needed : {kCmykSourcePhoto, kCmykPrintProfile, kCmykSrgbProfile, "/usr/bin/convert"}) {
      if (!QFileInfo::exists(QString::fromLatin1(needed))) GTEST_SKIP() << needed << " is not installed";
    }
    shoot_ = work_.filePath(QStringLiteral("印刷"));
    ASSERT_TRUE(QDir().mkpath(shoot_));
    const QString source = QString::fromLatin1(kCmykSourcePhoto);
    ASSERT_TRUE(QFile::copy(source, at(0)));
    // Pillow writes plain CMYK with Adobe's marker and inverted inks.
    int code = -1;
    toolOutput(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys; from PIL import Image; Image.open(sys.argv[1]).convert('CMYK')"
                               ".save(sys.argv[2], quality=95)"),
                source, at(1)},
               &code);
    ASSERT_EQ(code, 0) << "Pillow made no CMYK JPEG";
    toolOutput(QStringLiteral("/usr/bin/convert"), {source, QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
                                                    QStringLiteral("-quality"), QStringLiteral("95"), at(2)},
               &code);
    ASSERT_EQ(code, 0);
    toolOutput(QStringLiteral("/usr/bin/convert"),
               {source, QStringLiteral("-profile"), QString::fromLatin1(kCmykSrgbProfile), QStringLiteral("-profile"),
                QString::fromLatin1(kCmykPrintProfile), QStringLiteral("-quality"), QStringLiteral("95"), at(3)},
               &code);
    ASSERT_EQ(code, 0);
    const QImage photo = cmykMiddleOf(QImage(at(0)));
    for (qsizetype i = 0; i < cmykShoot().size(); ++i) {
      if (i == 0) {
        floor_ << 0;
        continue;
      }
      // ImageMagick's own way back: through the profile where there is one.
      const QString back = work_.filePath(QStringLiteral("back_%1.png").arg(i));
      QStringList toSrgb{at(i)};
      toSrgb << (i == 3 ? QStringList{QStringLiteral("-profile"), QString::fromLatin1(kCmykSrgbProfile)}
                        : QStringList{QStringLiteral("-colorspace"), QStringLiteral("sRGB")});
      toolOutput(QStringLiteral("/usr/bin/convert"), toSrgb << back, &code);
      ASSERT_EQ(code, 0);
      floor_ << cmykMeanDifference(cmykMiddleOf(QImage(back)), photo);
      EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[colorspace]"), at(i)}),
                QStringLiteral("CMYK"))
          << cmykShoot()[i].name.toStdString();
    }
    shell_ = startAndLogIn();
    ASSERT_NE(shell_, nullptr);
    top_->resize(1500, 900);
  }

  QString at(qsizetype i) const { return QDir(shoot_).filePath(cmykShoot()[i].name); }

  // The rail's entry [label] clicked where it shows.
  void openRail(const QString& label) { e2e::pressRailEntry(shell_, label); }

  template <typename Pane>
  void createProject(const QString& tileName, const QString& fieldName, const QString& confirmButton = {}) {
    e2e::createProjectFromPane<Pane>(shell_, top_, tileName, fieldName, QStringLiteral("印刷样片"), confirmButton);
  }

  // The shoot's index of [path].
  static qsizetype shootIndexOf(const QString& path) {
    for (qsizetype i = 0; i < cmykShoot().size(); ++i) {
      if (QFileInfo(path).fileName() == cmykShoot()[i].name) return i;
    }
    return -1;
  }

  // A picture of [w] once its pictures have faded in and it shows more
  // than a flat colour.
  static QImage drawnPicture(QWidget* w) {
    QImage picture;
    QList<FadeInImageWidget*> fading = w->findChildren<FadeInImageWidget*>();
    if (auto* self = qobject_cast<FadeInImageWidget*>(w)) fading << self;
    // Cells that paint from the photo cache fade in as well.
    const QList<CachedPhotoSlot*> cached = w->findChildren<CachedPhotoSlot*>();
    EXPECT_TRUE(awaitCondition(
        [&] {
          for (FadeInImageWidget* f : fading) {
            if (f->loading() || f->opacity() < 1) return false;
          }
          for (CachedPhotoSlot* s : cached) {
            if (!s->ready() || s->opacity() < 1) return false;
          }
          picture = w->grab().toImage();
          QImage flat(picture.size(), picture.format());
          flat.fill(picture.pixel(picture.width() / 2, picture.height() / 2));
          return cmykMeanDifference(picture, flat) > 10;
        },
        "picture drawn", kStepMs));
    return picture;
  }

  // [anchor]'s menu opened by a click, and its "选择文件夹" clicked where it
  // shows, the picker answered with the shoot.
  void importShootThroughMenu(QWidget* anchor, const QString& shotName) {
    ASSERT_NE(anchor, nullptr);
    e2e::pressUncovered(anchor);
    QMenu* menu = nullptr;
    ASSERT_TRUE(awaitCondition(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); },
        "import menu", kStepMs));
    QAction* folder = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == QStringLiteral("选择文件夹")) folder = a;
    }
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->windowHandle(), kStepMs));
    cmykShot(top_, shotName);
    e2e::answerNextFolderPicker(shoot_);
    e2e::windowClick(menu, menu->actionGeometry(folder).center());
  }

  // The next file picker answered with the whole shoot, its names typed
  // into its name box as a user picks several.
  void answerWithTheShoot() {
    QStringList quoted;
    for (const CmykCopy& c : cmykShoot()) quoted << QLatin1Char('"') + c.name + QLatin1Char('"');
    const QString folder = shoot_;
    const qsizetype count = cmykShoot().size();
    e2e::answerNextPicker([folder, typed = quoted.join(QLatin1Char(' ')), count](QFileDialog* picker) {
      if (picker->directory().absolutePath() != QDir(folder).absolutePath()) {
        picker->setDirectory(folder);
        return false;
      }
      auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return false;
      if (name->text() != typed) name->setText(typed);
      if (picker->selectedFiles().size() != count) return false;
      cmykShot(picker, QStringLiteral("tools_00_picker"));
      static_cast<QDialog*>(picker)->accept();
      return true;
    });
  }

  // A tool dialog's shown "＋" square clicked and the picker answered with
  // the shoot, until [count] says it holds it.
  void addShootToTool(QWidget* dialog, const std::function<qsizetype()>& count) {
    QPushButton* add = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QStringLiteral("toolEmptyAdd"))) {
      if (b->isVisible()) add = b;
    }
    ASSERT_NE(add, nullptr);
    answerWithTheShoot();
    e2e::pressUncovered(add);
    ASSERT_TRUE(awaitCondition([&] { return count() == cmykShoot().size(); }, "photos in the tool", kStepMs));
  }

  // The cells of a tool's photo grid, in the order of its photos, once
  // each shows more than a flat colour.
  static QList<QImage> toolCellPictures(QWidget* dialog) {
    QList<QImage> pictures;
    for (QPushButton* remove : dialog->findChildren<QPushButton*>(QStringLiteral("toolCellRemove"))) {
      pictures << drawnPicture(remove->parentWidget());
    }
    return pictures;
  }

  // Each file of [folder] named as the shoot's (with [suffix] for its
  // extension), read at one size.
  QList<QImage> outputsIn(const QString& folder, const QString& suffix = QStringLiteral(".jpg")) {
    QList<QImage> outputs;
    for (const CmykCopy& c : cmykShoot()) {
      const QString file = QDir(folder).filePath(QFileInfo(c.name).completeBaseName() + suffix);
      EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
      EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[colorspace]"), file}),
                QStringLiteral("sRGB"))
          << file.toStdString();
      outputs << QImage(file).scaled(274, 171, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return outputs;
  }

  App* shell_ = nullptr;
  QString shoot_;
  QList<double> floor_;
};

TEST_F(CmykPhotosDay, RetouchShowsCmykPhotosInTheStripAndOnTheStage) {
  openRail(QStringLiteral("人像初修"));
  createProject<PrProjectPane>(QStringLiteral("prEmptyCreateTile"), QStringLiteral("prProjectNameField"));
  auto* page = awaitChild<PrProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  QWidget* placeholder = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (placeholder = page->findChild<QWidget*>(QStringLiteral("prUploadPlaceholder"))) && placeholder->isVisible(); },
      "upload placeholder", kStepMs));
  importShootThroughMenu(placeholder, QStringLiteral("retouch_01_menu"));
  const qsizetype count = cmykShoot().size();
  ASSERT_TRUE(awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == count; },
                             "photos in the strip", e2e::kFirstStartMs));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0 && page->session()->xmpLoaded(); },
                             "import settled", kStepMs));
  cmykShot(top_, QStringLiteral("retouch_02_imported"));

  // The strip's tiles in the shoot's order, each once its picture is in.
  QList<PrPhotoItem*> tiles(count, nullptr);
  for (PrPhotoItem* tile : page->photoList()->tiles()) {
    for (qsizetype i = 0; i < count; ++i) {
      if (QFileInfo(tile->inputs().photo.path).fileName() == cmykShoot()[i].name) tiles[i] = tile;
    }
  }
  for (PrPhotoItem* tile : tiles) ASSERT_NE(tile, nullptr);
  QList<QImage> thumbs;
  for (PrPhotoItem* tile : tiles) thumbs << drawnPicture(tile->thumbnail());
  cmykExpectShownAlike(thumbs, floor_, "retouch strip");

  // Each photo on the stage, opened by a click on its tile.
  PrPreviewProtocol& preview = page->preview()->protocol();
  QList<QImage> stages;
  for (qsizetype i = 0; i < count; ++i) {
    e2e::pressUncovered(tiles[i]);
    ASSERT_TRUE(awaitCondition(
        [&] {
          PrOriginalImage& original = page->preview()->original();
          return preview.imagePath() == tiles[i]->inputs().photo.path && !preview.loading() &&
                 !preview.previewInFlight() && !original.loading() && !original.image().isNull();
        },
        "photo on the stage", kStepMs));
    testing_support::processPendingEvents();
    stages << testing_support::saveScreenshot(page->preview(), QStringLiteral("e2e_cmyk/retouch_03_stage_") +
                                                                   QString::number(i + 1));
  }
  cmykExpectShownAlike(stages, floor_, "retouch stage");
  cmykShot(top_, QStringLiteral("retouch_04_last"));
}

TEST_F(CmykPhotosDay, MattingShowsAndCutsOutCmykPhotos) {
  openRail(QStringLiteral("人像抠图"));
  createProject<PmProjectPane>(QStringLiteral("pmEmptyCreateTile"), QStringLiteral("pmProjectName"));
  auto* page = awaitChild<PmProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  PmProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs));
  e2e::downloadModelsFromPrompt(page, [&] { return c->modelsReady(); });
  QWidget* area = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (area = page->findChild<QWidget*>(QStringLiteral("pmEmptyAddArea"))) && area->isVisible(); },
      "add area", kStepMs));
  importShootThroughMenu(area, QStringLiteral("matting_01_menu"));
  const qsizetype count = cmykShoot().size();
  ASSERT_TRUE(awaitCondition([&] { return c->images().size() == count && c->currentPreview() && !c->previewLoading(); },
                             "photos and the first cut-out", e2e::kFirstStartMs));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay gone", kStepMs));
  cmykShot(top_, QStringLiteral("matting_02_imported"));

  // The strip's thumbnails, named after their photos.
  QList<PmPhotoThumb*> thumbs(count, nullptr);
  for (const PmImage& image : c->images()) {
    const qsizetype at = shootIndexOf(image.path);
    ASSERT_GE(at, 0) << image.path.toStdString();
    thumbs[at] = page->findChild<PmPhotoThumb*>(QStringLiteral("pmThumb_%1").arg(image.id));
    ASSERT_NE(thumbs[at], nullptr) << image.path.toStdString();
  }
  QList<QImage> pictures;
  for (PmPhotoThumb* thumb : thumbs) pictures << drawnPicture(thumb);
  cmykExpectShownAlike(pictures, floor_, "matting strip");

  // Each cut-out laid on white by the engine (each photo keeps a background
  // of its own), its photo chosen in the strip.
  PmBackgroundGrid* grid = page->backgroundGrid();
  QList<QImage> composites;
  for (qsizetype i = 0; i < count; ++i) {
    e2e::pressUncovered(thumbs[i]);
    ASSERT_TRUE(awaitCondition(
        [&] { return shootIndexOf(c->images()[c->selectedIndex()].path) == i && c->currentPreview() && !c->previewLoading(); },
        "its cut-out", e2e::kFirstStartMs));
    if (c->current()->backgroundIndex != 3) {
      const qint64 before = c->compositeImage().cacheKey();
      QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(3).center());
      ASSERT_TRUE(awaitCondition([&] { return !c->compositeImage().isNull() && c->compositeImage().cacheKey() != before; },
                                 "white behind", e2e::kFirstStartMs));
    }
    ASSERT_TRUE(awaitCondition(
        [&] { return !c->compositeImage().isNull() && c->current()->backgroundIndex == 3 && !c->previewLoading(); },
        "on white", e2e::kFirstStartMs));
    testing_support::processPendingEvents();
    cmykShot(top_, QStringLiteral("matting_03_on_white_") + QString::number(i + 1));
    composites << c->compositeImage();
  }
  // Much of a cut-out is the white behind it.
  cmykExpectShownAlike(composites, floor_, "matting cut-out", false);
}

TEST_F(CmykPhotosDay, SmartPickShowsAndPicksCmykPhotos) {
  SmartPickProjectDetailPage* page = e2e::newSmartPickProject(shell_, top_, QStringLiteral("印刷样片"));
  ASSERT_NE(page, nullptr);
  SpProjectDetailController* c = page->controller();
  importShootThroughMenu(page->grid()->importButton(), QStringLiteral("smart_pick_01_menu"));
  const qsizetype count = cmykShoot().size();
  ASSERT_TRUE(awaitCondition(
      [&] {
        return c->images().size() == count &&
               std::all_of(c->images().begin(), c->images().end(),
                           [](const SpImage& image) { return shootIndexOf(image.path) >= 0; });
      },
      "photos in the grid", e2e::kFirstStartMs));
  QList<QImage> cells(count);
  const QList<SpImage> images = c->images();  // the list changes while cells are awaited
  for (const SpImage& image : images) {
    const qsizetype at = shootIndexOf(image.path);
    ASSERT_GE(at, 0) << image.path.toStdString();
    SpPhotoCell* cell = nullptr;
    ASSERT_TRUE(awaitCondition([&] { return (cell = page->grid()->cellFor(image.id)) && cell->isVisible(); }, "cell",
                               kStepMs));
    cells[at] = drawnPicture(cell);
  }
  cmykShot(top_, QStringLiteral("smart_pick_02_imported"));
  cmykExpectShownAlike(cells, floor_, "smart pick grid");

  // The pick runs over every photo once the start-up models are in.
  ASSERT_TRUE(awaitCondition([] { return ModelInitManager::instance().modelsReady(); }, "models", e2e::kFirstStartMs));
  e2e::pressUncovered(page->titleBar()->sessionButton());
  // The session counts as completed once every photo is analysed; the
  // duplicates are marked after that, when the run ends.
  ASSERT_TRUE(awaitCondition(
      [&] { return !c->isPickLoopRunning() && c->project().pickSessionState == SpPickSessionState::completed; },
      "pick completed", e2e::kFirstStartMs));
  testing_support::processPendingEvents();
  cmykShot(top_, QStringLiteral("smart_pick_03_picked"));
  EXPECT_EQ(c->pickDoneCount(), count);
  // One photo in four encodings: the copies are its duplicates.
  EXPECT_EQ(c->filterPhotoCount(SpPhotoFilterKind::duplicate), count - 1);
}

TEST_F(CmykPhotosDay, WatermarkCompressAndPdfToolsTakeCmykPhotos) {
  ToolsPane* pane = e2e::openToolsPane(shell_, top_);
  ASSERT_NE(pane, nullptr);

  // Watermark: the list, each photo in the preview, then the export.
  auto* wm = e2e::openToolDialog<WatermarkToolDialog>(pane, QStringLiteral("watermark"));
  ASSERT_NE(wm, nullptr);
  WatermarkToolController* c = wm->controller();
  addShootToTool(wm, [&] { return c->photos.size(); });
  cmykShot(top_, QStringLiteral("tools_01_watermark_list"));
  cmykExpectShownAlike(toolCellPictures(wm), floor_, "watermark list");
  e2e::commitTypedText(wm->textBox(), QStringLiteral("样片"));
  QList<QImage> previews;
  const QList<QPushButton*> removes = wm->findChildren<QPushButton*>(QStringLiteral("toolCellRemove"));
  ASSERT_EQ(removes.size(), cmykShoot().size());
  for (qsizetype i = 0; i < removes.size(); ++i) {
    QWidget* cell = removes[i]->parentWidget();
    // Left of the middle: the hover buttons sit at the bottom right.
    e2e::pressUncovered(cell, QPoint(cell->width() / 4, cell->height() / 2));
    ASSERT_TRUE(awaitCondition([&] { return c->currentPath() == at(i) && wm->preview()->photoReady(); },
                               "photo in the preview", kStepMs));
    QTest::qWait(300);  // the tiled pattern is drawn on a worker
    previews << testing_support::saveScreenshot(wm->preview(), QStringLiteral("e2e_cmyk/tools_02_watermark_preview_") +
                                                                   QString::number(i + 1));
  }
  cmykExpectShownAlike(previews, floor_, "watermark preview");
  const QString stamped = work_.filePath(QStringLiteral("stamped"));
  ASSERT_TRUE(QDir().mkpath(stamped));
  e2e::answerNextFolderPicker(stamped);
  e2e::pressUncovered(wm->findChild<QPushButton*>(QStringLiteral("wmFolder")));
  ASSERT_TRUE(awaitCondition([&] { return c->outputDir == stamped; }, "export folder", kStepMs));
  e2e::pressUncovered(wm->findChild<QPushButton*>(QStringLiteral("wmExport")));
  ASSERT_TRUE(awaitCondition([&] { return !c->exporting && c->exportProgressText == QStringLiteral("完成"); },
                             "watermark export", e2e::kFirstStartMs));
  cmykShot(top_, QStringLiteral("tools_03_watermark_done"));
  cmykExpectShownAlike(outputsIn(stamped), floor_, "watermark export");
  e2e::closeToolDialogWithEsc(wm);
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  // Batch compress: the grid, then the files it writes.
  auto* compress = e2e::openToolDialog<BatchCompressDialog>(pane, QStringLiteral("batch_compress"));
  ASSERT_NE(compress, nullptr);
  BatchCompressToolController* bc = compress->controller();
  addShootToTool(compress, [&] { return bc->photos.size(); });
  cmykShot(top_, QStringLiteral("tools_04_compress_list"));
  cmykExpectShownAlike(toolCellPictures(compress), floor_, "compress grid");
  auto* longEdge = compress->findChild<QLineEdit*>(QStringLiteral("compressLongEdge"));
  ASSERT_NE(longEdge, nullptr);
  e2e::pressUncovered(longEdge);
  QTest::keyClicks(longEdge, QStringLiteral("400"));
  const QString small = work_.filePath(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(small));
  e2e::answerNextFolderPicker(small);
  e2e::pressUncovered(compress->findChild<QPushButton*>(QStringLiteral("compressFolder")));
  ASSERT_TRUE(awaitCondition([&] { return bc->outputDir == small; }, "compress folder", kStepMs));
  e2e::pressUncovered(compress->startButton());
  ASSERT_TRUE(awaitCondition([&] { return !bc->running && bc->successCount + bc->failCount == cmykShoot().size(); },
                             "compressed", e2e::kFirstStartMs));
  cmykShot(top_, QStringLiteral("tools_05_compress_done"));
  EXPECT_EQ(bc->successCount, cmykShoot().size());
  cmykExpectShownAlike(outputsIn(small), floor_, "compressed files");
  e2e::closeToolDialogWithEsc(compress);
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  // One PDF of the shoot, its pages drawn by poppler.
  auto* pdf = e2e::openToolDialog<ImageToPdfDialog>(pane, QStringLiteral("image_to_pdf"));
  ASSERT_NE(pdf, nullptr);
  ImageToPdfToolController* p = pdf->controller();
  addShootToTool(pdf, [&] { return p->photos.size(); });
  cmykShot(top_, QStringLiteral("tools_06_pdf_list"));
  cmykExpectShownAlike(toolCellPictures(pdf), floor_, "PDF list");
  const QString pdfFolder = work_.filePath(QStringLiteral("pdf"));
  ASSERT_TRUE(QDir().mkpath(pdfFolder));
  e2e::answerNextSavePicker(pdfFolder, QStringLiteral("印刷.pdf"));
  e2e::pressUncovered(pdf->exportButton());
  const QString made = QDir(pdfFolder).filePath(QStringLiteral("印刷.pdf"));
  ASSERT_TRUE(awaitCondition([&] { return !p->exporting && QFileInfo::exists(made); }, "PDF written",
                             e2e::kFirstStartMs));
  cmykShot(top_, QStringLiteral("tools_07_pdf_done"));
  int code = -1;
  toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), made,
                                          QDir(pdfFolder).filePath(QStringLiteral("page"))},
             &code);
  ASSERT_EQ(code, 0);
  QList<QImage> pages;
  for (qsizetype i = 0; i < cmykShoot().size(); ++i) {
    const QImage page(QDir(pdfFolder).filePath(QStringLiteral("page-%1.png").arg(i + 1)));
    ASSERT_FALSE(page.isNull()) << "page " << i + 1;
    pages << page;
  }
  cmykExpectShownAlike(pages, floor_, "PDF pages");
  e2e::closeToolDialogWithEsc(pdf);
}

}  // namespace
}  // namespace zv
