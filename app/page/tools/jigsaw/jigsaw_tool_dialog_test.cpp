/*
 * Drives a real, shown jigsaw dialog with simulated mouse, key, wheel and drop input, then checks
 * the controller's state, the preview's pixels and the exported file against each other. The
 * fixture writes photos to a temporary folder and fills the dialog's services with lambdas that
 * answer at once, so a test that needs other answers changes them before open(). From there a test
 * adds photos through the controller, waits with settle(), reads scene() to learn where the places
 * lie, and drags or clicks at points worked out from it. A scene describes one moment, so it is
 * read again after the layout may have changed. The last tests call the dropped-path function
 * directly, without a dialog.
 */
#include "page/tools/jigsaw/jigsaw_tool_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <stdexcept>

#include "controller/tools/tool_run_hooks.h"
#include "desktop_drop.h"
#include "file_permissions_enforced.h"
#include "info_bar_texts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/tools/jigsaw/jigsaw_photo_list.h"
#include "page/tools/jigsaw/jigsaw_preview.h"
#include "page/tools/jigsaw/jigsaw_size_dialog.h"
#include "page/tools/jigsaw/jigsaw_template_panels.h"
#include "widget_probe.h"

namespace zv::jigsaw {
namespace {

using testing_support::awaitCondition;

// Hue runs across, brightness down, so a colour tells where in the photo it
// was taken and a wrong pan, flip or scale shows.
QImage jigsawTestPhoto(int width, int height, int hue) {
  // RGB32 keeps one 32-bit value per pixel, which is what lets a scan line be written as QRgb
  // below.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Integer arithmetic spreads 120 degrees of hue over the width and value 90 to just under 240
    // over the height. In a photo 600 wide, x = 300 adds 300 * 120 / 600 = 60 degrees. The modulo
    // keeps a start hue such as 270 within the range fromHsv accepts once the offset is added.
    for (int x = 0; x < width; ++x)
      row[x] = QColor::fromHsv((hue + x * 120 / width) % 360, 200, 90 + y * 150 / height).rgb();
  }
  return image;
}

// The slots are placed so that each test point has one clear owner. Slot 1 covers x 50 to 450, the
// circle's box x 500 to 900, slot 3 x 900 to 980, and the red bar ends at y = 30. The strip
// between x = 450 and 500 belongs to no slot and shows the background.
const QString kTestSvg = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 500\">"
    "<rect x=\"0\" y=\"0\" width=\"1000\" height=\"30\" fill=\"#ff0000\"/>"
    "<rect id=\"slot-1\" x=\"50\" y=\"60\" width=\"400\" height=\"400\" fill=\"#cccccc\"/>"
    "<circle id=\"slot-2\" cx=\"700\" cy=\"260\" r=\"200\" fill=\"#cccccc\"/>"
    "<rect id=\"slot-3\" x=\"900\" y=\"400\" width=\"80\" height=\"80\" fill=\"#777777\"/></svg>");

// Holds what the dialog is given and what it reports back: pickedFiles and savePath are the
// answers to its pickers, suggestedNames and revealed record its calls. The lambdas read these
// members when they are called, so a test can set them after open().
class JigsawDialogTest : public ::testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so the tests can rely on the photos
  // and the unreadable file being on disk.
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The shapes differ on purpose: 3:2, 2:3, square and 2:1. In a square cell the first overhangs
    // sideways, the second up and down, and the third not at all. The start hues 0, 90, 180 and
    // 270 keep the photos apart by colour.
    const QList<QSize> sizes{{600, 400}, {400, 600}, {500, 500}, {800, 400}};
    for (int i = 0; i < sizes.size(); ++i) {
      const QString p = tmp.filePath(QStringLiteral("照片%1.png").arg(i));
      ASSERT_TRUE(jigsawTestPhoto(sizes[i].width(), sizes[i].height(), i * 90).save(p));
      photos << p;
    }
    broken = tmp.filePath(QStringLiteral("坏图.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes start like a JPEG and go on as text. A check of the signature alone would accept
    // the file, while reading its size fails.
    f.write("\xFF\xD8\xFF not a photo");
    f.close();
    services.deps.readImageSize = [](const QString& path) {
      // size() asks for the picture's dimensions without decoding the pixels. A file with a whole
      // header but missing picture data therefore passes here and fails later, when it is drawn;
      // the long strip test depends on that difference.
      const QSize s = QImageReader(path).size();
      if (!s.isValid()) return QtFuture::makeExceptionalFuture<PhotoSize>(std::make_exception_ptr(std::runtime_error("bad")));
      return QtFuture::makeReadyFuture(PhotoSize{s.width(), s.height()});
    };
    services.deps.listSvgTemplates = [] {
      QMap<int, QList<SvgTemplate>> m;
      // The map key equals the template's photo count, 3. The id 7 comes back as "svg_7" on the
      // template's button, which is how chooseTheSvgTemplate() finds it.
      m[3] = {SvgTemplate{7, QStringLiteral("三格"), QStringLiteral("https://templates.example/7.svg"), 3, 1}};
      return QtFuture::makeReadyFuture(m);
    };
    services.deps.fetchSvg = [](const QString&) { return QtFuture::makeReadyFuture(kTestSvg); };
    services.deps.track = [](const QString&, std::optional<int>, std::optional<qint64>, std::optional<QString>) {};
    services.deps.psdTemplateFolder = tmp.filePath(QStringLiteral("psd"));
    services.pickImages = [this](QWidget*) { return pickedFiles; };
    // value(0) gives an empty string while pickedFiles is empty, where indexing would fail, so the
    // default state acts as a cancelled picker.
    services.pickImage = [this](QWidget*) { return pickedFiles.value(0); };
    services.pickSave = [this](QWidget*, const QString& suggested) {
      suggestedNames << suggested;
      return savePath;
    };
    services.revealFile = [this](const QString& path) { revealed << path; };
  }

  // Builds the dialog from the services as they stand now. It returns null when the window is not
  // exposed in time, so each test asserts on the result before it touches the dialog.
  JigsawToolDialog* open() {
    dialog = std::make_unique<JigsawToolDialog>(QSize(1500, 1000), services);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) return nullptr;
    return dialog.get();
  }

  // Waits up to ten seconds for the preview to report its pictures settled. Grabbing pixels sooner
  // could catch a preview that is still loading.
  bool settle() {
    JigsawPreview* p = dialog->preview();
    return awaitCondition([p] { return p->settled(); }, "preview pictures", 10000);
  }

  // Drags on the preview through [points] with the left button.
  void dragThrough(const QList<QPointF>& points) {
    QWidget* w = dialog->preview();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, points.first().toPoint());
    // Events are processed after each move so that the preview handles the intermediate points one
    // by one. The route matters: a press that stays in its cell pans the photo, one that leaves
    // the cell carries it away. The list must not be empty, as its first and last points are the
    // press and the release.
    for (qsizetype i = 1; i < points.size(); ++i) {
      QTest::mouseMove(w, points[i].toPoint());
      QCoreApplication::processEvents();
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, points.last().toPoint());
  }

  // Turns a point measured from the canvas corner, in preview pixels, into widget coordinates. A
  // point in the template's own units has to be multiplied by the scene's scale first.
  QPointF onCanvas(const JigsawPreview::Scene& s, QPointF local) { return s.canvas.topLeft() + local; }

  // Samples the preview as seen against the exported file at the same
  // places of the canvas; returns how many differ by more than [tolerance].
  int previewMismatches(const QImage& exported, const QList<QPointF>& canvasPoints, int tolerance) {
    const JigsawPreview::Scene s = dialog->preview()->scene();
    const QImage seen = dialog->preview()->grab().toImage();
    // One factor serves both axes, as the export has the canvas's proportions. With a canvas 600
    // wide and an export 1200 wide, k is 2 and the canvas point (4, 4) is compared with the
    // export's pixel (8, 8).
    const double k = exported.width() / s.canvas.width();
    int bad = 0;
    for (const QPointF& at : canvasPoints) {
      // The grab is in device pixels while the scene is in logical ones, hence the multiplication
      // by the device pixel ratio.
      const QColor a = seen.pixelColor((s.canvas.topLeft() + at).toPoint() * seen.devicePixelRatio());
      const QColor b = exported.pixelColor((at * k).toPoint());
      const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
      // The largest difference of the three channels decides, so a shift in one channel is not
      // averaged away. Some tolerance is needed because preview and export scale the photo to
      // different sizes. Each miss is reported with both colours, and the count lets the caller
      // check for 0.
      if (d > tolerance) {
        ++bad;
        ADD_FAILURE() << "at " << at.x() << "," << at.y() << " preview " << a.name().toStdString() << " export "
                      << b.name().toStdString();
      }
    }
    return bad;
  }

  // Template mode, then a click on the listed SVG template's button.
  bool chooseTheSvgTemplate() {
    QTest::mouseClick(dialog->kindSegments()[1], Qt::LeftButton);
    JigsawTemplateButton* svg = nullptr;
    // The buttons are searched again on each poll because the list may still be filling. A timeout
    // returns false and skips the click, so svg is never used while null.
    const bool listed = awaitCondition(
        [&] {
          for (JigsawTemplateButton* b : dialog->templateSelector()->buttons())
            if (b->jigsawTemplate().id == QStringLiteral("svg_7")) svg = b;
          return svg != nullptr;
        },
        "the SVG template's button");
    if (listed) QTest::mouseClick(svg, Qt::LeftButton);
    return listed;
  }

  // savePath has to be set before runExport(), since the save picker answers with it. The image is
  // read back from disk, so it is the written file that gets compared.
  QImage exportNow(const QString& name) {
    savePath = tmp.filePath(name);
    dialog->runExport();
    JigsawToolController* c = dialog->controller();
    // A status of 0 alone also describes an export that failed or has not begun, so hasExported is
    // needed to tell success. A failed export runs into the timeout and yields a null image, which
    // the callers assert on.
    if (!awaitCondition([c] { return c->exportStatus == 0 && c->hasExported; }, "export", 30000)) return {};
    return QImage(savePath);
  }

  QTemporaryDir tmp;
  QStringList photos;
  QString broken;
  QStringList pickedFiles;
  QString savePath;
  QStringList suggestedNames, revealed;
  JigsawDialogServices services;
  // Declared last and therefore destroyed first: the dialog goes while the services, the strings
  // their lambdas reach through this, and the temporary folder still exist.
  std::unique_ptr<JigsawToolDialog> dialog;
};

TEST_F(JigsawDialogTest, AGridOfFourIsPannedSwappedAndExportedAsThePreviewShowsIt) {
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  EXPECT_EQ(dialog->sizeText()->isVisible(), false);
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/empty"));
  // A cancelled picker adds nothing.
  QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("jigsawLeftArea")), Qt::LeftButton);
  // The click reached the picker, which answered with the empty pickedFiles.
  EXPECT_TRUE(c->photos.isEmpty());

  c->addPhotos(photos);
  QTest::mouseClick(dialog->kindSegments()[1], Qt::LeftButton);
  JigsawTemplateButton* four = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (JigsawTemplateButton* b : dialog->templateSelector()->buttons())
          if (b->jigsawTemplate().id == QStringLiteral("grid_4_1")) four = b;
        return four && four->isVisible();
      },
      "the four-photo grid button"));
  QTest::mouseClick(four, Qt::LeftButton);
  ASSERT_EQ(c->selectedTemplate->id, QStringLiteral("grid_4_1"));
  // The photo sizes arrive one by one as optionals, so the count of four is not enough and the
  // last entry is checked for a value too. The fit must be over as well, because it changes the
  // scale that the places are measured in.
  ASSERT_TRUE(awaitCondition([c] { return !c->needsAutoScale && c->photoSizes.size() == 4 && c->photoSizes[3]; }, "fit"));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(four->selected());
  EXPECT_EQ(dialog->sizeText()->text(), QStringLiteral("1200*1200"));

  JigsawPreview::Scene s = dialog->preview()->scene();
  ASSERT_EQ(s.places.size(), 4);
  // Pan photo 0 (3:2 in a square cell) to the left, past its overhang.
  const QRectF cell0 = s.places[0].rect;
  const QPointF from = onCanvas(s, cell0.center());
  // Covering a square cell of side w, a 3:2 photo is 1.5 w wide and overhangs by 0.25 w on each
  // side. The drag goes 0.45 w to the left, past that limit, yet ends 0.05 w inside the cell.
  // Going further would leave the cell and start a swap instead of a pan.
  dragThrough({from, from + QPointF(-10, 0), from + QPointF(-40, 0), from + QPointF(-cell0.width() * 0.45, 0)});
  const QPointF max = jigsawMaxOffset(c->photoSizes[0], cell0.size());
  EXPECT_GT(max.x(), 0);
  EXPECT_DOUBLE_EQ(c->imageCellOffsets[0].x(), -max.x()) << "the pan stops where the photo's edge meets the cell";
  // The photo's height just fills the cell, so there is no room to pan up or down.
  EXPECT_EQ(c->imageCellOffsets[0].y(), 0);
  EXPECT_EQ(c->currentIndex, 0);
  EXPECT_TRUE(dialog->preview()->actionsColumn()->isVisible());

  // Drag photo 1 out of its cell onto cell 3: the two swap, offsets go back to 0.
  const QString one = c->photos[1], three = c->photos[3];
  const QPointF a = onCanvas(s, s.places[1].rect.center()), b = onCanvas(s, s.places[3].rect.center());
  // The third point lies a whole cell height below the centre and so outside cell 1, which turns
  // the pan into carrying the photo. The middle of the route and the target follow.
  dragThrough({a, a + QPointF(0, 10), a + QPointF(0, s.places[1].rect.height()), (a + b) / 2, b});
  EXPECT_EQ(c->photos[1], three);
  EXPECT_EQ(c->photos[3], one);
  EXPECT_EQ(c->currentIndex, 3) << "the selection stays on the dragged photo";
  EXPECT_FALSE(c->dragSourceIndex.has_value());
  // Released over no cell: nothing changes.
  const QStringList before = c->photos;
  // QPointF(2, 2) is in widget coordinates, in the preview's corner and clear of the cells.
  dragThrough({b, b + QPointF(0, 10), QPointF(2, 2)});
  EXPECT_EQ(c->photos, before);

  // The hue runs across the photo, so a flip made in the preview but not in the export, or the
  // other way round, shows up as wrong colours at the side samples below.
  c->flipPhotoHorizontal(2);
  ASSERT_TRUE(settle());
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/grid_dialog"));
  testing_support::saveScreenshot(dialog->preview(), QStringLiteral("jigsaw/grid_preview"));
  const QImage exported = exportNow(QStringLiteral("grid.png"));
  ASSERT_FALSE(exported.isNull());
  EXPECT_EQ(exported.size(), QSize(1200, 1200));
  // value(0) turns a save picker that was never asked into a failed check instead of an access
  // past the end.
  EXPECT_TRUE(suggestedNames.value(0).startsWith(QStringLiteral("jigsaw_")));
  EXPECT_EQ(revealed, QStringList{savePath});
  EXPECT_TRUE(testing_support::shownInfoBarTexts(dialog.get(), InfoBarSeverity::success).contains(QStringLiteral("导出成功")));
  EXPECT_FALSE(dialog->closeQuestion().has_value()) << "after a saved export closing asks nothing";

  s = dialog->preview()->scene();
  // The first point lies near the canvas corner. Nine more per cell give 1 + 4 * 9 = 37 samples,
  // taken between 20 and 80 percent of each cell so that smoothed edges do not count as
  // differences.
  QList<QPointF> points{{4, 4}};
  for (const auto& slot : s.places)
    for (double fx : {0.2, 0.5, 0.8})
      for (double fy : {0.25, 0.5, 0.75}) points << slot.rect.topLeft() + QPointF(slot.rect.width() * fx, slot.rect.height() * fy);
  EXPECT_EQ(previewMismatches(exported, points, 14), 0);
}

TEST_F(JigsawDialogTest, AnSvgTemplateHidesThePlaceholdersOfFilledSlotsAndClipsToTheirShapes) {
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  // Three photos for three slots, so no placeholder should be left showing when preview and export
  // are compared.
  c->addPhotos(photos.mid(0, 3));
  ASSERT_TRUE(chooseTheSvgTemplate());
  // The parsed slots arrive after the template has been selected, and the canvas size and the
  // places depend on them, so the test waits here before asking for a scene.
  ASSERT_TRUE(awaitCondition([c] { return c->selectedTemplate->svg() && !c->selectedTemplate->svg()->photoSlots.isEmpty(); },
                             "slots parsed"));
  ASSERT_TRUE(awaitCondition([c] { return !c->needsAutoScale; }, "fit"));
  ASSERT_TRUE(settle());
  EXPECT_FALSE(dialog->layoutSliders()->isVisible()) << "an SVG template has no border, spacing or shadow";
  EXPECT_TRUE(dialog->swatches()[0]->isVisible());
  EXPECT_EQ(dialog->sizeText()->text(), QStringLiteral("1000*500"));
  JigsawPreview::Scene s = dialog->preview()->scene();
  ASSERT_EQ(s.places.size(), 3);

  // A press inside the circle's box but outside the circle takes nothing.
  const QRectF circle = s.places[1].rect;
  // The selection is cleared first, so that the click in the corner has to leave it at -1 and the
  // click on the centre has to set it to 1. The circle's edge is about 83 template units from the
  // corner of its box along the diagonal, so a few pixels in is still outside.
  c->changeIndex(-1);
  QTest::mouseClick(dialog->preview(), Qt::LeftButton, Qt::NoModifier, onCanvas(s, circle.topLeft() + QPointF(3, 3)).toPoint());
  EXPECT_EQ(c->currentIndex, -1);
  QTest::mouseClick(dialog->preview(), Qt::LeftButton, Qt::NoModifier, onCanvas(s, circle.center()).toPoint());
  EXPECT_EQ(c->currentIndex, 1);

  testing_support::saveScreenshot(dialog->preview(), QStringLiteral("jigsaw/svg_preview"));
  const QImage exported = exportNow(QStringLiteral("svg.png"));
  ASSERT_FALSE(exported.isNull());
  EXPECT_EQ(exported.size(), QSize(1000, 500));
  s = dialog->preview()->scene();
  const double z = s.scale;
  // In template units the points are the red bar, the gap between slot 1 and the circle, the
  // circle's centre, a point near its edge, the centres of slots 3 and 1, and slot 1's lower left.
  // (560, 140) is about 184 from the centre (700, 260), just within the radius of 200.
  QList<QPointF> points{QPointF(500, 15) * z, QPointF(480, 260) * z, QPointF(700, 260) * z, QPointF(560, 140) * z,
                        QPointF(940, 440) * z, QPointF(250, 260) * z, QPointF(120, 400) * z};
  EXPECT_EQ(previewMismatches(exported, points, 14), 0);
  // The artwork's bar is red; the corner of the circle's box shows the background.
  const QImage seen = dialog->preview()->grab().toImage();
  EXPECT_EQ(seen.pixelColor(onCanvas(s, QPointF(500, 15) * z).toPoint()).red(), 255);

  // With two photos the third slot's placeholder shows again, fully opaque.
  c->removePhoto(2);
  ASSERT_TRUE(settle());
  // The preview is grabbed and its scene read anew on each poll, as the change may be drawn later
  // and may move the canvas. The exact match with the placeholder's own grey proves that nothing
  // is blended over it.
  ASSERT_TRUE(awaitCondition(
      [&] {
        const QImage now = dialog->preview()->grab().toImage();
        return now.pixelColor(onCanvas(dialog->preview()->scene(), QPointF(940, 440) * dialog->preview()->scene().scale).toPoint()) ==
               QColor(0x77, 0x77, 0x77);
      },
      "the empty slot's placeholder", 5000));
}

TEST_F(JigsawDialogTest, AFailedSvgDownloadIsShownInThePreviewAndARetryLoadsTheTemplate) {
  bool down = true;  // the template's address fails, for thumbnails too
  // Replaced before open(), because the dialog receives the services there. The lambda looks at
  // the flag on each call, so clearing it later lets the same template load on the next attempt.
  services.deps.fetchSvg = [&down](const QString& url) {
    if (down)
      return QtFuture::makeExceptionalFuture<QString>(
          std::make_exception_ptr(std::runtime_error("SVG 模板下载失败 (HTTP 502): " + url.toStdString())));
    return QtFuture::makeReadyFuture(kTestSvg);
  };
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  c->addPhotos(photos.mid(0, 3));
  ASSERT_TRUE(chooseTheSvgTemplate());
  QPushButton* retry = dialog->preview()->retryButton();
  ASSERT_TRUE(awaitCondition([retry] { return retry->isVisible(); }, "the retry button"));
  // The message is the preview's own prefix followed by the text of the exception, so the status
  // code and the address reach the user unchanged.
  EXPECT_EQ(dialog->preview()->scene().message,
            QStringLiteral("SVG 模板加载失败：SVG 模板下载失败 (HTTP 502): https://templates.example/7.svg"));
  testing_support::saveScreenshot(dialog->preview(), QStringLiteral("jigsaw/svg_download_failed"));

  down = false;
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([c] { return c->selectedTemplate->svg() && !c->selectedTemplate->svg()->photoSlots.isEmpty(); },
                             "slots parsed after the retry"));
  ASSERT_TRUE(awaitCondition([retry] { return !retry->isVisible(); }, "the retry button gone"));
  EXPECT_TRUE(dialog->preview()->scene().message.isEmpty());
  EXPECT_EQ(dialog->preview()->scene().places.size(), 3);
  EXPECT_EQ(dialog->sizeText()->text(), QStringLiteral("1000*500"));
}

TEST_F(JigsawDialogTest, APsdTemplateCutsEachPhotoByItsMaskOverThePreview) {
  const QString folder = services.deps.psdTemplateFolder;
  ASSERT_TRUE(QDir().mkpath(folder));
  // The template is put in the folder by hand, as if it had been imported earlier: a preview
  // picture, one mask per slot, the PSD itself and its JSON description beside it. The dialog has
  // to find it there by itself.
  PsdTemplateMeta meta;
  meta.id = QStringLiteral("婚礼");
  meta.name = QStringLiteral("婚礼相册");
  meta.psdPath = folder + QStringLiteral("/婚礼.psd");
  meta.previewPath = folder + QStringLiteral("/婚礼.preview.png");
  meta.canvasWidth = 800;
  meta.canvasHeight = 600;
  meta.photoCount = 2;
  QImage preview(800, 600, QImage::Format_RGB32);
  preview.fill(QColor(120, 170, 220));
  ASSERT_TRUE(preview.save(meta.previewPath));
  for (int i = 0; i < 2; ++i) {
    QImage mask(300, 300, QImage::Format_ARGB32);
    // The mask's shape is in its alpha channel: transparent corners around an opaque white
    // ellipse. Without clearing the image first, the pixels outside the ellipse would be
    // undefined.
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, 300, 300));
    p.end();
    const QString maskPath = folder + QStringLiteral("/婚礼.slot_%1.mask.png").arg(i);
    ASSERT_TRUE(mask.save(maskPath));
    // The slots start at x = 60 and x = 460, y = 150, and measure 300 by 300. Slot 0 therefore has
    // its centre at (210, 300), where its photo is sampled below.
    meta.slotMetas << PsdTemplateSlotMeta{i, QStringLiteral("照片%1").arg(i + 1), 60.0 + i * 400, 150, 300, 300, maskPath};
  }
  QFile psd(meta.psdPath), json(meta.psdPath + QStringLiteral(".meta.json"));
  ASSERT_TRUE(psd.open(QIODevice::WriteOnly));
  // Four bytes are no drawable PSD, so what the preview shows of this template has to come from
  // the description, the preview picture and the masks.
  psd.write("8BPS");
  psd.close();
  ASSERT_TRUE(json.open(QIODevice::WriteOnly));
  json.write(meta.toJsonText());
  json.close();

  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  c->addPhotos({photos[2]});
  QTest::mouseClick(dialog->kindSegments()[2], Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([c] { return c->selectedTemplate && c->selectedTemplate->psd(); }, "the stored template"));
  ASSERT_TRUE(awaitCondition([c] { return !c->needsAutoScale; }, "fit"));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(dialog->psdHint()->isVisible());
  EXPECT_FALSE(dialog->layoutSliders()->isVisible());
  // The count of 1 covers the stored template; the import tile is reached through importButton().
  EXPECT_EQ(dialog->psdPanel()->tiles().size(), 1) << "one template: the import tile and its own";
  EXPECT_TRUE(dialog->psdPanel()->importButton()->isVisible());
  EXPECT_EQ(dialog->sizeText()->text(), QStringLiteral("800*600"));
  EXPECT_EQ(dialog->openSizeDialog(), nullptr) << "a PSD template keeps its own size";

  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/psd_dialog"));
  testing_support::saveScreenshot(dialog->preview(), QStringLiteral("jigsaw/psd_preview"));
  const JigsawPreview::Scene s = dialog->preview()->scene();
  const QImage seen = dialog->preview()->grab().toImage();
  auto at = [&](QPointF doc) { return seen.pixelColor(onCanvas(s, doc * s.scale).toPoint()); };
  const QColor back(120, 170, 220);
  // The photo (500 × 500, cover-fitted) shows inside the ellipse at its centre.
  const QColor middle = jigsawTestPhoto(500, 500, 180).pixelColor(250, 250);
  // A 500 by 500 photo scaled into a 300 by 300 slot keeps its centre, so the slot's centre has to
  // show pixel (250, 250). The allowance of 24 is the sum over the three channels, not a limit for
  // each one.
  const QColor inside = at({210, 300});
  EXPECT_LE(std::abs(inside.red() - middle.red()) + std::abs(inside.green() - middle.green()) +
                std::abs(inside.blue() - middle.blue()),
            24);
  // (66, 156) is 6 units in from the slot's corner and about 204 from its centre, while the mask's
  // ellipse has a radius of 150. The preview picture has to show through there.
  EXPECT_EQ(at({66, 156}), back) << "inside the slot's rectangle, outside its mask";
  EXPECT_EQ(at({30, 30}), back);
  // The second slot is empty: a black tint over the preview.
  const QColor empty = at({480, 170});
  // (480, 170) lies in the second slot's rectangle but outside its ellipse, so the tint of an
  // empty slot is not cut by the mask. Blue has to fall from 220 but stay above 154, which tells a
  // light tint from an opaque fill.
  EXPECT_LT(empty.blue(), back.blue());
  EXPECT_GT(empty.blue(), back.blue() * 0.7);
  // Dragged out of its slot and released over the empty one: nothing moves.
  const QPointF from = onCanvas(s, s.places[0].rect.center()), to = onCanvas(s, s.places[1].rect.center());
  dragThrough({from, from + QPointF(10, 0), to});
  EXPECT_EQ(c->photos, QStringList{photos[2]});
  EXPECT_FALSE(c->dragSourceIndex.has_value());

  // A right click opens the tile's menu over a 10 % black backdrop of the
  // window, which goes with the menu.
  JigsawPsdTile* tile = dialog->psdPanel()->tiles().first();
  // The menu is a window of its own, so it is looked up below among the application's top-level
  // widgets by object name, and has to be visible.
  QTest::mouseClick(tile, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  QMenu* menu = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == QStringLiteral("jigsawPsdMenu") && w->isVisible()) menu = qobject_cast<QMenu*>(w);
        return menu != nullptr;
      },
      "the tile's menu"));
  QStringList entries;
  for (QAction* a : menu->actions()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("重命名"), QStringLiteral("删除")}));
  // Each entry leads with its own drawn icon.
  QList<QImage> icons;
  for (QAction* a : menu->actions()) {
    // Both icons are brought to one size and one format, so that comparing the images compares
    // their pixels.
    const QImage icon = a->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) drawn += qAlpha(icon.pixel(x, y)) > 128;
    // drawn counts the pixels that are more than half opaque. The minimum rules out an entry whose
    // icon is missing or blank.
    EXPECT_GT(drawn, 12) << a->text().toStdString();
    icons << icon;
  }
  ASSERT_EQ(icons.size(), 2);
  EXPECT_NE(icons[0], icons[1]);
  testing_support::saveScreenshot(menu, QStringLiteral("jigsaw/psd_menu_entries"));
  auto* backdrop = dialog->window()->findChild<QWidget*>(QStringLiteral("jigsawPsdMenuBarrier"));
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(backdrop->geometry(), dialog->window()->rect());
  EXPECT_TRUE(backdrop->isVisible());
  EXPECT_TRUE(backdrop->styleSheet().contains(QStringLiteral("rgba(0,0,0,26)")));  // black at 10 %
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/psd_menu"));
  menu->close();
  // findChild also finds hidden widgets, so the backdrop has to be gone from the dialog's window,
  // not merely hidden.
  ASSERT_TRUE(awaitCondition(
      [&] { return !dialog->window()->findChild<QWidget*>(QStringLiteral("jigsawPsdMenuBarrier")); }, "backdrop gone"));

  // Renaming to the same name with blanks around it only closes; a new
  // name is stored; deleting leaves no template and no files.
  JigsawPsdPanel* panel = dialog->psdPanel();
  // Opens the rename box for the first template, types a name and confirms. The box must start
  // with the original name, which holds for both calls below because the first one stores nothing
  // new. A call after the name has changed would fail that check.
  auto rename = [&](const QString& typed) {
    panel->renameTemplate(c->psdTemplateMetas.first());
    auto* body = testing_support::awaitChild<QWidget>(dialog.get(), QStringLiteral("jigsawRenameTemplate"));
    if (!body) return;
    auto* field = body->findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), QStringLiteral("婚礼相册"));
    field->setText(typed);
    for (QPushButton* b : body->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("确定")) b->click();
    EXPECT_TRUE(awaitCondition([&] { return !dialog->findChild<QWidget*>(QStringLiteral("jigsawRenameTemplate")); }, "closed"));
  };
  rename(QStringLiteral("  婚礼相册 "));
  EXPECT_EQ(c->psdTemplateMetas.first().name, QStringLiteral("婚礼相册"));
  rename(QStringLiteral(" 草坪婚礼 "));
  // value(0) gives an empty entry if the list is read while it has no templates, where first()
  // would fail. The expected name has no blanks, so they are trimmed before storing.
  ASSERT_TRUE(awaitCondition([&] { return c->psdTemplateMetas.value(0).name == QStringLiteral("草坪婚礼"); }, "renamed"));
  panel->deleteTemplate(c->psdTemplateMetas.first());
  QPushButton* ok = testing_support::awaitChild<QPushButton>(dialog.get(), QStringLiteral("confirmOk"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(), QStringLiteral("删除模板？"));
  ok->click();
  // Deleting has to clear the selection along with the list, or the dialog would go on showing a
  // template whose files are gone.
  ASSERT_TRUE(awaitCondition([&] { return c->psdTemplateMetas.isEmpty() && !c->selectedTemplate; }, "deleted"));
  EXPECT_FALSE(QFile::exists(meta.previewPath));
  EXPECT_TRUE(awaitCondition([&] { return panel->tiles().isEmpty() && panel->importButton(); }, "the empty panel"));
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/psd_panel_empty"));
}

TEST_F(JigsawDialogTest, ALongStripLaysOutFromPixelSizesLeavesUnreadablePhotosOutAndSwapsByDragging) {
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  QStringList three;
  const QList<QSize> sizes{{1000, 1000}, {1000, 2000}, {2000, 1000}};
  for (int i = 0; i < 3; ++i) {
    three << tmp.filePath(QStringLiteral("长图%1.png").arg(i));
    ASSERT_TRUE(jigsawTestPhoto(sizes[i].width(), sizes[i].height(), i * 120).save(three.back()));
  }
  c->addPhotos(three);
  // The strip is 1000 wide with 30 on each side, leaving photos 940 wide and 940, 1880 and 470
  // high. Their sum of 3290 plus 2 * 30 at the ends and 2 * 30 between them makes 3410.
  ASSERT_TRUE(awaitCondition([&] { return dialog->sizeText()->text() == QStringLiteral("1000*3410"); }, "the strip's size"));
  EXPECT_EQ(c->longImageWidth, 1000);
  ASSERT_TRUE(settle());
  testing_support::saveScreenshot(dialog->preview(), QStringLiteral("jigsaw/long_preview"));

  // The middle photo cannot be read, by its size (a text behind a JPEG's
  // signature) or by its picture (a JPEG cut short, whose header reads):
  // it is left out as the export leaves it out, the third keeps its own
  // length, and it is named once, in a notice that stays.
  QImage tall = jigsawTestPhoto(1000, 2000, 120);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && tall.save(&buffer, "JPEG", 90));
  const QString cut = tmp.filePath(QStringLiteral("半张.jpg"));
  QFile cutFile(cut);
  ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
  // The first half keeps the JPEG's header, so the size still reads as 1000 by 2000 and it is the
  // decoding of the picture that fails.
  cutFile.write(bytes.left(bytes.size() / 2));
  cutFile.close();
  // Each unreadable file is paired with the reason the notice has to give: the size could not be
  // read, or the picture is damaged or of an unsupported format.
  const struct {
    QString path, reason;
  } bad[] = {{broken, QStringLiteral("无法读取图片尺寸")}, {cut, QStringLiteral("图片已损坏或格式不受支持")}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.reason.toStdString());
    c->replacePhoto(1, b.path);
    ASSERT_TRUE(awaitCondition([&] { return dialog->sizeText()->text() == QStringLiteral("1000*1500"); }, "relaid"));
    ASSERT_TRUE(settle());
    const JigsawPreview::Scene s = dialog->preview()->scene();
    ASSERT_EQ(s.places.size(), 2);
    // A place keeps the index of its photo in the full list. With photo 1 left out, the second
    // place still belongs to photo 2, so places and photos must not be matched by position.
    EXPECT_EQ(s.places[0].photo, 0);
    EXPECT_EQ(s.places[1].photo, 2);
    // Dividing by the scale gives strip pixels: the 2:1 photo at 940 wide is 470 high. With photo
    // 0 and a single gap the strip is 60 + 940 + 30 + 470 = 1500, the size awaited above.
    EXPECT_NEAR(s.places[1].rect.height() / s.scale, 470, 1e-6);
    const QString told = QStringLiteral("长图未放入 1 张无法读取的照片：") + QFileInfo(b.path).fileName() +
                         QStringLiteral("（") + b.reason + QStringLiteral("）");
    EXPECT_EQ(testing_support::shownInfoBarTexts(dialog.get(), InfoBarSeverity::warning).count(told), 1);
    // Selected, it shows no actions: nothing of it is drawn.
    c->changeIndex(1);
    EXPECT_FALSE(dialog->preview()->actionsColumn()->isVisible());
    // Its tile in the list says it cannot be read.
    ASSERT_TRUE(awaitCondition([&] { return dialog->photoList()->tiles().value(1) && dialog->photoList()->tiles()[1]->unreadable(); },
                               "its tile marked"));
    EXPECT_FALSE(dialog->photoList()->tiles()[0]->unreadable());
    // The size dialog ties the sides by what the strip holds.
    QTest::mouseClick(dialog->sizeText(), Qt::LeftButton);
    auto* sizes = testing_support::awaitChild<JigsawSizeDialogBody>(dialog.get());
    ASSERT_NE(sizes, nullptr);
    // The strip without the bad photo is 1000 by 1500, so typing 2000 has to give 3000. Counting
    // the photo that was left out would give 6820. Typing 1000 again before saving leaves the
    // strip's size as it was for the next round.
    sizes->widthBox()->clear();
    QTest::keyClicks(sizes->widthBox(), QStringLiteral("2000"));
    EXPECT_EQ(sizes->heightBox()->text(), QStringLiteral("3000"));
    sizes->widthBox()->clear();
    QTest::keyClicks(sizes->widthBox(), QStringLiteral("1000"));
    EXPECT_EQ(sizes->heightBox()->text(), QStringLiteral("1500"));
    // The QPointer turns null when the dialog's body is deleted; the plain pointer could not show
    // that.
    QPointer<JigsawSizeDialogBody> shown(sizes);
    QTest::mouseClick(sizes->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(awaitCondition([&] { return shown.isNull(); }, "the size dialog closed"));
  }
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/long_unreadable"));

  // Read again once it is whole, it is laid in its place.
  c->replacePhoto(1, three[1]);
  ASSERT_TRUE(awaitCondition([&] { return dialog->sizeText()->text() == QStringLiteral("1000*3410"); }, "whole again"));
  for (InfoBarEntry* bar : dialog->findChildren<InfoBarEntry*>()) bar->dismiss();

  // Dragging the first photo onto the third swaps them.
  ASSERT_TRUE(settle());
  const JigsawPreview::Scene s = dialog->preview()->scene();
  const QPointF a = onCanvas(s, s.places[0].rect.center()), b = onCanvas(s, s.places[2].rect.center());
  // The swap exchanges positions 0 and 2 and leaves the middle photo alone, and the selection
  // follows the dragged photo to its new index.
  dragThrough({a, a + QPointF(0, 8), (a + b) / 2, b});
  EXPECT_EQ(c->photos, (QStringList{three[2], three[1], three[0]}));
  EXPECT_EQ(c->currentIndex, 2);

  // The wheel zooms by the steps.
  c->changeScale(QStringLiteral("100%"));
  // An angle delta of 120 is one notch of an ordinary mouse wheel, so the zoom has to move by
  // exactly one step, from 100 to 125.
  QWheelEvent up(QPointF(50, 50), dialog->preview()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(dialog->preview(), &up);
  EXPECT_EQ(c->scale, 125);
  EXPECT_EQ(dialog->zoomBox()->currentText(), QStringLiteral("125%"));
  EXPECT_EQ(dialog->closeQuestion(), QStringLiteral("确定关闭吗？"));

  // Space held: hand mode pans the canvas and a double click centres it;
  // releasing space ends hand mode, also when the button switched it on.
  dialog->setFocus();
  QTest::keyPress(dialog.get(), Qt::Key_Space);
  EXPECT_TRUE(c->handsFreeMode);
  EXPECT_EQ(c->currentIndex, -1);
  EXPECT_FALSE(dialog->preview()->actionsColumn()->isVisible());
  const QPointF mid(dialog->preview()->width() / 2.0, dialog->preview()->height() / 2.0);
  // The canvas offset is the whole way from press to release, (40, 20), not the sum of the two
  // points passed.
  dragThrough({mid, mid + QPointF(20, 10), mid + QPointF(40, 20)});
  EXPECT_EQ(c->dragOffset, QPointF(40, 20));
  QTest::mouseDClick(dialog->preview(), Qt::LeftButton, Qt::NoModifier, mid.toPoint());
  EXPECT_EQ(c->dragOffset, QPointF());
  QTest::keyRelease(dialog.get(), Qt::Key_Space);
  EXPECT_FALSE(c->handsFreeMode);
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("jigsawHandMode")), Qt::LeftButton);
  EXPECT_TRUE(c->handsFreeMode);
  // Pressing space while the button has already switched hand mode on must not leave it on after
  // the release.
  QTest::keyPress(dialog.get(), Qt::Key_Space);
  QTest::keyRelease(dialog.get(), Qt::Key_Space);
  EXPECT_FALSE(c->handsFreeMode);

  // The list's first tile dragged three places down lands after the third.
  JigsawPhotoTile* first = dialog->photoList()->tiles().first();
  const QPoint grip(49, 49);
  QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, grip);
  QTest::mouseMove(first, grip + QPoint(0, 12));
  // Positions are in the tile's own coordinates. The two moves add up to 12 + 312 = 324, three
  // places of 108, and the release is back at the grip, as for a tile that follows the pointer.
  // The order goes from photos 2, 1, 0 to 1, 0, 2.
  QTest::mouseMove(first, grip + QPoint(0, 3 * 108 - 12));
  QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_EQ(c->photos, (QStringList{three[1], three[0], three[2]}));
  EXPECT_EQ(dialog->photoList()->countLabel()->text(), QStringLiteral("共  3 张"));
}

TEST_F(JigsawDialogTest, TheSizeDialogTiesTheSidesAndRefusesASizeBelowOne) {
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  c->addPhotos(photos);
  c->changeJigsawType(2);
  ASSERT_TRUE(awaitCondition([&] { return dialog->sizeText()->text() == QStringLiteral("1200*1200"); }, "grid size"));
  // A 3:2 size is set so that width and height differ; with the square one a height that merely
  // copied the width would pass.
  c->updateJigsawSize(1200, 800);
  QTest::mouseClick(dialog->sizeText(), Qt::LeftButton);
  auto* body = testing_support::awaitChild<JigsawSizeDialogBody>(dialog.get());
  ASSERT_NE(body, nullptr);
  // Titled "尺寸设置", closed by its own Save: no × in its header.
  auto* frame = qobject_cast<CommonDialogSurface*>(body->parentWidget());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("尺寸设置"));
  ASSERT_NE(frame->header()->buttons()->closeButton(), nullptr);
  // The close button exists but is hidden, so asking for a null pointer would not be the right
  // check here.
  EXPECT_FALSE(frame->header()->buttons()->closeButton()->isVisible());
  QTest::keyClicks(body->widthBox(), QStringLiteral("x"));
  EXPECT_EQ(body->widthBox()->text(), QStringLiteral("1200")) << "digits only";
  body->widthBox()->clear();
  QTest::keyClicks(body->widthBox(), QStringLiteral("3000"));
  EXPECT_EQ(body->heightBox()->text(), QStringLiteral("2000"));
  // The two digits turn 3000 into 300099, six digits long but above the limit, so the box corrects
  // itself to 65500. The height follows from the corrected width: 65500 * 800 / 1200 = 43666.67,
  // rounded to 43667.
  QTest::keyClicks(body->widthBox(), QStringLiteral("99"));
  EXPECT_EQ(body->widthBox()->maxLength(), 6) << "a seventh digit is refused";
  EXPECT_EQ(body->widthBox()->text(), QStringLiteral("65500"));
  EXPECT_EQ(body->heightBox()->text(), QStringLiteral("43667"));
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/size_dialog"));
  body->widthBox()->clear();
  QTest::keyClicks(body->widthBox(), QStringLiteral("0"));
  QTest::mouseClick(body->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition(
      [&] { return testing_support::shownInfoBarTexts(dialog.get(), InfoBarSeverity::error).contains(QStringLiteral("请输入有效尺寸")); },
      "the size error"));
  // The refused size has not reached the controller, and the size dialog stays open, so the test
  // can go on typing in the same box.
  EXPECT_EQ(c->jigsawWidth, 1200);
  body->widthBox()->clear();
  QTest::keyClicks(body->widthBox(), QStringLiteral("2400"));
  QTest::mouseClick(body->saveButton(), Qt::LeftButton);
  // Checked right after the click without waiting: Save has to hand the size over at once, and
  // just the size text may follow later.
  EXPECT_EQ(c->jigsawWidth, 2400);
  EXPECT_EQ(c->jigsawHeight, 1600);
  EXPECT_EQ(c->templateWidth, 2400);
  ASSERT_TRUE(awaitCondition([&] { return dialog->sizeText()->text() == QStringLiteral("2400*1600"); }, "new size"));
}

TEST_F(JigsawDialogTest, ATypedZoomIsAppliedWithinTheStepsRange) {
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  c->addPhotos(photos);
  c->changeJigsawType(2);
  ASSERT_TRUE(awaitCondition([c] { return !c->needsAutoScale; }, "fit"));
  QLineEdit* box = dialog->zoomBox()->lineEdit();
  // Typed digits, then Enter or leaving the box; "%" is added, the number
  // kept within 5–400, and letters never get in.
  for (const auto& [typed, zoom] : {std::pair{QStringLiteral("150"), 150}, std::pair{QStringLiteral("37"), 37},
                                    std::pair{QStringLiteral("1000"), 400}, std::pair{QStringLiteral("2"), 5}}) {
    // Selecting the old text first lets the typed digits replace it; otherwise they would be added
    // to the zoom already shown. The trailing x has to be swallowed. 37 stays 37, so a typed zoom
    // is not moved to the nearest step.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed + QStringLiteral("x"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(c->scale, zoom) << typed.toStdString();
    EXPECT_EQ(box->text(), QString::number(zoom) + QLatin1Char('%'));
  }
  // A zero changes nothing and the box shows the zoom again.
  box->selectAll();
  QTest::keyClicks(box, QStringLiteral("0"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(c->scale, 5);
  EXPECT_EQ(box->text(), QStringLiteral("5%"));
}

TEST_F(JigsawDialogTest, AFailedExportLeavesTheDialogAsItWasWithItsError) {
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  // The long strip leaves an unreadable photo out, but a grid fails as a whole, since one of its
  // cells would stay empty.
  c->addPhotos({photos[0], broken});
  c->changeJigsawType(2);
  ASSERT_TRUE(awaitCondition([&] { return dialog->sizeText()->text() == QStringLiteral("1200*1200"); }, "grid size"));
  savePath = tmp.filePath(QStringLiteral("out.png"));
  dialog->runExport();
  // Status 0 is also the idle state, so this wait does not prove failure by itself; the error bar
  // awaited next does. exportNow() does not fit here, because it waits for an export that
  // succeeded.
  ASSERT_TRUE(awaitCondition([c] { return c->exportStatus == 0; }, "the export's end", 20000));
  QStringList errors;
  ASSERT_TRUE(awaitCondition(
      [&] {
        errors = testing_support::shownInfoBarTexts(dialog.get(), InfoBarSeverity::error);
        return !errors.isEmpty();
      },
      "the failure's bar"));
  EXPECT_TRUE(errors.first().startsWith(QStringLiteral("拼图导出失败"))) << errors.first().toStdString();
  EXPECT_TRUE(errors.first().contains(QStringLiteral("坏图.jpg"))) << errors.first().toStdString();
  // A failed export must not leave a file behind that could pass for a finished one.
  EXPECT_FALSE(QFile::exists(savePath));
  EXPECT_TRUE(dialog->exportButton()->isEnabled());
  EXPECT_EQ(dialog->exportButton()->text(), QStringLiteral("导出"));
  EXPECT_EQ(c->photos.size(), 2);
  EXPECT_EQ(dialog->closeQuestion(), QStringLiteral("确定关闭吗？"));
  // Set by hand to see the question asked while an export is running, without having to catch a
  // real one midway. It is put back to 0 before the fixture destroys the dialog.
  c->exportStatus = 1;
  EXPECT_EQ(dialog->closeQuestion(), QStringLiteral("任务尚未完成，确定关闭吗？"));
  c->exportStatus = 0;
}

TEST_F(JigsawDialogTest, TheBackgroundFollowsTheSwatchesAndTheColourPickerLive) {
  ASSERT_NE(open(), nullptr);
  JigsawToolController* c = dialog->controller();
  QTest::mouseClick(dialog->swatches()[1], Qt::LeftButton);
  EXPECT_EQ(c->bgColor, QColor(0x00, 0x78, 0xD4));
  // This green in the style sheet marks the chosen swatch, so exactly where it appears tells which
  // choice the dialog shows as active.
  EXPECT_TRUE(dialog->swatches()[1]->styleSheet().contains(QStringLiteral("#00E64B")));
  EXPECT_FALSE(dialog->swatches()[3]->styleSheet().contains(QStringLiteral("#00E64B")));
  QTest::mouseClick(dialog->swatches()[3], Qt::LeftButton);
  auto* picker = testing_support::awaitChild<QColorDialog>(dialog.get(), QStringLiteral("jigsawColorPicker"));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->currentColor(), QColor(0x00, 0x78, 0xD4));
  // Changing the picker's current colour is what a user does while moving through it, before any
  // confirming. The controller has to follow at once, and the mark moves to the picker's own
  // swatch.
  picker->setCurrentColor(QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(c->bgColor, QColor(0x12, 0x34, 0x56)) << "the preview follows without a confirm step";
  EXPECT_TRUE(dialog->swatches()[3]->styleSheet().contains(QStringLiteral("#00E64B")));
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("jigsaw/colour_dialog"));
}

// Through the dialog's own drop area: a folder's own photos and a loose one
// come in, a text file and the subfolder's photo do not.
TEST_F(JigsawDialogTest, ADroppedFolderAddsItsOwnPhotosThroughTheDropArea) {
  ASSERT_NE(open(), nullptr);
  QDir root(tmp.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("夹/子")));
  // The names are UTF-8 literals, so they go through fromUtf8; the copies are real photos, which
  // leaves their place in the folders as the reason to take or leave them.
  for (const char* name : {"夹/1.png", "夹/2.png", "夹/子/3.png"})
    ASSERT_TRUE(QFile::copy(photos[0], root.filePath(QString::fromUtf8(name))));
  for (const char* name : {"夹/说明.txt", "夹/desktop.ini"}) {
    QFile f(root.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(testing_support::dropLocalFiles(dialog->dropTarget(), {root.filePath(QStringLiteral("夹")), photos[1]}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->controller()->photos.isEmpty(); }, 5000));
  // The order follows the drop: the folder's photos by name, then the loose file. The files passed
  // over raise no error bar, as the next check shows.
  EXPECT_EQ(dialog->controller()->photos,
            (QStringList{root.filePath(QStringLiteral("夹/1.png")), root.filePath(QStringLiteral("夹/2.png")), photos[1]}));
  EXPECT_TRUE(testing_support::shownInfoBarTexts(dialog.get(), InfoBarSeverity::error).isEmpty());
}

TEST(JigsawDroppedPhotos, AFolderGivesItsDirectJpegAndPngFilesOnly) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QDir root(tmp.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("夹/子")));
  QImage photo(8, 6, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  // The names cover an upper-case extension, a hidden file, a file one folder deeper and the .jpeg
  // spelling. The format is passed to save() explicitly, so the contents match whatever the name
  // looks like.
  for (const QString& name : {QStringLiteral("夹/a.jpg"), QStringLiteral("夹/b.PNG"), QStringLiteral("夹/.d.jpg"),
                              QStringLiteral("夹/子/e.jpg"), QStringLiteral("f.jpeg")})
    ASSERT_TRUE(photo.save(root.filePath(name), name.endsWith(QStringLiteral("PNG")) ? "PNG" : "JPEG"));
  {
    QFile f(root.filePath(QStringLiteral("夹/c.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(jigsawDroppedPhotos({root.filePath(QStringLiteral("夹")), root.filePath(QStringLiteral("f.jpeg"))}).taken,
            (QStringList{root.filePath(QStringLiteral("夹/a.jpg")), root.filePath(QStringLiteral("夹/b.PNG")),
                         root.filePath(QStringLiteral("f.jpeg"))}));
  // A path that does not exist gives an empty result.
  EXPECT_TRUE(jigsawDroppedPhotos({root.filePath(QStringLiteral("无"))}).taken.isEmpty());
}

TEST(JigsawDroppedPhotos, AFolderThatCannotBeListedEndsTheDrop) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QDir root(tmp.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("锁")));
  const QString locked = root.filePath(QStringLiteral("锁"));
  const QString loose = root.filePath(QStringLiteral("散.jpg"));
  QImage photo(8, 6, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  for (const QString& name : {QStringLiteral("锁/a.jpg"), QStringLiteral("散.jpg")})
    ASSERT_TRUE(photo.save(root.filePath(name), "JPEG"));
  // Mode 0 takes away every permission, including the owner's right to list the folder.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
  {
    // Root lists any folder; held to the permissions it cannot list this one,
    // though the permission bits it is told still read as readable.
    testing::ScopedFilePermissionsEnforced enforced;
    if (!enforced.enforced()) GTEST_SKIP() << "cannot give up the permission override";
    // Really opening the folder is the dependable test of whether it can be listed. Without this
    // check, a system that still allows it would make the expectations below fail for the wrong
    // reason.
    DIR* opened = ::opendir(QFile::encodeName(locked).constData());
    const bool listable = opened != nullptr;
    if (listable) ::closedir(opened);
    ASSERT_FALSE(listable) << "the locked folder can still be listed";
    // Both orders are tried: a loose photo taken before the locked folder is reached must be
    // dropped again, and one after it must not be added.
    EXPECT_TRUE(jigsawDroppedPhotos({loose, locked}).taken.isEmpty());
    EXPECT_TRUE(jigsawDroppedPhotos({locked, loose}).taken.isEmpty());
    // The other tools pass over such a folder and keep the rest of the drop.
    EXPECT_EQ(toolDroppedPhotoPaths({locked, loose}), QStringList{loose});
  }
  // The owner's permissions come back so that the folder can be listed again, and so that the
  // temporary folder can be cleared away with its contents.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0700), 0);
  // The same drop that gave nothing now gives both photos, which shows that the lock alone was the
  // cause.
  EXPECT_EQ(jigsawDroppedPhotos({loose, locked}).taken, (QStringList{loose, root.filePath(QStringLiteral("锁/a.jpg"))}));
}

}  // namespace
}  // namespace zv::jigsaw
