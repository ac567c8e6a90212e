/*
 * Drives three tool controllers with fake work functions in place of the engine, and checks the
 * fields, notices, events and opened folders they leave behind. A test sets up a controller by its
 * setters or public fields, starts a run that returns a future, waits for that future and then
 * asserts. ToolHookLog gathers what the controller sends through its hooks. Its lambdas point back
 * at the log, so the log has to be declared before the controller and outlive it. Where timing
 * matters, the fake hands out promises that the test finishes by hand, which decides when each
 * step of the run moves on.
 */
#include <QDir>
#include <QFile>
#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <QPromise>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "controller/tools/batch_compress_tool_controller.h"
#include "controller/tools/image_to_pdf_tool_controller.h"
#include "controller/tools/raw_embedded_jpg_tool_controller.h"
#include "file_permissions_enforced.h"
#include "future_wait.h"
#include "service/native/engine_errors.h"

namespace zv {
namespace {

using testing_support::awaitFuture;

// What a controller told its dialog and the tracking service.
struct ToolHookLog {
  QList<InfoBarNotice> notices;
  QList<QPair<QString, TrackOptions>> events;
  QStringList opened;
  // The hooks hold this object's address, so the log must stay where it is, neither copied nor
  // moved, for as long as a controller may call them.
  ToolRunHooks hooks() {
    ToolRunHooks h;
    h.notify = [this](const InfoBarNotice& n) { notices << n; };
    // The module argument is dropped here, so no test in this file notices a wrong module name;
    // only the event and its options are recorded.
    h.track = [this](const QString& event, const QString&, const TrackOptions& o) { events.append({event, o}); };
    h.openFolder = [this](const QString& folder) { opened << folder; };
    return h;
  }
};

// ASSERT_TRUE needs a void function and leaves only this helper: the calling test goes on after a
// failed open, with the failure recorded. Closing happens in QFile's destructor, so the bytes are
// on disk by the time the caller reads them.
void touchToolFile(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A success with the target reached; tests of failure build their own result and leave both flags
// at their defaults.
BatchCompressResult compressOk(const QString& in) {
  BatchCompressResult r;
  r.success = r.targetReached = true;
  r.inputPath = in.toStdString();
  r.outputPath = (in + QStringLiteral(".out")).toStdString();
  return r;
}

TEST(BatchCompressTool, ValidationReadsOnlyTheBoxOfTheMode) {
  // maxLongEdge and targetKb are what the controller must hold after a successful check; rows that
  // fail leave them unchecked.
  struct Case {
    int mode, unit;
    QString edge, target;
    bool ok;
    QString message;
    quint32 maxLongEdge;
    qint64 targetKb;
  };
  // Mode 0 reads the edge and mode 1 the target, so "abc" in the other box does no harm. Too large
  // a number is capped, not refused: 99999 becomes 32000. Unit 1 multiplies by 1024, so 2 gives
  // 2048 KB and 999999 stops at the cap of 1048576 KB; unit 0 takes 500 as it is. The value of the
  // mode not in use ends up 0.
  const Case cases[] = {
      {0, 0, {}, {}, false, QStringLiteral("按尺寸模式下，长边需要填写"), 0, 0},
      {0, 0, QStringLiteral("0"), {}, false, QStringLiteral("最大边必须大于 0"), 0, 0},
      {0, 0, QStringLiteral("99999"), QStringLiteral("0"), true, {}, 32000, 0},
      {0, 0, QStringLiteral(" 1200 "), QStringLiteral("abc"), true, {}, 1200, 0},
      {1, 1, QStringLiteral("0"), QStringLiteral("2"), true, {}, 0, 2048},
      {1, 1, {}, QStringLiteral("999999"), true, {}, 0, 1048576},
      {1, 0, {}, QStringLiteral("500"), true, {}, 0, 500},
      {1, 0, {}, QStringLiteral("0"), false, QStringLiteral("目标体积必须大于 0"), 0, 0},
      {1, 0, {}, {}, false, QStringLiteral("按体积模式下，需要填写目标体积"), 0, 0},
  };
  for (const Case& c : cases) {
    ToolHookLog log;
    BatchCompressToolController tool({}, log.hooks());
    tool.setCompressMode(c.mode);
    tool.setTargetSizeUnit(c.unit);
    tool.longEdgeText = c.edge;
    tool.targetSizeText = c.target;
    // The two texts are printed on failure, because the loop would otherwise not tell which row
    // broke.
    EXPECT_EQ(tool.validateAndSyncFields(), c.ok) << c.edge.toStdString() << "|" << c.target.toStdString();
    if (c.ok) {
      EXPECT_TRUE(log.notices.isEmpty());
      EXPECT_EQ(tool.maxLongEdge, c.maxLongEdge);
      EXPECT_EQ(tool.targetSizeKb, c.targetKb);
    } else {
      // ASSERT rather than EXPECT: with no notice, indexing the list below would be out of range.
      ASSERT_EQ(log.notices.size(), 1);
      EXPECT_EQ(log.notices[0].title, c.message);
      EXPECT_EQ(log.notices[0].severity, InfoBarNotice::Severity::Error);
    }
  }
}

// A file picked below a hidden folder is the user's choice; the others are
// named with the reason.
TEST(BatchCompressTool, AcceptsJpegAndPngOnlyKeepsDuplicatesAndNamesTheRest) {
  ToolHookLog log;
  BatchCompressToolController tool({}, log.hooks());
  // The test creates none of these paths, so the name alone settles them here. The suffix is
  // matched without regard to case, and A.JPG given twice is listed twice, unlike in the PDF tool.
  tool.addFiles({QStringLiteral("/p/A.JPG"), QStringLiteral("/p/b.png"), QStringLiteral("/p/desktop.ini"),
                 QStringLiteral("/p/.cache/c.jpg"), QStringLiteral("/p/d.webp"), QStringLiteral("/p/.e.jpg"),
                 QStringLiteral("/p/A.JPG")});
  EXPECT_EQ(tool.photos, (QStringList{QStringLiteral("/p/A.JPG"), QStringLiteral("/p/b.png"),
                                      QStringLiteral("/p/.cache/c.jpg"), QStringLiteral("/p/A.JPG")}));
  ASSERT_EQ(log.notices.size(), 1);
  EXPECT_EQ(log.notices[0].severity, InfoBarNotice::Severity::Warning);
  EXPECT_EQ(log.notices[0].content,
            QStringLiteral("已跳过 3 张：desktop.ini（系统文件）、d.webp（不是 JPG 或 PNG 图片）、.e.jpg（隐藏文件）"));
  tool.addFiles({QStringLiteral("/p/f.jpg")});
  EXPECT_EQ(log.notices.size(), 1);  // nothing skipped, nothing said
  // Five photos are listed now, so index 5 is one past the end and must be ignored; only the
  // second call removes one, leaving four.
  tool.removeAt(5);
  tool.removeAt(0);
  EXPECT_EQ(tool.photos.size(), 4);
}

// What a picked or dropped file holds decides, not its name: a text named
// .jpg, an empty, a missing, a locked file and a folder are named with why;
// a photo whose pixels are cut short has a header the decoders read and is
// taken (its run names it).
TEST(ToolPhotoIntake, ReadsEachFileAsTheDecodersDo) {
  QTemporaryDir dir;
  const auto at = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
  // The varied pixels compress badly, which keeps the JPEG large enough that its first half still
  // holds the whole header and only picture data is lost in cut.jpg.
  QImage photo(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x % 256, (x * y) % 256, y % 256));
  ASSERT_TRUE(photo.save(at("a.jpg"), "JPEG"));
  ASSERT_TRUE(photo.save(at("png 写成.jpg"), "PNG"));  // a PNG under a JPEG's name decodes all the same
  QFile whole(at("a.jpg"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  touchToolFile(at("cut.jpg"), bytes.left(bytes.size() / 2));
  touchToolFile(at("fake.jpg"), "just some notes");
  touchToolFile(at("zero.jpg"), QByteArray());
  touchToolFile(at("sig.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4));  // a JPEG's first bytes, then nothing
  // A complete photo's bytes, so the missing permission is the only thing that can get this file
  // skipped.
  touchToolFile(at("locked.jpg"), bytes);
  ASSERT_TRUE(QFile::setPermissions(at("locked.jpg"), QFileDevice::Permissions()));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
  // Held to the permissions a user has, also when the tests run as root.
  testing::ScopedFilePermissionsEnforced enforced;
  // True when the permissions could not be enforced. The locked file is then readable, and the
  // expectations below move it from the skipped files to the taken ones.
  const bool root = !enforced.enforced();

  const ToolPhotoIntake intake = toolScreenPhotoFiles({at("a.jpg"), at("fake.jpg"), at("zero.jpg"), at("gone.jpg"),
                                                       at("locked.jpg"), at("cut.jpg"), at("png 写成.jpg"),
                                                       at("sig.jpg"), at("folder.jpg"), at("notes.txt")});
  QStringList taken{at("a.jpg"), at("cut.jpg"), at("png 写成.jpg")};
  // Taken files keep the order they were given in, and locked.jpg stands between a.jpg and cut.jpg
  // in the call, hence index 1.
  if (root) taken.insert(1, at("locked.jpg"));
  EXPECT_EQ(intake.taken, taken);
  QStringList skipped{QStringLiteral("fake.jpg（不是可识别的图片）"), QStringLiteral("zero.jpg（文件为空）"),
                      QStringLiteral("gone.jpg（文件不存在）"), QStringLiteral("locked.jpg（没有权限）"),
                      QStringLiteral("sig.jpg（图片已损坏或格式不受支持）"),
                      QStringLiteral("folder.jpg（这是文件夹，不是文件）"),
                      QStringLiteral("notes.txt（不是 JPG 或 PNG 图片）")};
  // Index 3 is locked.jpg's entry only while the list is unsorted, so this has to come before the
  // sort.
  if (root) skipped.removeAt(3);
  // The names-only judgement comes first, the read ones after, each in order.
  std::sort(skipped.begin(), skipped.end());
  // A copy is sorted, since the notice's details are compared further down with intake.skipped in
  // its own order.
  QStringList got = intake.skipped;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, skipped);
  const std::optional<InfoBarNotice> told = toolSkippedNotice(intake.skipped);
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->content.startsWith(QStringLiteral("已跳过 %1 张：").arg(skipped.size()))) << told->content.toStdString();
  EXPECT_TRUE(told->stays);
  // Past the five the text names, every skipped file is in its list.
  EXPECT_TRUE(told->content.endsWith(QStringLiteral(" 等"))) << told->content.toStdString();
  EXPECT_EQ(told->details, intake.skipped);
  // Exactly five skipped files all fit in the text, so there is no list; the six or seven skipped
  // above are past that limit.
  EXPECT_TRUE(toolSkippedNotice(intake.skipped.mid(0, 5))->details.isEmpty());
  QFile::setPermissions(at("locked.jpg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(BatchCompressTool, RunCountsEachPhotoOneAfterAnother) {
  QTemporaryDir out;
  ToolHookLog log;
  QList<quint64> targets;
  int inFlight = 0, maxInFlight = 0;
  // In size mode the edge must arrive as 0. The target arrives in bytes, while the controller
  // keeps it in KB: 2 in unit 1 is 2048 KB, passed on as 2097152.
  auto compress = [&](const QString& in, const QString&, quint32 edge, quint8, quint64 target) {
    EXPECT_EQ(edge, 0u);
    targets << target;
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
    --inFlight;  // ready futures: nothing stays in hand
    // One of two ways to fail: the future succeeds, but its result has no success flag and carries
    // an error text. The run must count it just like the exception below.
    if (in.endsWith(QStringLiteral("bad.jpg"))) {
      BatchCompressResult r;
      r.inputPath = in.toStdString();
      r.error = "无法写入文件 /out/bad.jpg: No space left on device (os error 28)";
      return QtFuture::makeReadyFuture(r);
    }
    // The exception travels inside the future instead of being thrown by the call, and it must not
    // stop the photos behind it.
    if (in.endsWith(QStringLiteral("throw.jpg"))) {
      return toolFailedFuture<BatchCompressResult>(
          std::make_exception_ptr(std::runtime_error("disk full")));
    }
    return QtFuture::makeReadyFuture(compressOk(in));
  };
  BatchCompressToolController tool(compress, log.hooks());
  tool.setCompressMode(1);
  tool.setTargetSizeUnit(1);
  tool.targetSizeText = QStringLiteral("2");
  tool.setOutputDir(out.path());
  tool.addFiles({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/throw.jpg"), QStringLiteral("/p/bad.jpg"),
                 QStringLiteral("/p/z.png")});
  QFuture<void> run = tool.runBatch();
  ASSERT_TRUE(awaitFuture(run));
  EXPECT_FALSE(tool.running);
  EXPECT_EQ(targets, (QList<quint64>{2097152, 2097152, 2097152, 2097152}));
  EXPECT_EQ(tool.successCount, 2);
  EXPECT_EQ(tool.failCount, 2);
  // Failed photos count as processed, otherwise two failures in four would leave the bar at 50.
  EXPECT_DOUBLE_EQ(tool.progressPercent, 100.0);
  EXPECT_EQ(tool.statusText, QStringLiteral("第 4 张完成：z.png（成功）"));
  ASSERT_EQ(log.notices.size(), 1);
  EXPECT_EQ(log.notices[0].severity, InfoBarNotice::Severity::Warning);
  EXPECT_EQ(log.notices[0].title, QStringLiteral("完成：成功 2，失败 2"));
  // Every failed photo by its name, each reason in the user's words; it
  // stays until closed.
  EXPECT_EQ(log.notices[0].content,
            QStringLiteral("失败的照片：throw.jpg（处理失败）、bad.jpg（无法写入文件：磁盘空间不足）"));
  EXPECT_TRUE(log.notices[0].stays);
  // One success is enough to open the output folder; the next test covers a run with none.
  EXPECT_EQ(log.opened, QStringList{out.path()});
  ASSERT_EQ(log.events.size(), 2);
  EXPECT_EQ(log.events[0].first, QStringLiteral("batch_compress_task_start"));
  EXPECT_EQ(log.events[0].second.eventProps->value(QStringLiteral("photo_count")).toInt(), 4);
  EXPECT_EQ(log.events[1].first, QStringLiteral("batch_compress_task_finish"));
  EXPECT_EQ(log.events[1].second.eventProps->value(QStringLiteral("fail_count")).toInt(), 2);
}

// Four runs on one controller, each with one more obstacle cleared, so the order of the notices
// proves the order of the checks: photos added, folder chosen, folder exists, and only then the
// compression itself.
TEST(BatchCompressTool, StartChecksAndAllFailuresKeepTheFolderClosed) {
  ToolHookLog log;
  BatchCompressToolController tool(
      [](const QString& in, const QString&, quint32, quint8, quint64) {
        BatchCompressResult r;
        r.inputPath = in.toStdString();
        r.error = "仅支持 JPG / PNG";
        return QtFuture::makeReadyFuture(r);
      },
      log.hooks());
  // A valid edge gets the run past the field check, so that the later checks are the ones to
  // speak.
  tool.longEdgeText = QStringLiteral("800");
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  tool.addFiles({QStringLiteral("/p/a.jpg")});
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  tool.setOutputDir(QStringLiteral("/no/such/folder"));
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  QTemporaryDir out;
  tool.setOutputDir(out.path());
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  ASSERT_EQ(log.notices.size(), 4);
  EXPECT_EQ(log.notices[0].title, QStringLiteral("请先添加 JPG / PNG 图片"));
  EXPECT_EQ(log.notices[1].title, QStringLiteral("请选择输出目录"));
  EXPECT_EQ(log.notices[2].title, QStringLiteral("输出目录不存在"));
  EXPECT_EQ(log.notices[3].title, QStringLiteral("完成：成功 0，失败 1"));
  EXPECT_EQ(log.notices[3].content, QStringLiteral("失败的照片：a.jpg（仅支持 JPG / PNG）"));
  // The first three runs stopped before any work and the fourth had no success, so no folder may
  // open.
  EXPECT_TRUE(log.opened.isEmpty());
}

TEST(ImageToPdfTool, ListIsUniqueAndSortsWithUnreadableValuesFirst) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.jpg")), b = dir.filePath(QStringLiteral("B.png")),
                c = dir.filePath(QStringLiteral("c.jpg")), gone = dir.filePath(QStringLiteral("gone.jpg"));
  touchToolFile(a, "12345");
  touchToolFile(b, "12");
  touchToolFile(c, "12");
  ImageToPdfToolController tool({}, {}, {});
  // The second a is dropped and notes.txt is refused by its type, while gone.jpg is taken although
  // it does not exist. That gives the sort below a photo with no readable size.
  tool.addFiles({a, b, c, gone, a, QStringLiteral("/x/notes.txt")});
  EXPECT_EQ(tool.photos, (QStringList{a, b, c, gone}));
  // Key 4 sorts by file size: gone has none and comes first, B.png and c.jpg tie at 2 bytes and
  // keep their import order, and a.jpg with 5 comes last. Descending is the exact reverse, ties
  // included.
  tool.setSortKey(4);
  EXPECT_EQ(tool.photos, (QStringList{gone, b, c, a}));
  tool.setSortAscending(false);
  EXPECT_EQ(tool.photos, (QStringList{a, c, b, gone}));
  // The direction chosen before stays in force when the key changes. Compared with case, "B.png"
  // would sort ahead of "a.jpg" and the last two would swap.
  tool.setSortKey(1);
  EXPECT_EQ(tool.photos, (QStringList{gone, c, b, a}));  // names lower-cased, descending
  tool.setSortAscending(true);
  tool.setSortKey(5);
  EXPECT_EQ(tool.photos, (QStringList{a, c, gone, b}));  // ".jpg" before ".png", ties by import order
  // Removing and adding again puts the photo at the end of the import order.
  tool.removeAt(0);
  tool.addFiles({a});
  EXPECT_EQ(tool.importOrder, (QStringList{b, c, gone, a}));
  // Key 0 is the import order, which is why it has to be kept apart from the sorted list.
  tool.setSortKey(0);
  EXPECT_EQ(tool.photos, (QStringList{b, c, gone, a}));
  // The key already chosen does not sort again.
  tool.photos = {a, b, c, gone};
  // Import order would put b first, so a still being first shows that this call left the list
  // alone.
  tool.setSortKey(0);
  EXPECT_EQ(tool.photos.first(), a);
  tool.clearAll();
  EXPECT_TRUE(tool.photos.isEmpty() && tool.importOrder.isEmpty());
}

TEST(ImageToPdfTool, ExportNamesTheFileAndReportsTheEnginesFailure) {
  QTemporaryDir dir;
  const QString photo = dir.filePath(QStringLiteral("a.jpg"));
  touchToolFile(photo);
  ToolHookLog log;
  QString destination;
  QList<QPair<QString, ImageToPdfParams>> calls;
  // Replaced on every engine call, so it refers to the latest export; a test step must start its
  // run before it touches the stream.
  std::shared_ptr<QPromise<bridge::ClusterProgress>> stream;
  ImageToPdfToolController tool(
      [&](const QStringList&, const QString& output, const ImageToPdfParams& params) {
        calls.append({output, params});
        stream = std::make_shared<QPromise<bridge::ClusterProgress>>();
        stream->start();
        return stream->future();
      },
      [&](bool) { return destination; }, log.hooks());
  tool.addFiles({photo});

  // A cancelled dialog ends the run quietly, before the engine is called and before a start event
  // is sent.
  ASSERT_TRUE(awaitFuture(tool.runExport()));  // the save dialog cancelled
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(log.events.isEmpty());

  destination = dir.filePath(QStringLiteral("合集"));
  tool.setMargin(1);
  QFuture<void> run = tool.runExport();
  // Checked without waiting: the engine call has to happen inside runExport() itself, or the
  // stream used below would still be null.
  ASSERT_EQ(calls.size(), 1);
  // A name without the ending gets ".pdf" added; "B.PDF" further down is kept as typed, so the
  // ending is matched without regard to case.
  EXPECT_EQ(calls[0].first, dir.filePath(QStringLiteral("合集.pdf")));
  EXPECT_EQ(calls[0].second.margin, 1);
  EXPECT_EQ(calls[0].second.perImage, 0);
  EXPECT_TRUE(tool.exporting);
  stream->addResult(bridge::ClusterProgress{"image_to_pdf", 1, 1, 1.0, "正在导出 1/1 a.jpg"});
  // Progress reaches the controller through the event loop, so the test must let it turn before it
  // looks. The engine's fraction 1.0 is shown as 100 percent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.progressText == QStringLiteral("正在导出 1/1 a.jpg"); }, 5000));
  EXPECT_DOUBLE_EQ(tool.progressPercent, 100.0);
  // As the engine words it: what failed, then why.
  stream->setException(std::make_exception_ptr(EngineException(
      QStringLiteral("打开 a.jpg\n\nCaused by:\n    无法解码图片 a.jpg: 图片已损坏或格式不受支持：a.jpg"))));
  // Setting the exception does not mark the promise as finished; this call does.
  stream->finish();
  ASSERT_TRUE(awaitFuture(run));
  EXPECT_FALSE(tool.exporting);
  EXPECT_TRUE(tool.progressText.isEmpty());
  ASSERT_EQ(log.notices.size(), 1);
  EXPECT_EQ(log.notices[0].severity, InfoBarNotice::Severity::Error);
  EXPECT_EQ(log.notices[0].title, QStringLiteral("导出失败"));
  // The engine's "Caused by" block is folded into one line, with a full-width colon between what
  // failed and why.
  EXPECT_EQ(log.notices[0].content, QStringLiteral("打开 a.jpg：无法解码图片 a.jpg: 图片已损坏或格式不受支持：a.jpg"));
  EXPECT_EQ(log.events.last().second.result, 0);
  EXPECT_TRUE(log.opened.isEmpty());
  // The PDF that cannot be written: the system's cause in Chinese, a
  // library's English sentence left out after what failed.
  const std::pair<QString, QString> unwritten[] = {
      {QStringLiteral("写入 /out/合集.pdf\n\nCaused by:\n    No space left on device (os error 28)"),
       QStringLiteral("写入 合集.pdf：磁盘空间不足")},
      {QStringLiteral("写入 /out/合集.pdf\n\nCaused by:\n    Could not write the document to the device"),
       QStringLiteral("写入 合集.pdf")},
  };
  for (const auto& [engine, shown] : unwritten) {
    // Each pass needs a fresh run, because a finished promise cannot be used again; the fake has
    // replaced the stream by the time this returns.
    run = tool.runExport();
    stream->setException(std::make_exception_ptr(EngineException(engine)));
    stream->finish();
    ASSERT_TRUE(awaitFuture(run));
    EXPECT_EQ(log.notices.last().content, shown) << engine.toStdString();
  }

  destination = dir.filePath(QStringLiteral("B.PDF"));
  run = tool.runExport();
  EXPECT_EQ(calls.last().first, destination);
  // Finished without a single progress result: the end of the stream without an exception is what
  // counts as success.
  stream->finish();
  ASSERT_TRUE(awaitFuture(run));
  EXPECT_EQ(log.notices.last().content, QStringLiteral("导出完成"));
  EXPECT_EQ(log.events.last().second.result, 1);
  // Holds one entry after all these runs, so the failed exports opened nothing. What opens is the
  // folder around the PDF, not the file.
  EXPECT_EQ(log.opened, QStringList{dir.path()});

  // With merging off, the destination is treated as a folder that must already exist, not as a
  // file to create.
  tool.setMergeExport(false);
  destination = dir.filePath(QStringLiteral("missing"));
  ASSERT_TRUE(awaitFuture(tool.runExport()));
  EXPECT_EQ(log.notices.last().title, QStringLiteral("输出目录不存在"));
}

TEST(RawEmbeddedJpgTool, NamesAndScan) {
  // Names are compared without regard to case but written in their own: img_1 is the third of its
  // kind and becomes img_1_3.jpg, so it cannot overwrite IMG_1.jpg on a disk that ignores case.
  EXPECT_EQ(RawEmbeddedJpgToolController::flatJpgFileNames(
                {QStringLiteral("/a/IMG_1.CR2"), QStringLiteral("/b/IMG_1.nef"), QStringLiteral("/c/img_1.arw"),
                 QStringLiteral("/d/x.dng")}),
            (QStringList{QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_1_2.jpg"), QStringLiteral("img_1_3.jpg"),
                         QStringLiteral("x.jpg")}));
  QTemporaryDir dir;
  touchToolFile(dir.filePath(QStringLiteral("b.CR2")));
  touchToolFile(dir.filePath(QStringLiteral("sub/a.nef")));
  // Left out for its hidden folder, whereas the batch compress tool takes a photo picked below
  // one. A scan has no such choice by the user to respect.
  touchToolFile(dir.filePath(QStringLiteral(".hidden/c.arw")));
  touchToolFile(dir.filePath(QStringLiteral("photo.jpg")));
  touchToolFile(dir.filePath(QStringLiteral("已提取JPG/b.jpg")));
  EXPECT_EQ(RawEmbeddedJpgToolController::collectRawPaths(dir.path()),
            (QStringList{dir.filePath(QStringLiteral("b.CR2")), dir.filePath(QStringLiteral("sub/a.nef"))}));
  // A folder that does not exist gives an empty list, not an error, so the caller has to check for
  // it separately.
  EXPECT_TRUE(RawEmbeddedJpgToolController::collectRawPaths(dir.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(RawEmbeddedJpgTool, FourInFlightAndCancelLetsThemFinish) {
  QTemporaryDir dir;
  for (int i = 0; i < 10; ++i) touchToolFile(dir.filePath(QStringLiteral("r%1.cr2").arg(i)));
  ToolHookLog log;
  QList<std::shared_ptr<QPromise<QByteArray>>> pending;
  RawEmbeddedJpgToolController tool(
      [&](const QString&) {
        auto p = std::make_shared<QPromise<QByteArray>>();
        p->start();
        // The list keeps the promise alive; an unfinished QPromise cancels its future when
        // destroyed. The index is the order of the extraction calls.
        pending << p;
        return p->future();
      },
      [](const QString& folder) {
        return QtFuture::makeReadyFuture(RawEmbeddedJpgToolController::collectRawPaths(folder));
      },
      log.hooks());
  tool.setRawSourceDirectory(dir.path());
  // Only the source was set: the output folder follows it because none had been chosen.
  EXPECT_EQ(tool.outputDir, dir.path());
  QFuture<void> run = tool.runBatch();
  // The scan comes first and running turns true only after it, so the test cannot expect
  // extractions right after runBatch().
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.running; }, 5000));
  EXPECT_EQ(pending.size(), 4);
  // A second start while running does nothing.
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  // The hex escape ends before "j", which is no hex digit, so these are the two bytes FF D8 and
  // then "jpeg".
  pending[0]->addResult(QByteArray("\xFF\xD8jpeg"));
  pending[0]->finish();
  // One finished extraction frees one worker, which takes the fifth file. Four are in hand again
  // when the cancel comes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending.size() == 5; }, 5000));
  tool.requestCancel();
  EXPECT_EQ(tool.statusText, QStringLiteral("正在取消…"));
  // Cancelling stops new files only. The four in hand still finish and count: three are saved and
  // one fails. The bare "jpeg" bytes count as successes too, so the content is not checked for a
  // JPEG's start.
  for (int i = 1; i < 5; ++i) {
    if (i == 3) {
      pending[i]->setException(std::make_exception_ptr(std::runtime_error("RAW 无可用嵌入式 JPEG")));
    } else {
      pending[i]->addResult(QByteArray("jpeg"));
    }
    pending[i]->finish();
  }
  ASSERT_TRUE(awaitFuture(run));
  EXPECT_EQ(pending.size(), 5);
  EXPECT_EQ(tool.successCount, 4);
  EXPECT_EQ(tool.failCount, 1);
  EXPECT_EQ(tool.statusText, QStringLiteral("已取消"));
  ASSERT_FALSE(log.notices.isEmpty());
  EXPECT_EQ(log.notices.last().title, QStringLiteral("已取消"));
  // Ten files found, five handled: the other five are reported as not processed instead of as
  // failures.
  EXPECT_EQ(log.notices.last().content, QStringLiteral("成功 4，失败 1，未处理 5"));
  const QString folder = dir.filePath(QStringLiteral("已提取JPG"));
  // A cancelled run still opens its folder, since it has saved files. The JPEGs go into a
  // subfolder, not straight into outputDir.
  EXPECT_EQ(log.opened, QStringList{folder});
  QFile first(QDir(folder).filePath(QStringLiteral("r0.jpg")));
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(first.readAll(), QByteArray("\xFF\xD8jpeg"));
  EXPECT_EQ(log.events.last().second.eventProps->value(QStringLiteral("cancelled")).toBool(), true);
  EXPECT_EQ(log.events.last().second.result, 0);
}

TEST(RawEmbeddedJpgTool, ChecksBeforeTheScan) {
  QTemporaryDir dir;
  touchToolFile(dir.filePath(QStringLiteral("only.jpg")));
  ToolHookLog log;
  // No extractor is given, as all four runs must end before the first extraction.
  RawEmbeddedJpgToolController tool(
      {}, [](const QString& f) { return QtFuture::makeReadyFuture(RawEmbeddedJpgToolController::collectRawPaths(f)); },
      log.hooks());
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  // Written to the field directly: setRawSourceDirectory() would also fill in outputDir, and the
  // check for a missing output folder could not be reached.
  tool.rawDir = dir.filePath(QStringLiteral("gone"));
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  tool.outputDir = dir.path();
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  // This folder exists but holds only a .jpg, so the scan runs and finds nothing.
  tool.rawDir = dir.path();
  ASSERT_TRUE(awaitFuture(tool.runBatch()));
  QStringList titles;
  for (const InfoBarNotice& n : log.notices) titles << n.title;
  EXPECT_EQ(titles, (QStringList{QStringLiteral("请选择 RAW 所在文件夹"), QStringLiteral("请选择 JPG 保存文件夹"),
                                 QStringLiteral("RAW 文件夹不存在"), QStringLiteral("所选文件夹内未发现 RAW 文件")}));
  // Not even the empty scan sends a start event; tracking begins once there is something to
  // extract.
  EXPECT_TRUE(log.events.isEmpty());
}

}  // namespace
}  // namespace zv
