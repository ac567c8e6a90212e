// The inpaint page's state without its widgets: stroke units, the brush
// keys, undo against the preview, imports, and single runs, batches and
// exports through the real engine on the grey-filling test model.
#include "controller/inpaint/ip_project_detail_controller.h"

#include "data/inpaint/ip_project_repository.h"
#include "service/export/running_exports.h"
#include "service/inpaint/ip_edit_store.h"
#include "service/native/engine_lib.h"
#include "service/native/inpaint_service.h"
#include "service/native/system_operations.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "bad_photo_folder.h"
#include "user_rights_held.h"
#include "database/pr_db_fixture.h"
#include "engine_call_waits.h"
#include "model/model_test_env.h"
#include "tool_output.h"

namespace zv {
namespace {

using testing_support::awaitResult;

// The pack loads the grey stand-in instead of the downloaded model files.
class IpGreyInpaint : public InpaintService {
 public:
  // The override swaps only the weights: the call still goes through loadModel under the name
  // "lama_inpaint", so runs pass through the real engine. Repaired areas come out near grey 128,
  // which the pixel checks in the export test rely on.
  QFuture<void> ensureModelLoaded() override {
    return loadModel(QStringLiteral("lama_inpaint"), model_testing::onnxModelsDir() + QStringLiteral("/lama_grey.onnx"),
                     QString());
  }
  // Resolves at once without asking the engine to unload anything, so closing one controller and
  // opening the next inside a test does not depend on an unload finishing.
  QFuture<QString> releaseEngine() override { return QtFuture::makeReadyFuture(QString()); }
};

// Waits up to 120 s through the test helper. The blocking waitForFinished runs only when that wait
// reports success, so a future that never ends fails the test instead of hanging it; on a finished
// future it rethrows a stored exception.
void ipFinishFuture(QFuture<void> f) {
  if (testing_support::awaitFuture(f, 120000)) f.waitForFinished();
}

// Gives each test a database with one project and records what the controller sends to its service
// callbacks. The callbacks capture the fixture, so a controller must be gone before it; the tests
// ensure this by holding controllers as locals.
class IpDetail : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    // The engine library is bound once per process, so later tests find it bound already and skip
    // the load.
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    ASSERT_TRUE(EngineLib::instance().isBound());
    const qint64 id = awaitResult(IpProjectRepository(db()).createProject(QStringLiteral("穿帮")));
    project_ = *awaitResult(IpProjectRepository(db()).getProject(id));
  }

  // Starts from the default services and replaces the ones a test must control or observe. The
  // rest, among them the edit files and the export, keep their default behaviour.
  IpDetailServices services(bool modelsReady = true) {
    IpDetailServices s = defaultIpDetailServices();
    s.database = &db();
    s.inpaint = std::make_shared<IpGreyInpaint>();
    s.checkModels = [modelsReady] { return QtFuture::makeReadyFuture(modelsReady); };
    s.notify = [this](const IpNotice& n) { notices_ << n; };
    s.showLoading = [this](const QString& m, int total) { overlays_ << QStringLiteral("%1/%2").arg(m).arg(total); };
    s.releaseLoading = [this] { ++releases_; };
    s.openFolder = [this](const QString& f) { opened_ << f; };
    // A missing result is recorded as -1, so a start event without one reads "inpaint_task_start
    // -1" and a successful finish reads "inpaint_task_finish 1".
    s.track = [this](const QString& e, const TrackOptions& o) { tracked_ << QStringLiteral("%1 %2").arg(e).arg(o.result.value_or(-1)); };
    return s;
  }
  // Returns only after start() has finished, so stored photos are loaded. Each call opens the same
  // project, so a second controller sees the photos the first one left.
  std::unique_ptr<IpProjectDetailController> open(double ratio = 1, bool modelsReady = true) {
    auto c = std::make_unique<IpProjectDetailController>(project_, services(modelsReady), QStringList{}, ratio);
    ipFinishFuture(c->start());
    return c;
  }
  // Writes a plain green photo and returns its path. The name may hold a subfolder, which is
  // created first. Green 160 and red 20 lie well away from the model's grey, so repaired and
  // untouched pixels can be told apart.
  QString photo(const QString& name, QSize size, const char* format = "JPG") {
    QImage img(size, QImage::Format_RGB888);
    img.fill(QColor(20, 160, 60));
    const QString path = tempPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(img.save(path, format, 95));
    return path;
  }
  // Flattens the notices to "title" or "title|content" so that one string comparison covers both.
  // The list grows over the whole test, which is why later checks skip the earlier entries with
  // mid().
  QStringList noticeTexts() const {
    QStringList out;
    for (const IpNotice& n : notices_) out << (n.content.isEmpty() ? n.title : n.title + QLatin1Char('|') + n.content);
    return out;
  }
  // A stroke from a to b on the current photo.
  static void paint(IpProjectDetailController& c, QPointF a, QPointF b, bool erase = false) {
    // This assertion leaves only paint(), not the calling test, so after a refused stroke the test
    // goes on and its later checks fail too.
    ASSERT_TRUE(c.startStroke(a, erase));
    c.extendStroke(b);
    c.commitStroke();
  }

  // The row as read in SetUp. It is not refreshed, so tests that check the stored photo count read
  // the project again through the repository.
  IpProject project_;
  QList<IpNotice> notices_;
  QStringList overlays_;
  int releases_ = 0;
  QStringList opened_;
  QStringList tracked_;
};

TEST_F(IpDetail, StrokeUnitsFollowTheDeviceRatioAndTheBrushKeysRepeat) {
  auto c = open(1.5);
  EXPECT_EQ(c->brushLabelValue(), 15);  // no photo: a side of 100
  ipFinishFuture(c->importPaths({photo("big.jpg", {3000, 2000})}));
  ASSERT_NE(c->current(), nullptr);
  // 3000 px over the device ratio 1.5 gives 2000 logical units, and 2000 px gives 1333.333. The
  // brush follows the shorter side: 0.15 × 1333.333 = 200.
  EXPECT_DOUBLE_EQ(c->current()->width, 2000);
  EXPECT_NEAR(c->current()->height, 1333.333, 0.001);
  EXPECT_DOUBLE_EQ(c->brushRadiusLogical(), 200);
  EXPECT_EQ(c->brushLabelValue(), 200);

  // Outside the photo nothing starts; a drag leaving it stays on its edge.
  EXPECT_FALSE(c->startStroke({-1, 10}, false));
  EXPECT_FALSE(c->startStroke({10, 1333.2}, false));  // past (2000 - 1) / 1.5
  // The end point is clamped to the last pixel, x = (3000 - 1) / 1.5 = 1999.33 and y = 0.
  // Multiplied by 1.5 this gives the 2999 and 0 expected below, and the start 100 becomes 150.
  paint(*c, {100, 100}, {5000, -40});
  const auto engine = c->engineStrokesFor(*c->current());
  ASSERT_EQ(engine.size(), 1u);
  // Points are a flat x, y, x, y list, so two points make four numbers.
  ASSERT_EQ(engine[0].points.size(), 4u);
  EXPECT_FLOAT_EQ(engine[0].points[0], 150);
  EXPECT_FLOAT_EQ(engine[0].points[1], 150);
  EXPECT_NEAR(engine[0].points[2], 2999, 1e-3);
  EXPECT_FLOAT_EQ(engine[0].points[3], 0);
  EXPECT_FLOAT_EQ(engine[0].brushRadius, 300);

  // "[" once: one step; held: more steps after the wait, none after release.
  bool held = true;
  // The first step is taken inside the call, 0.15 to 0.14, before any timer fires. Later steps
  // need the event loop, so the test waits with qWaitFor.
  c->startBrushRepeat(true, [&held] { return held; });
  EXPECT_NEAR(c->brushRatio(), 0.14, 1e-9);
  EXPECT_EQ(c->brushRepeat(), IpBrushRepeat::decrease);
  // Two more steps, 0.13 and 0.12, pass the limit. They come after the 400 ms delay and one 60 ms
  // interval.
  EXPECT_TRUE(QTest::qWaitFor([&] { return c->brushRatio() < 0.125; }, 5000));
  held = false;
  // The release is noticed by asking the callback, not by an event, so the mode returns to none
  // only at a later tick.
  EXPECT_TRUE(QTest::qWaitFor([&] { return c->brushRepeat() == IpBrushRepeat::none; }, 5000));
  const double stopped = c->brushRatio();
  // 300 ms is five repeat intervals, enough for a timer left running to show itself as a changed
  // ratio.
  QTest::qWait(300);
  EXPECT_DOUBLE_EQ(c->brushRatio(), stopped);
  // Held to the end, the ratio stops at its floor.
  held = true;
  c->startBrushRepeat(true, [&held] { return held; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return c->brushRatio() <= 0.005; }, 20000));
  // The callback still reports the key as down, so the repeat is ended explicitly here.
  c->cancelBrushRepeat();
  EXPECT_DOUBLE_EQ(c->brushRatio(), 0.005);

  auto tiny = open(1);
  ipFinishFuture(tiny->importPaths({photo("tiny.png", {10, 10}, "PNG")}));
  // The project already holds big.jpg from the first controller, so the new photo is at index 1
  // and must be selected before its size is checked.
  ipFinishFuture(tiny->selectImage(1));
  ASSERT_TRUE(tiny->current() && tiny->current()->dimensionsLoaded);
  tiny->setBrushRatio(0.005);
  EXPECT_DOUBLE_EQ(tiny->brushRadiusLogical(), 1);  // not 0.05
}

TEST_F(IpDetail, ImportsRefuseDuplicatesAndShowTheOverlayFromTwelvePhotos) {
  // With the model check answering false, an import is refused with a notice.
  auto notReady = open(1, false);
  ipFinishFuture(notReady->importPaths({photo("a.jpg", {40, 30})}));
  EXPECT_EQ(noticeTexts(), QStringList{"请先下载模型后再导入照片"});
  // The first controller is closed before another opens the same project, and its notice is
  // cleared so that the offsets below count from zero.
  notReady.reset();
  notices_.clear();

  auto c = open();
  QStringList eleven;
  for (int i = 0; i < 11; ++i) eleven << photo(QStringLiteral("e/%1.jpg").arg(i), {40, 30});
  // Twelve paths are passed but one repeats, leaving eleven photos. No overlay appears, so the
  // threshold of 12 applies to the photos left after duplicates are dropped.
  ipFinishFuture(c->importPaths(eleven + QStringList{eleven.first()}));
  EXPECT_EQ(c->images().size(), 11);
  EXPECT_TRUE(overlays_.isEmpty());
  QStringList twelve;
  for (int i = 0; i < 12; ++i) twelve << photo(QStringLiteral("t/%1.jpg").arg(i), {40, 30});
  ipFinishFuture(c->importPaths(twelve));
  EXPECT_EQ(overlays_, QStringList{"正在导入照片/12"});
  // The single overlay is released exactly once; a missing release would leave it over the page.
  EXPECT_EQ(releases_, 1);
  // The path "e/./0.jpg" is another spelling of a photo already imported and must count as the
  // same file.
  ipFinishFuture(c->importPaths({tempPath("e/./0.jpg")}));
  ipFinishFuture(c->importPaths({eleven[1], twelve[2]}));
  // The first two notices belong to the imports of 11 and 12 photos. A single repeated photo and
  // several repeated photos get different texts.
  EXPECT_EQ(noticeTexts().mid(2), (QStringList{"照片重复了，请重新导入", "照片均已存在，无需导入"}));
  EXPECT_EQ(c->images().size(), 23);
  // The count is read back from the database, so the stored number is checked as well as the list
  // in memory.
  EXPECT_EQ(awaitResult(IpProjectRepository(db()).getProject(project_.id))->imageCount, 23);

  // A text named .jpg and an empty file are named and not counted.
  const QString fake = tempPath("bad/fake.jpg"), zero = tempPath("bad/zero.jpg");
  QDir().mkpath(QFileInfo(fake).absolutePath());
  for (const auto& [path, bytes] : {std::pair{fake, QByteArray("notes")}, std::pair{zero, QByteArray()}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  ipFinishFuture(c->importPaths({fake, photo(QStringLiteral("bad/good.jpg"), {40, 30}), zero}));
  // Four notices came before. The skipped files are reported first, in the order they were passed,
  // and the success text counts only the one good photo.
  EXPECT_EQ(noticeTexts().mid(4),
            (QStringList{"已跳过 2 张：fake.jpg（不是可识别的图片）、zero.jpg（文件为空）", "成功导入1张照片"}));
  EXPECT_EQ(c->images().size(), 24);
  EXPECT_EQ(awaitResult(IpProjectRepository(db()).getProject(project_.id))->imageCount, 24);
}

TEST_F(IpDetail, UndoBelowThePreviewDropsItAndReopeningRestoresStrokesAndPreview) {
  auto c = open();
  ipFinishFuture(c->importPaths({photo("one.jpg", {64, 48})}));
  // Three separate vertical strokes at x = 10, 20 and 30, so that undo can step below the number
  // covered by the preview.
  for (int i = 0; i < 3; ++i) paint(*c, {10.0 + 10 * i, 10}, {10.0 + 10 * i, 30});
  EXPECT_TRUE(c->canRunSingleInpaint());
  ipFinishFuture(c->runInpaint());
  ASSERT_NE(c->shownPreview(), nullptr);
  EXPECT_TRUE(c->current()->hasEdits);
  // The run marks all three strokes as confirmed, meaning the preview shows them. With nothing
  // newer to repair, a second run is not offered.
  EXPECT_EQ(c->current()->confirmedStrokeCount, 3);
  EXPECT_FALSE(c->canRunSingleInpaint());
  const qint64 id = c->current()->id;
  const QString jpeg = IpEditStore::previewCachePath(project_.path, id);
  // The preview file is polled for, as the end of the run's future is not taken to mean that it is
  // on disk.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(jpeg); }, 10000));
  EXPECT_EQ(testing_support::toolOutput("identify", {"-format", "%m %Q", jpeg}), QStringLiteral("JPEG 98"));

  // Reopened: the strokes come back from the edit file, the preview from its JPEG.
  c.reset();
  // The old controller was destroyed first, so what appears now can only come from the database
  // and the project's files.
  c = open();
  ASSERT_EQ(c->images().size(), 1);
  EXPECT_EQ(c->current()->strokes.size(), 3);
  // start() is not relied on to have the preview ready, so the test waits for it to show.
  EXPECT_TRUE(QTest::qWaitFor([&] { return c->shownPreview() != nullptr; }, 10000));

  c->undo();
  // Undo leaves two strokes, fewer than the three in the preview. The confirmed count drops with
  // them, and the preview and its file go, since they show a stroke that no longer exists.
  EXPECT_EQ(c->current()->confirmedStrokeCount, 2);
  EXPECT_EQ(c->shownPreview(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(jpeg); }, 10000));
  EXPECT_FALSE(c->canRunSingleInpaint());  // all remaining strokes count as confirmed
  c->redo();
  // Redo brings back the third stroke but not the preview: 3 strokes against 2 confirmed means
  // there is work again.
  EXPECT_TRUE(c->canRunSingleInpaint());
  c->undo();
  paint(*c, {50, 40}, {55, 40});
  // The stroke count is 3 again, as when the preview was made, but the last stroke is a different
  // one. Only the lowered confirmed count shows that a run is needed.
  EXPECT_TRUE(c->canRunSingleInpaint());
  EXPECT_EQ(c->current()->redoStack.size(), 0);
  // Writes the edits now instead of waiting for the 300 ms save delay, so the file can be read on
  // the next line.
  ipFinishFuture(c->flushSaveCurrent());
  const std::optional<IpImageEditData> onDisk = awaitResult(IpEditStore::loadEditData(project_.path, id));
  ASSERT_TRUE(onDisk.has_value());
  EXPECT_EQ(onDisk->strokes.size(), 3);
  EXPECT_EQ(onDisk->confirmedStrokeCount, 2);
  // An erase stroke alone is no mask.
  c->clearMask();
  paint(*c, {5, 5}, {9, 9}, true);
  EXPECT_FALSE(c->canRunSingleInpaint());
  ipFinishFuture(c->flushSaveCurrent());
  const std::optional<IpImageEditData> erased = awaitResult(IpEditStore::loadEditData(project_.path, id));
  ASSERT_TRUE(erased.has_value());
  // A lone erase stroke makes no mask, yet it is still saved as an edit.
  EXPECT_EQ(erased->strokes.size(), 1);
}

TEST_F(IpDetail, TwelveRepairedPhotosKeepTenDecodedAndAnEvictedOneComesBackFromItsJpeg) {
  auto c = open();
  QStringList paths;
  for (int i = 0; i < 12; ++i) paths << photo(QStringLiteral("l/%1.jpg").arg(i), {48, 32});
  ipFinishFuture(c->importPaths(paths));
  for (int i = 0; i < 12; ++i) {
    // Strokes and single runs act on the current photo, so each one is selected before painting.
    ipFinishFuture(c->selectImage(i));
    paint(*c, {10, 10}, {20, 10});
    ipFinishFuture(c->runInpaint());
    ASSERT_NE(c->shownPreview(), nullptr) << i;
  }
  // Twelve previews were made and the memory cache holds ten, so two decoded images were dropped.
  EXPECT_EQ(c->memoryCacheSize(), 10);
  ipFinishFuture(c->selectImage(0));
  // The preview is back by the time the select future ends, and the cache stays at ten because
  // another entry makes room.
  EXPECT_NE(c->shownPreview(), nullptr);
  EXPECT_EQ(c->memoryCacheSize(), 10);
  // The repaired count comes from the photos' edits, so dropping decoded images does not lower it.
  EXPECT_EQ(c->repairedCount(), 12);
}

TEST_F(IpDetail, BatchAndExportThroughTheEngineWriteEachFormatAndCountFailures) {
  auto c = open();
  // Two photos share a file name in different folders, which forces the export to rename one of
  // them.
  const QString a = photo("x/IMG_1.jpg", {160, 120});
  const QString b = photo("y/IMG_1.jpg", {160, 120});
  const QString p = photo("z/flat.png", {160, 120}, "PNG");
  const QString gone = photo("z/gone.jpg", {160, 120});
  ipFinishFuture(c->importPaths({a, b, p, gone}));
  ASSERT_EQ(c->images().size(), 4);
  for (int i = 0; i < 4; ++i) {
    ipFinishFuture(c->selectImage(i));
    paint(*c, {40, 60}, {80, 60});
  }
  // Deleted only after import and painting, so the failure happens inside the batch and not
  // earlier.
  ASSERT_TRUE(QFile::remove(gone));
  EXPECT_EQ(c->pendingInpaintCount(), 4);
  EXPECT_TRUE(c->canRunBatchInpaint());
  ipFinishFuture(c->runBatchInpaint());
  // One failing photo does not stop the batch: the other three are repaired and the failed one is
  // named with its reason.
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("批量修复完成|成功 3 张，失败 1 张\n失败的照片：gone.jpg（无法打开文件：文件不存在）"));
  EXPECT_TRUE(notices_.last().stays);  // an outcome with failures stays until closed
  EXPECT_TRUE(notices_.last().details.isEmpty());
  EXPECT_EQ(c->repairedCount(), 3);
  // The failed photo stays pending, so a later batch tries it again.
  EXPECT_EQ(c->pendingInpaintCount(), 1);
  ipFinishFuture(c->runBatchInpaint());  // only the missing file is left
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("批量修复完成|成功 0 张，失败 1 张\n失败的照片：gone.jpg（无法打开文件：文件不存在）"));

  // A stroke painted after its preview is exported too.
  ipFinishFuture(c->selectImage(0));
  paint(*c, {20, 100}, {30, 100});
  const QString out = tempPath("out");
  QFuture<void> run = c->exportTo(out);
  // Checked before the future is awaited: the export must be registered as running by the time
  // exportTo returns.
  EXPECT_TRUE(RunningExports::instance().isRunning());
  ipFinishFuture(run);
  EXPECT_FALSE(RunningExports::instance().isRunning());
  // The unrepaired gone.jpg is neither exported nor counted as a failure.
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("成功|保存完成：成功处理 3 张图片"));
  const QString dir = QDir(out).filePath("修复结果");
  EXPECT_EQ(opened_, QStringList{dir});
  EXPECT_EQ(tracked_, (QStringList{"inpaint_task_start -1", "inpaint_task_finish 1"}));
  const QString second = QString::number(c->images()[1].id) + "_IMG_1.jpg";
  // The second IMG_1.jpg gets its photo id as a prefix. The name order is case sensitive: digits,
  // then "IMG", then "flat".
  EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{second, "IMG_1.jpg", "flat.png"}));
  EXPECT_EQ(testing_support::toolOutput("identify", {"-format", "%m", QDir(dir).filePath("flat.png")}), QStringLiteral("PNG"));
  EXPECT_EQ(testing_support::toolOutput("identify", {"-format", "%m %Q", QDir(dir).filePath("IMG_1.jpg")}),
            QStringLiteral("JPEG 98"));
  const QImage repaired(QDir(dir).filePath("IMG_1.jpg"));
  ASSERT_EQ(repaired.size(), QSize(160, 120));
  // Accepts red and green within 12 of 128. The source colour, 20 and 160, misses by 108 and 32,
  // so JPEG noise cannot confuse the two.
  const auto grey = [](QRgb px) { return qAbs(qRed(px) - 128) < 12 && qAbs(qGreen(px) - 128) < 12; };
  EXPECT_TRUE(grey(repaired.pixel(60, 60)));   // inside the first stroke
  EXPECT_TRUE(grey(repaired.pixel(25, 100)));  // the stroke after the preview
  // The brush radius is 0.15 × 120 = 18 px, while this pixel lies about 86 px from the nearest
  // stroke end, so it must keep its green.
  EXPECT_FALSE(grey(repaired.pixel(150, 10)));  // far outside
  EXPECT_GT(qGreen(repaired.pixel(150, 10)), 140);

  // Repaired photos gone before the export are each named, past the text's
  // five in the bar's list, and the others are still written.
  QStringList doomed;
  for (int i = 0; i < 6; ++i) doomed << photo(QStringLiteral("w/gone_%1.jpg").arg(i), {64, 48});
  ipFinishFuture(c->importPaths(doomed));
  ASSERT_EQ(c->images().size(), 10);
  // The first four photos are already there, so the six new ones have the indexes 4 to 9.
  for (int i = 4; i < 10; ++i) {
    ipFinishFuture(c->selectImage(i));
    paint(*c, {10, 10}, {20, 10});
  }
  ipFinishFuture(c->runBatchInpaint());
  // Three from the first batch plus six new ones; gone.jpg still fails.
  ASSERT_EQ(c->repairedCount(), 9);
  for (const QString& p : doomed) ASSERT_TRUE(QFile::remove(p));
  // The earlier export is removed, so the file count below shows only what the next export writes.
  ASSERT_TRUE(QDir(dir).removeRecursively());
  ipFinishFuture(c->exportTo(out));
  const QString summary = noticeTexts().last();
  EXPECT_TRUE(summary.startsWith(QStringLiteral("完成|保存完成：成功 3 张，失败 6 张\n失败的照片：gone_0.jpg（")))
      << summary.toStdString();
  EXPECT_TRUE(summary.endsWith(QStringLiteral("）等 6 张")) || summary.endsWith(QStringLiteral("） 等 6 张")))
      << summary.toStdString();
  EXPECT_FALSE(summary.contains(QStringLiteral("gone_5.jpg"))) << "more than five named in the text";
  EXPECT_TRUE(notices_.last().stays);
  const QStringList listed = notices_.last().details;
  // The text names at most five photos, while the details list holds all six in photo order.
  ASSERT_EQ(listed.size(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(listed[i].startsWith(QStringLiteral("gone_%1.jpg：").arg(i))) << listed[i].toStdString();
    EXPECT_TRUE(listed[i].contains(QStringLiteral("文件不存在"))) << listed[i].toStdString();
    EXPECT_FALSE(listed[i].contains(QLatin1Char('/'))) << "a path in the list";
  }
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 3);

  // A folder that cannot be made fails the export with a named reason.
  QFile blocker(tempPath("blocked"));
  // A plain file takes the place of the chosen folder, so no subfolder can be created under it.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ipFinishFuture(c->exportTo(tempPath("blocked")));
  EXPECT_TRUE(noticeTexts().last().startsWith("错误|保存失败: 无法创建文件夹: ")) << noticeTexts().last().toStdString();
  // A failed export still sends its finish event, with result 0, and clears the running flag.
  EXPECT_EQ(tracked_.last(), QStringLiteral("inpaint_task_finish 0"));
  EXPECT_FALSE(c->exporting());
}

// A folder of 100 files, 40 of them bad in four ways and ten cut short, as
// a user who may not read what the superuser could: the import takes and
// counts the photos it can read, names the rest, and the batch and the
// export write the good ones and name the cut ones.
TEST_F(IpDetail, AFolderWithBadFilesImportsRepairsAndExportsTheGoodOnes) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tempPath("客片")));
  // The object stays in scope to the end, so import, batch and export all run under it. Whether it
  // binds decides which files count as unreadable, so the expected lists are asked for afterwards.
  const testing_support::UserRightsHeld rights;
  const bool binds = rights.binds();
  const QStringList taken = folder.taken(binds);
  const QStringList skipped = folder.skipped(binds);
  const QStringList cut = folder.of(testing_support::BadPhotoFolder::Kind::truncated);

  auto c = open();
  ipFinishFuture(c->importPaths(folder.all()));
  QStringList imported;
  for (const IpImageEditState& m : c->images()) imported << m.path;
  // Compares the order too: photos keep the order of the passed paths.
  EXPECT_EQ(imported, taken);
  ASSERT_GE(notices_.size(), 2);
  // The last notice reports the success, so the one about skipped files is second to last.
  const IpNotice& told = notices_[notices_.size() - 2];
  EXPECT_EQ(told.title, QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join(QStringLiteral("、")) +
                            QStringLiteral(" 等"));
  EXPECT_EQ(told.details, skipped);
  EXPECT_TRUE(told.stays);
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("成功导入%1张照片").arg(taken.size()));

  for (int i = 0; i < c->images().size(); ++i) {
    ipFinishFuture(c->selectImage(i));
    paint(*c, {10, 10}, {30, 20});
  }
  ipFinishFuture(c->runBatchInpaint());
  // Cut photos are imported, since they are among the taken ones, but they fail in the repair and
  // are subtracted here.
  const int good = int(taken.size()) - int(cut.size());
  const auto expectCutNamed = [&](const QString& head) {
    const IpNotice& n = notices_.last();
    const QString text = n.title + QLatin1Char('|') + n.content;
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    EXPECT_TRUE(n.stays);
    ASSERT_EQ(n.details.size(), cut.size()) << text.toStdString();
    for (int i = 0; i < cut.size(); ++i) {
      EXPECT_TRUE(n.details[i].startsWith(QFileInfo(cut[i]).fileName() + QStringLiteral("："))) << n.details[i].toStdString();
      EXPECT_FALSE(n.details[i].contains(QLatin1Char('/'))) << n.details[i].toStdString();
      // Rejects two Latin words in a row, such as "cannot open", so raw English library messages
      // do not reach the user. A file name like IMG_0009.jpg does not match.
      EXPECT_FALSE(n.details[i].contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,} [a-z]{3,}")))) << n.details[i].toStdString();
    }
  };
  expectCutNamed(QStringLiteral("批量修复完成|成功 %1 张，失败 10 张\n失败的照片：IMG_0009.jpg（").arg(good));
  EXPECT_EQ(c->repairedCount(), good);

  const QString out = tempPath("out");
  ipFinishFuture(c->exportTo(out));
  // The cut photos were never repaired, so the export leaves them out and reports plain success.
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("成功|保存完成：成功处理 %1 张图片").arg(good));
  EXPECT_EQ(QDir(QDir(out).filePath("修复结果")).entryList(QDir::Files).size(), good);
}

}  // namespace
}  // namespace zv
