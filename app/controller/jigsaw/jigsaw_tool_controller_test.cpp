/*
 * Drives the jigsaw controller through its public fields and operations and checks the state,
 * messages, usage events and saved files that result. A fixture supplies fakes for the save
 * picker, the message box and event tracking, and a test adds the readers, downloads or exporters
 * it needs before it builds its controller. Later tests replace those exporters with the real
 * engine and measure the written JPEG or read back the PNG's pixels. Operations that finish later
 * return a future, which a test waits for before it looks at any state.
 */
#include "controller/jigsaw/jigsaw_tool_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPromise>
#include <QTemporaryDir>

#include "data/jigsaw/template_presets.h"
#include "engine_call_waits.h"
#include "future_wait.h"
#include "psd_test_fixtures.hpp"
#include "service/native/engine_errors.h"
#include "service/native/engine_lib.h"
#include "tool_output.h"

namespace {

using namespace zv::jigsaw;
using zv::testing_engine::await;

// One call of showError. Tests count these as well as read them, so an unexpected extra message
// fails a test too.
struct Shown {
  QString title, content;
};

// The fakes capture the fixture by pointer, so a controller must not outlive it; each test keeps
// its controller as a local, which is destroyed first.
class JigsawToolControllerTest : public ::testing::Test {
 protected:
  // readImageSize stays empty here, so a test that depends on known photo sizes writes photoSizes
  // itself.
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so nothing is written to an
    // invalid folder.
    ASSERT_TRUE(tmp.isValid());
    // An empty folder would mean the application's own template store; this keeps imports inside
    // the temporary one.
    deps.psdTemplateFolder = tmp.filePath(QStringLiteral("psd"));
    deps.showError = [this](const QString& t, const QString& c) { shown.push_back({t, c}); };
    // savePath is read when the picker is called, not when it is set up, so a test can change or
    // clear it between two exports of the same controller.
    deps.pickSavePath = [this](const QString& suggested) {
      suggestions << suggested;
      return QtFuture::makeReadyFuture(savePath);
    };
    // An event without a result is logged as -1, which keeps a start apart from a finish with
    // result 0. Duration and error text are dropped, because the duration varies from run to run.
    deps.track = [this](const QString& event, std::optional<int> result, std::optional<qint64>,
                        std::optional<QString>) { events << event + QLatin1Char(':') + QString::number(result.value_or(-1)); };
  }

  // A w × h photo, left half red and right half blue.
  QString photo(const QString& name, int w, int h) {
    // RGB32 pixels read back fully opaque, so they compare equal to qRgb values. The two halves
    // differ so that a mirrored or shifted photo shows in single pixels.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    // The suffix of the name picks the file format. The tests use .png, which is lossless, so the
    // pure red and blue survive the save.
    const QString path = tmp.filePath(name);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(img.save(path));
    return path;
  }

  // The controller takes its dependencies by value, so it gets a copy: a function assigned to deps
  // after this call does not reach it. What those functions capture by reference can still change.
  std::unique_ptr<JigsawToolController> make() { return std::make_unique<JigsawToolController>(deps); }

  // Looks a preset up by its exact id. An unknown id gives a default template, which shows up as
  // failed expectations in the caller and not here.
  static JigsawTemplate grid(const char* id) {
    for (const auto& t : TemplatePresets::allTemplates())
      if (t.id == QLatin1String(id)) return t;
    return {};
  }

  QTemporaryDir tmp;
  JigsawToolDeps deps;
  std::vector<Shown> shown;
  QStringList suggestions, events;
  // Empty stands for a cancelled save dialog, so a test that expects a file has to set it before
  // exporting.
  QString savePath;
};

TEST_F(JigsawToolControllerTest, StartsAsALongVerticalImage) {
  auto c = make();
  EXPECT_EQ(c->jigsawType, 1);
  EXPECT_EQ(c->longImageType, 1);
  EXPECT_EQ(c->scale, 100);
  EXPECT_EQ(c->borderWidth, 15);
  EXPECT_EQ(c->spacing, 15);
  EXPECT_EQ(c->shadowBlur, 15);
  EXPECT_EQ(c->bgColor, QColor(Qt::white));
  EXPECT_EQ(c->jigsawWidth, 0);
  EXPECT_EQ(c->jigsawHeight, 0);
  EXPECT_EQ(c->currentIndex, -1);
}

// photos, photoTransforms and imageCellOffsets run parallel by index, so an operation that moves
// or removes a photo has to treat them together.
TEST_F(JigsawToolControllerTest, SwapsReordersAndRemovalsKeepTheListsInStep) {
  auto c = make();
  c->addPhotos({"a", "b", "c", "d"});
  // Offsets that are not zero make it visible which ones a swap clears and which it leaves.
  for (auto& o : c->imageCellOffsets) o = QPointF(3, 4);
  c->flipPhotoHorizontal(2);
  c->currentIndex = 2;
  // The flip set on "c" travels with the photo, and the selection follows it from 2 to 0. Pan
  // offsets do not travel: cells 0 and 2 go back to zero, while cell 1 keeps (3, 4).
  c->swapPhotos(2, 0);
  EXPECT_EQ(c->photos, (QStringList{"c", "b", "a", "d"}));
  EXPECT_EQ(c->currentIndex, 0);
  EXPECT_TRUE(c->photoTransforms[0].flipHorizontal);
  EXPECT_EQ(c->imageCellOffsets[0], QPointF());
  EXPECT_EQ(c->imageCellOffsets[2], QPointF());
  EXPECT_EQ(c->imageCellOffsets[1], QPointF(3, 4));
  // Swapping back restores the order a, b, c, d, which the drag swap further down starts from.
  c->swapPhotos(2, 0);
  EXPECT_EQ(c->currentIndex, 2);
  c->swapPhotos(0, 4);  // out of range: nothing
  EXPECT_EQ(c->photos.first(), "a");

  struct Case {
    int selected, expected;
  };
  // The new index counts positions before the photo is taken out, so moving 0 to 3 puts "a" at
  // index 2, in front of "d". The selection stays on its photo: "b" goes from 1 to 0, "c" from 2
  // to 1, and "d" does not move.
  for (const Case k : {Case{0, 2}, Case{1, 0}, Case{2, 1}, Case{3, 3}}) {
    auto r = make();
    r->addPhotos({"a", "b", "c", "d"});
    r->currentIndex = k.selected;
    r->reorderPhotos(0, 3);
    EXPECT_EQ(r->photos, (QStringList{"b", "c", "a", "d"}));
    EXPECT_EQ(r->currentIndex, k.expected) << k.selected;
  }

  // A drag swap needs a source and a different target inside the list.
  c->startDragSwap(1);
  c->updateHoveredCellIndex(3);
  c->endDragSwap();
  EXPECT_EQ(c->photos, (QStringList{"a", "d", "c", "b"}));
  // Both drag fields must be empty afterwards, or the next hover would still belong to the
  // finished drag.
  EXPECT_FALSE(c->dragSourceIndex || c->hoveredCellIndex);

  auto single = make();
  single->addPhoto("x");
  // Set by hand in place of a real export, to show that removing the last photo clears it.
  single->hasExported = true;
  single->removePhoto(0);
  EXPECT_FALSE(single->hasExported);
  EXPECT_TRUE(single->photoTransforms.isEmpty() && single->imageCellOffsets.isEmpty());
}

TEST_F(JigsawToolControllerTest, ZoomAndLayoutValuesRescaleOffsets) {
  auto c = make();
  c->addPhotos({"a", "b"});
  c->imageCellOffsets = {QPointF(10, 20), QPointF(-4, 2)};
  // Offsets are preview pixels at the current zoom, so going from 100 to 150 multiplies them by
  // 1.5: (10, 20) becomes (15, 30).
  c->changeScale(QStringLiteral("150%"));
  EXPECT_EQ(c->imageCellOffsets[0], QPointF(15, 30));
  EXPECT_EQ(c->scaleText, "150%");
  // Text without a number falls back to 100, and the offsets are scaled back with it, to (10, 20).
  c->changeScale(QStringLiteral("abc"));
  EXPECT_EQ(c->scale, 100);
  EXPECT_EQ(c->imageCellOffsets[0], QPointF(10, 20));

  // Widths are rounded to whole pixels: 14.5 becomes 15.
  c->changeBorderWidth(14.5);
  EXPECT_EQ(c->borderWidth, 15);
  c->selectTemplate(grid("grid_2_1"));
  // 97 is chosen for round numbers: widening the border from 15 to 30 shrinks the offset by 94/97,
  // so 94 is expected.
  c->imageCellOffsets = {QPointF(97, 97), QPointF()};
  c->changeBorderWidth(30);
  EXPECT_NEAR(c->imageCellOffsets[0].x(), 94, 1e-9);
  EXPECT_EQ(c->jigsawWidth, 1200);
}

TEST_F(JigsawToolControllerTest, KindChangesPickTemplatesAndCanvasSizes) {
  auto c = make();
  // With no template chosen yet, entering template kind selects a default grid and its canvas
  // size. Going back to the long image sets both sides to 0.
  c->changeJigsawType(2);
  ASSERT_TRUE(c->selectedTemplate);
  EXPECT_EQ(c->selectedTemplate->id, "grid_2_1");
  EXPECT_EQ(c->jigsawWidth, 1200);
  c->changeJigsawType(1);
  EXPECT_EQ(c->jigsawWidth, 0);
  EXPECT_EQ(c->jigsawHeight, 0);

  // A PSD template stays selected in template kind; selecting one adopts its size.
  c->selectTemplate({"psd_x", "x", 1, TemplateType::Psd, PsdLayout{"/x.psd", "/x.png", 1000, 800, {}}});
  EXPECT_EQ(c->jigsawWidth, 1000);
  c->changeJigsawType(2);
  EXPECT_EQ(c->selectedTemplate->id, "psd_x");
  EXPECT_EQ(c->jigsawHeight, 800);
}

TEST_F(JigsawToolControllerTest, CanvasSizeFollowsTheKind) {
  auto c = make();
  c->addPhotos({"a", "b"});
  c->photoSizes = {PhotoSize{1000, 500}, PhotoSize{1000, 1000}};
  // The width is typed and the height follows. Inside two 15 px borders the photos are 970 wide,
  // so they are 485 and 970 high; with 30 for the borders and 15 for the gap that makes 1500.
  c->updateJigsawSize(1000, 0);
  EXPECT_EQ(c->jigsawHeight, 1500);
  EXPECT_EQ(c->longImageWidth, 1000);
  // The first photo left out, with no size or with a picture that cannot be
  // drawn: the strip holds the second alone, with no gap before it.
  for (const bool sizeRead : {false, true}) {
    SCOPED_TRACE(sizeRead ? "picture cut short" : "size unreadable");
    c->photoSizes[0] = sizeRead ? std::optional(PhotoSize{1000, 500}) : std::nullopt;
    c->leftOutPhotos = sizeRead ? QSet<QString>{"a"} : QSet<QString>{};
    // The detour over 1200 makes 1000 a changed width again, so the height is worked out anew: 970
    // for the one photo plus 30 for the borders is 1000.
    c->updateJigsawSize(1200, 0);
    c->updateJigsawSize(1000, 0);
    EXPECT_EQ(c->jigsawHeight, 1000);
  }
  c->updateJigsawSize(1000, 777);  // only the height of a vertical strip: kept as typed
  EXPECT_EQ(c->jigsawHeight, 777);

  c->changeJigsawType(2);
  c->selectTemplate(grid("grid_2_1"));
  c->imageCellOffsets = {QPointF(10, 6), QPointF(-2, 0)};
  // Doubling the canvas doubles the pan offsets, so each photo keeps showing the same part in its
  // cell.
  c->updateJigsawSize(2400, 2400);
  EXPECT_NEAR(c->imageCellOffsets[0].x(), 20, 1e-9);
  EXPECT_NEAR(c->imageCellOffsets[0].y(), 12, 1e-9);

  QPainterPath square;
  square.addRect(100, 100, 200, 200);
  c->selectTemplate({"svg_1", "s", 1, TemplateType::Svg,
                     SvgLayout{"https://x/a.svg", {{0, square, square.boundingRect()}}, QStringLiteral("<svg/>")}});
  // Written straight to the fields so that the resize below has known factors, 2 across and 1
  // down. The slot at (100, 100) of 200 × 200 then becomes (200, 100) of 400 × 200, and only the x
  // offset doubles.
  c->jigsawWidth = c->jigsawHeight = 1200;
  c->imageCellOffsets = {QPointF(10, 6), QPointF()};
  c->updateJigsawSize(2400, 1200);
  EXPECT_EQ(c->selectedTemplate->svg()->photoSlots[0].bounds, QRectF(200, 100, 400, 200));
  // The markup is dropped on a resize while the slots are scaled in place; an export then has to
  // download the artwork again.
  EXPECT_FALSE(c->selectedTemplate->svg()->svgContent);
  EXPECT_EQ(c->imageCellOffsets[0], QPointF(20, 6));
}

TEST_F(JigsawToolControllerTest, SvgParseIsDroppedWhenAnotherTemplateWasChosen) {
  // A promise under the test's control holds the download open, so another template can be chosen
  // while it is still running.
  QPromise<QString> download;
  download.start();
  deps.fetchSvg = [&download](const QString&) { return download.future(); };
  auto c = make();
  const JigsawTemplate svg{"svg_7", "s", 1, TemplateType::Svg, SvgLayout{"https://x/a.svg", {}, std::nullopt}};
  c->selectTemplate(svg);
  // Keeps the future of the pending parse, so the test can wait until the late answer has been
  // handled before checking that it changed nothing.
  const QFuture<void> late = c->ensureSvgParsed();
  c->selectTemplate(grid("grid_2_1"));
  download.addResult(QStringLiteral("<svg viewBox=\"0 0 800 600\"><rect id=\"slot-0\" width=\"5\" height=\"5\"/></svg>"));
  download.finish();
  ASSERT_TRUE(zv::testing_support::awaitFuture(late, 5000));
  // The late answer must not touch the grid: its id and its 1200 canvas stay, although the
  // document says 800 × 600.
  EXPECT_EQ(c->selectedTemplate->id, "grid_2_1");
  EXPECT_EQ(c->jigsawWidth, 1200);

  // The promise is finished by now, so this fetch is answered at once. With the template still
  // selected, the result is applied and the canvas takes its width from the viewBox.
  c->selectTemplate(svg);
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->ensureSvgParsed(), 5000));
  EXPECT_EQ(c->jigsawWidth, 800);
  EXPECT_EQ(c->selectedTemplate->svg()->photoSlots.size(), 1);
}

// A download or document that fails is named for the template still chosen,
// and a retry that succeeds clears it; an SVG export whose artwork cannot be
// downloaded or drawn fails and says why instead of saving.
TEST_F(JigsawToolControllerTest, SvgFailuresAreNamedRetriedAndFailTheExport) {
  QString reply;  // empty: the download fails
  int fetches = 0;
  // Captures reply by reference, so the test switches between failing, broken and good downloads
  // without building a new controller.
  deps.fetchSvg = [&](const QString& url) {
    ++fetches;
    if (reply.isEmpty())
      return QtFuture::makeExceptionalFuture<QString>(
          std::make_exception_ptr(std::runtime_error("SVG 模板下载失败 (HTTP 503): " + url.toStdString())));
    return QtFuture::makeReadyFuture(reply);
  };
  savePath = tmp.filePath(QStringLiteral("svg.png"));
  auto c = make();
  const JigsawTemplate svg{"svg_7", "s", 1, TemplateType::Svg, SvgLayout{"https://x/a.svg", {}, std::nullopt}};
  c->changeJigsawType(2);
  c->selectTemplate(svg);
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->ensureSvgParsed(), 5000));
  ASSERT_TRUE(c->svgLoadError);
  EXPECT_EQ(*c->svgLoadError, "SVG 模板下载失败 (HTTP 503): https://x/a.svg");
  // The download succeeds this time but the markup breaks off, so the message changes from a
  // failed download to an unreadable document.
  reply = QStringLiteral("<svg");
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->ensureSvgParsed(), 5000));
  EXPECT_EQ(c->svgLoadError, "SVG 模板无法解析: https://x/a.svg");
  // The error belongs to the template it was raised for, so choosing another one clears it.
  c->selectTemplate(grid("grid_2_1"));
  EXPECT_FALSE(c->svgLoadError);

  reply = QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\"><rect width=\"100\" height=\"100\" "
      "fill=\"#00f\"/><rect id=\"slot-0\" x=\"10\" y=\"10\" width=\"50\" height=\"50\"/></svg>");
  c->selectTemplate(svg);
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->ensureSvgParsed(), 5000));
  EXPECT_FALSE(c->svgLoadError);
  ASSERT_EQ(c->selectedTemplate->svg()->photoSlots.size(), 1);
  c->addPhoto(photo("a.png", 40, 40));

  // The artwork is downloaded again for an export after a size change, and
  // that download fails.
  c->updateJigsawSize(200, 200);
  // Makes sure the export really has to fetch; with the markup still held, the failing download
  // would not be reached.
  ASSERT_FALSE(c->selectedTemplate->svg()->svgContent);
  const QString good = reply;
  reply.clear();
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 30000));
  EXPECT_EQ(c->exportStatus, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "拼图导出失败");
  EXPECT_EQ(shown[0].content, "SVG 模板下载失败 (HTTP 503): https://x/a.svg");
  // Artwork that is not well-formed fails it as well.
  reply = good;
  // An undeclared entity makes the XML not well-formed, though the slots parsed earlier are still
  // in place. The failure therefore comes from drawing the artwork.
  reply.replace(QStringLiteral("fill=\"#00f\"/>"), QStringLiteral("fill=\"#00f\"/>&bad;"));
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 30000));
  EXPECT_EQ(c->exportStatus, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].content, "SVG 底图无法解析");
  // Artwork without any size of its own cannot be stretched onto the canvas.
  reply = good;
  reply.remove(QStringLiteral(" viewBox=\"0 0 100 100\""));
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 30000));
  EXPECT_EQ(c->exportStatus, 0);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[2].content.startsWith("SVG 底图无法绘制: ")) << shown[2].content.toStdString();
  // Checked after three failed exports and before the good one, so a file left by any of them
  // would be noticed.
  EXPECT_FALSE(QFile::exists(savePath));

  reply = good;
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 30000));
  EXPECT_EQ(c->exportStatus, 2);
  const QImage out(savePath);
  ASSERT_EQ(out.size(), QSize(200, 200));
  EXPECT_EQ(out.pixel(5, 5), qRgb(0, 0, 255));      // artwork
  // The 100 × 100 artwork is drawn at twice its size, so the slot covers 20 to 120 on both axes.
  // The photo's middle is at x 70, which puts (40, 40) in its red half; its blue half could not be
  // told from the artwork.
  EXPECT_EQ(out.pixel(40, 40), qRgb(255, 0, 0));    // the photo's left half in its slot
  EXPECT_EQ(out.pixel(150, 150), qRgb(0, 0, 255));
}

// An unreadable list leaves the catalogue as it was and is asked for again
// at the next kind change; a good one is registered once.
TEST_F(JigsawToolControllerTest, AnUnreadableSvgListKeepsTheCatalogueAndIsFetchedAgain) {
  // The catalogue is static and shared by the whole test process. The entry put in here is what
  // the failed load must leave alone.
  TemplatePresets::setSvgTemplates(
      {{2, {JigsawTemplate{"svg_1", "旧", 2, TemplateType::Svg, SvgLayout{"https://x/1.svg", {}, std::nullopt}}}}});
  int asked = 0;
  bool readable = false;
  deps.listSvgTemplates = [&] {
    ++asked;
    if (!readable)
      return QtFuture::makeExceptionalFuture<QMap<int, QList<SvgTemplate>>>(
          std::make_exception_ptr(std::runtime_error("data is not a list")));
    QMap<int, QList<SvgTemplate>> m;
    m[3] = {SvgTemplate{9, "新", "https://x/9.svg", 3, 0}};
    return QtFuture::makeReadyFuture(m);
  };
  auto c = make();
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->loadSvgTemplates(), 5000));
  EXPECT_FALSE(c->svgTemplatesLoaded);
  ASSERT_EQ(TemplatePresets::getTemplatesByCount(2).last().id, "svg_1");
  readable = true;
  // The kind change starts a load by itself because the first one failed. The count of 2 below
  // shows that waiting on loadSvgTemplates afterwards does not ask a third time.
  c->changeJigsawType(2);
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->loadSvgTemplates(), 5000));
  EXPECT_TRUE(c->svgTemplatesLoaded);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(TemplatePresets::getTemplatesByCount(3).last().id, "svg_9");
  // A good list replaces the whole catalogue and is not merged into it, so the old entry for two
  // photos is gone.
  EXPECT_NE(TemplatePresets::getTemplatesByCount(2).last().id, "svg_1");
  c->changeJigsawType(1);
  EXPECT_EQ(asked, 2);
  // Empties the shared catalogue again, so tests that run later do not find svg_9 in it.
  TemplatePresets::setSvgTemplates({});
}

// A canvas beyond the pixel limit is refused before anything is drawn.
TEST_F(JigsawToolControllerTest, AGridCanvasBeyondThePixelLimitIsRefusedWithItsSize) {
  savePath = tmp.filePath(QStringLiteral("huge.png"));
  auto c = make();
  c->addPhotos({photo("a.png", 40, 30), photo("b.png", 40, 30)});
  c->changeJigsawType(2);
  c->selectTemplate(grid("grid_2_1"));
  // 65500 × 65500 is 4,290,250,000 pixels, far above the limit of 150,000,000.
  c->updateJigsawSize(65500, 65500);
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 30000));
  EXPECT_EQ(c->exportStatus, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "拼图导出失败");
  EXPECT_EQ(shown[0].content, "拼图尺寸 65500x65500 超过 150000000 像素上限，请缩小尺寸");
  EXPECT_FALSE(QFile::exists(savePath));
}

TEST_F(JigsawToolControllerTest, GridExportDrawsEachPhotoInItsCellAndSavesAPng) {
  savePath = tmp.filePath(QStringLiteral("out.png"));
  auto c = make();
  c->addPhotos({photo("a.png", 400, 300), photo("b.png", 400, 300)});
  c->changeJigsawType(2);
  c->selectTemplate(grid("grid_2_1"));
  c->updateJigsawSize(2000, 1000);
  // Without a shadow the border and gap keep the plain background colour, so their pixels can be
  // compared exactly.
  c->changeShadowBlur(0);
  c->bgColor = QColor(0, 255, 0);
  c->flipPhotoHorizontal(1);
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 30000));
  EXPECT_EQ(c->exportStatus, 2);
  EXPECT_EQ(c->exportedPath, savePath);
  EXPECT_TRUE(suggestions.first().startsWith("jigsaw_") && suggestions.first().endsWith(".png"));
  const QImage out(savePath);
  ASSERT_EQ(out.size(), QSize(2000, 1000));
  // Border and gap of 15 px; cells 977.5 × 970 at x 15 and 1007.5.
  EXPECT_EQ(out.pixel(5, 500), qRgb(0, 255, 0));
  // Lies in the gap, which runs from 992.5 to 1007.5.
  EXPECT_EQ(out.pixel(1000, 500), qRgb(0, 255, 0));
  EXPECT_EQ(out.pixel(100, 500), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(900, 500), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(1100, 500), qRgb(0, 0, 255));  // mirrored
  EXPECT_EQ(out.pixel(1900, 500), qRgb(255, 0, 0));
  EXPECT_EQ(events, (QStringList{"jigsaw_task_start:-1", "jigsaw_task_finish:1"}));

  // A cancelled save writes nothing and reports result 0.
  savePath.clear();
  events.clear();
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 30000));
  EXPECT_EQ(c->exportStatus, 0);
  EXPECT_EQ(events.last(), "jigsaw_task_finish:0");
}

TEST_F(JigsawToolControllerTest, PsdExportConvertsOffsetsToOutputPixels) {
  QList<PsdJigsawPhotoItem> sent;
  QSize size;
  deps.exportPsdPng = [&](const QString&, const QList<PsdJigsawPhotoItem>& items, quint32 w, quint32 h) {
    sent = items;
    size = QSize(int(w), int(h));
    return QtFuture::makeReadyFuture(QByteArray());
  };
  auto c = make();
  c->addPhotos({"a.jpg", "b.jpg"});
  c->photoSizes = {PhotoSize{400, 100}, std::nullopt};
  c->changeJigsawType(3);
  c->selectTemplate({"psd_t", "t", 2, TemplateType::Psd,
                     PsdLayout{"/t.psd", "/t.png", 1000, 800,
                               {{QRectF(0, 0, 100, 100), std::nullopt}, {QRectF(100, 0, 100, 100), std::nullopt}}}});
  // Has to come before the offsets are set, since a resize rescales the ones already there.
  c->updateJigsawSize(2000, 1600);
  c->imageCellOffsets = {QPointF(500, 40), QPointF(5, 5)};
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 5000));
  EXPECT_EQ(size, QSize(2000, 1600));
  ASSERT_EQ(sent.size(), 2);
  // Preview slot 100 × 100 at zoom 100: a 400 × 100 photo overhangs 150 on
  // each side, so 500 is cut to 150; output slot 200 px wide: ×2.
  EXPECT_FLOAT_EQ(sent[0].offsetX, 300);
  // The photo is exactly as high as the slot, so there is nothing to pan vertically and 40 is cut
  // to 0.
  EXPECT_FLOAT_EQ(sent[0].offsetY, 0);
  // Size unread: the slot's own size, no overhang.
  EXPECT_FLOAT_EQ(sent[1].offsetX, 0);
  EXPECT_EQ(c->exportStatus, 0);  // nothing came back to save
}

TEST_F(JigsawToolControllerTest, LongExportShowsTheEnginesOwnFailureAndProgress) {
  QList<double> progress;
  deps.exportLongJpeg = [](const LongJigsawRequest& r, LongJigsawProgress onProgress) {
    EXPECT_EQ(r.items.size(), 2);
    EXPECT_EQ(r.border, 15);
    EXPECT_EQ(r.quality, 95);
    EXPECT_TRUE(r.subsample);
    // Reports progress before failing, so one run covers both the progress display and the error
    // message.
    onProgress({"jigsaw_export", 1, 2, 0.5, "正在合并图片 1/2"});
    return QtFuture::makeExceptionalFuture<QByteArray>(
        std::make_exception_ptr(EngineException(QStringLiteral("长图尺寸 1x70000 超过 TurboJPEG 上限 65500，请减少照片数量或缩小尺寸"))));
  };
  auto c = make();
  // Samples the progress at each change, since the values passed on the way can no longer be read
  // from the field once the export has ended.
  QObject::connect(c.get(), &JigsawToolController::changed, [&] { progress << c->exportProgress; });
  c->addPhotos({"a.jpg", "b.jpg"});
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 5000));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "长图导出失败");
  EXPECT_TRUE(shown[0].content.startsWith("长图尺寸 1x70000"));
  EXPECT_EQ(c->exportStatus, 0);
  EXPECT_TRUE(progress.contains(20));
  // The engine's 0.5 arrives as 42.5 and not as 50: its work is only one stretch of the whole bar.
  EXPECT_TRUE(progress.contains(42.5));
}

// The real engine: op 25 composes the strip, op 118 hands it over once.
TEST_F(JigsawToolControllerTest, LongExportThroughTheEngineWritesA422Jpeg) {
  // The engine library is shared by the process, so it is loaded only if an earlier test has not
  // done so.
  if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  deps.exportLongJpeg = &exportLongJigsawJpeg;
  savePath = tmp.filePath(QStringLiteral("strip.jpg"));
  auto c = make();
  c->addPhotos({photo("a.png", 400, 300), photo("b.png", 400, 300)});
  // Only the width is set. The height of 1800 comes from two photos of 846, two borders of 36 and
  // a gap of 36.
  c->jigsawWidth = 1200;
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 60000));
  ASSERT_EQ(c->exportStatus, 2) << (shown.empty() ? "" : shown[0].content.toStdString());
  EXPECT_EQ(c->exportProgress, 100);
  EXPECT_EQ(c->exportProgressText, "导出完成");
  // 36 px border and gap, photos 1128 × 846.
  EXPECT_EQ(zv::testing_support::toolOutput(QStringLiteral("identify"),
                                            {QStringLiteral("-format"), QStringLiteral("%w %h %Q %[jpeg:sampling-factor]"),
                                             savePath}),
            QStringLiteral("1200 1800 95 2x1,1x1,1x1"));

  // A photo gone since it was laid out is left out and named; the strip
  // holds the other one.
  c->photos[1] = tmp.filePath(QStringLiteral("missing.png"));
  // The size is given by hand so that the missing file still counts as a photo of known size; that
  // it is gone comes out only during the export.
  c->photoSizes[1] = PhotoSize{400, 300};
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 60000));
  ASSERT_EQ(c->exportStatus, 2) << (shown.empty() ? "" : shown[0].content.toStdString());
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(c->exportSkipped.size(), 1);
  EXPECT_EQ(c->exportSkipped[0].path, c->photos[1]);
  EXPECT_EQ(c->exportSkipped[0].reason, QStringLiteral("文件不存在"));
  // One photo of 846 and two borders of 36 make 918; the gap goes along with the photo left out.
  EXPECT_EQ(zv::testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), savePath}),
            QStringLiteral("1200 918"));

  // None can be read: it fails, naming the file and why.
  c->photos[0] = tmp.filePath(QStringLiteral("gone.png"));
  c->photoSizes[0] = PhotoSize{400, 300};
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 60000));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "长图导出失败");
  EXPECT_TRUE(shown[0].content.contains(QStringLiteral("gone.png")) && shown[0].content.contains(QStringLiteral("文件不存在")))
      << shown[0].content.toStdString();
  EXPECT_FALSE(shown[0].content.contains(tmp.path())) << "names, not paths";
}

// The real store and engine: an imported PSD becomes the selected template
// with its canvas size, a broken one shows why, and op 26 fills the slot.
TEST_F(JigsawToolControllerTest, PsdTemplatesImportSelectAndExportThroughTheEngine) {
  if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  namespace pt = zv::psd::testing;
  pt::TestDocument d;
  // The document's size becomes the canvas size on import, and the layer "照片1", 200 × 100 at (50,
  // 40), becomes the photo slot.
  d.width = 1000;
  d.height = 800;
  d.layers = pt::layer_section({pt::solid_layer("背景", 0, 0, 1000, 800, 200, 180, 160),
                                pt::solid_layer("照片1", 50, 40, 200, 100, 0, 0, 0)})
                 .b;
  const auto bytes = pt::psd_bytes(d);
  const QString good = tmp.filePath(QStringLiteral("Wedding.PSD")), bad = tmp.filePath(QStringLiteral("bad.psd"));
  QFile g(good), b(bad);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
  g.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  // Too short for a PSD header, and its signature is not "8BPS", so the import has to fail.
  b.write("8BPX");
  // Closing flushes the buffered bytes; the import opens the files by path and would otherwise
  // find them incomplete.
  g.close(), b.close();
  QString picked = good;
  deps.pickPsdFile = [&picked] { return QtFuture::makeReadyFuture(picked); };
  deps.exportPsdPng = &exportPsdJigsawPng;
  savePath = tmp.filePath(QStringLiteral("psd_out.png"));
  auto c = make();
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->importPsdTemplate(), 60000));
  ASSERT_TRUE(c->selectedTemplate) << (shown.empty() ? "no message" : shown[0].content.toStdString()) << " metas "
                                   << c->psdTemplateMetas.size() << " files "
                                   << QDir(deps.psdTemplateFolder).entryList(QDir::Files).join(",").toStdString();
  // The id comes from the file name without its suffix, which may be in capitals.
  EXPECT_EQ(c->selectedTemplate->id, "psd_Wedding");
  EXPECT_EQ(c->jigsawType, 3);
  EXPECT_EQ(c->jigsawWidth, 1000);
  EXPECT_EQ(c->jigsawHeight, 800);

  picked = bad;
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->importPsdTemplate(), 60000));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "无法导入 PSD");
  EXPECT_TRUE(shown[0].content.contains(QStringLiteral("详情：")));
  // A failed import must not disturb the template selected before it.
  EXPECT_EQ(c->selectedTemplate->id, "psd_Wedding");

  // 400 × 200 has the slot's own 2:1 shape, so the photo fills it without cropping and changes
  // colour in the slot's middle, at x 150.
  c->addPhoto(photo("p.png", 400, 200));
  ASSERT_TRUE(zv::testing_support::awaitFuture(c->exportJigsaw(), 60000));
  ASSERT_EQ(c->exportStatus, 2);
  const QImage out(savePath);
  ASSERT_EQ(out.size(), QSize(1000, 800));
  EXPECT_EQ(qRed(out.pixel(60, 90)), 255);   // the photo's red half inside the slot
  EXPECT_EQ(qBlue(out.pixel(240, 90)), 255);  // its blue half
  // The grey comes from the composite image stored in the file, not from the background layer,
  // whose colour is (200, 180, 160).
  EXPECT_EQ(out.pixel(500, 500), qRgb(128, 128, 128));  // the stored composite elsewhere
}

}  // namespace
