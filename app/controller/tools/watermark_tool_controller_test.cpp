/*
 * Runs the watermark tool against real files in temporary folders, with a fake engine in place of
 * the real one and a log in place of the dialog's hooks. The tests cover the setting ranges and
 * the settings text, the choice of output names, refused and completed exports, the picture's
 * private copy, dropped folders and the preview size. Most waiting goes through awaitFuture, as
 * the tool answers by continuations on the test's own thread. The log and the engine hand out
 * callbacks that point back at themselves, so they are declared before the tool and outlive it.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPromise>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "controller/tools/watermark_tool_controller.h"
#include "future_wait.h"
#include "global_pool_hold.h"
#include "service/tools/tool_work_pool.h"

namespace zv {
namespace {

using testing_support::awaitFuture;

// Records what the tool reports, in order. The hooks capture this object's address, so it must
// stay in place while a tool uses them.
struct WmHookLog {
  QList<InfoBarNotice> notices;
  QStringList events;
  QStringList opened;
  ToolRunHooks hooks() {
    ToolRunHooks h;
    h.notify = [this](const InfoBarNotice& n) { notices << n; };
    h.track = [this](const QString& event, const QString&, const TrackOptions&) { events << event; };
    h.openFolder = [this](const QString& folder) { opened << folder; };
    return h;
  }
};

void writeWmFile(const QString& path, qint64 size = 1) {
  // Makes the parent folders, so a test can name "x/a.jpg" without preparing x. One byte is enough
  // for a photo in these tests, because adding a photo looks at its name and the fake engine only
  // copies.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'x'));
}

// An engine that copies the input and fails for names with "bad".
struct FakeWmEngine {
  QStringList outputs;
  QStringList settings;
  WatermarkToolDeps deps() {
    WatermarkToolDeps d;
    d.exportImage = [this](const QString& in, const QString& out, const QString& json) {
      QPromise<void> p;
      p.start();
      // Recorded before the outcome is decided, so settings counts the failed calls too, while
      // outputs lists just the successes.
      settings << json;
      if (in.contains(QStringLiteral("bad"))) {
        // The message carries the full input path, which lets a test see that the summary leaves
        // it out.
        p.setException(std::make_exception_ptr(std::runtime_error("无法解码图片 " + in.toStdString())));
      } else {
        outputs << out;
        // A real copy: the next search for a free name must find this file on disk.
        QFile::copy(in, out);
      }
      p.finish();
      return p.future();
    };
    d.dimensions = [](const QString&) {
      QPromise<zv::bridge::ImageDimensions> p;
      p.start();
      p.addResult(zv::bridge::ImageDimensions{6000, 4000});
      p.finish();
      return p.future();
    };
    return d;
  }
};

// Checks that out-of-range values are refused or clamped, and compares the settings text
// literally, so a change in key order or number format fails here.
TEST(WatermarkToolController, SettersKeepTheirRangesAndTheSettingsTextItsOrder) {
  WmHookLog log;
  // Empty dependencies will do, since neither the setters nor the settings text call them.
  WatermarkToolController tool({}, log.hooks());
  EXPECT_EQ(tool.buildWmToolExportJson(),
            QStringLiteral("{\"wmType\":0,\"wmLayout\":0,\"wmGridIndex\":4,\"wmOpacity\":50,\"wmText\":\"\","
                           "\"wmTextColor\":4294967295,\"wmImagePath\":null,\"fontSizeLogical\":50,"
                           "\"imageScalePercent\":100,\"angleDeg\":0.0,\"customNormX\":0.5,\"customNormY\":0.5,"
                           "\"jpgQuality\":100}"));
  // The quote is the eleventh character, so the cut falls just before it.
  tool.setWmText(QStringLiteral("一二三四五六七八九十\"后面五个字"));
  EXPECT_EQ(tool.wmText, QStringLiteral("一二三四五六七八九十"));
  tool.setWmType(3);
  tool.setWmLayout(-1);
  EXPECT_EQ(tool.wmType, 0);
  EXPECT_EQ(tool.wmLayout, 0);
  // 12 is clamped to 8, -4 to 0, 1 to 10 and 900 to 400, unlike the type and layout above, which
  // keep their old values.
  tool.setGridIndex(12), tool.setOpacity(-4), tool.setTextScalePercent(1), tool.setImageScalePercent(900);
  tool.setAngleDeg(-200), tool.setCustomNorm(1.5, -0.2);
  EXPECT_EQ(tool.wmGridIndex, 8);
  EXPECT_EQ(tool.wmOpacity, 0);
  EXPECT_EQ(tool.fontSizeLogical, 10);
  EXPECT_EQ(tool.imageScalePercent, 400);
  EXPECT_EQ(tool.angleDeg, -180);
  EXPECT_EQ(std::pair(tool.customNormX, tool.customNormY), std::pair(1.0, 0.0));
  // Set directly, as there is no setter for it; the quotes in the name check the escaping.
  tool.wmImagePath = QStringLiteral("/tmp/a \"b\".png");
  tool.setWmType(1);
  tool.setAngleDeg(30);
  tool.setCustomNorm(0.25, 1);
  // wmText still holds its ten characters, yet it is written empty because the type is now the
  // picture. The whole numbers 30 and 1 must come out as 30.0 and 1.0.
  EXPECT_EQ(tool.buildWmToolExportJson(),
            QStringLiteral("{\"wmType\":1,\"wmLayout\":0,\"wmGridIndex\":8,\"wmOpacity\":0,\"wmText\":\"\","
                           "\"wmTextColor\":4294967295,\"wmImagePath\":\"/tmp/a \\\"b\\\".png\",\"fontSizeLogical\":10,"
                           "\"imageScalePercent\":400,\"angleDeg\":30.0,\"customNormX\":0.25,\"customNormY\":1.0,"
                           "\"jpgQuality\":100}"));
  struct Size {
    int side, percent;
    double px;
  } sizes[] = {{300, 50, 15}, {300, 20, 10}, {8, 50, 8}, {4000, 300, 1200}};
  // 300 * 50 / 1000 is 15; 300 * 20 / 1000 is 6, raised to 10; the side of 8 gives 0.4, raised to
  // the side itself; 4000 * 300 / 1000 is 1200.
  for (const auto& s : sizes) EXPECT_DOUBLE_EQ(wmToolTextFontPxFromMinSide(s.side, s.percent), s.px) << s.side;
  // 0.32 * 3000 is 960, over the cap of 560, while 0.21 * 800 is 168 and stays within its range.
  EXPECT_DOUBLE_EQ(wmToolGridUnitMaxPx(4000, 3000), 560);
  EXPECT_DOUBLE_EQ(wmToolTiledUnitMaxPx(1000, 800), 168);
}

// Uses the default check of the disk, with no predicate of its own.
TEST(WatermarkToolController, OutputNamesNeverTakeAnExistingFile) {
  QTemporaryDir dir;
  const QString d = dir.path();
  writeWmFile(d + QStringLiteral("/a.jpg"));
  writeWmFile(d + QStringLiteral("/a_1.jpg"));
  writeWmFile(d + QStringLiteral("/notes"));
  // The target does not exist, yet the link occupies the name, so b.png has to become b_1.png.
  QFile::link(d + QStringLiteral("/gone.png"), d + QStringLiteral("/b.png"));  // dangling
  struct Case {
    QString name, expected;
  } cases[] = {{QStringLiteral("a.jpg"), QStringLiteral("a_2.jpg")},
               {QStringLiteral("c.jpg"), QStringLiteral("c.jpg")},
               {QStringLiteral("notes"), QStringLiteral("notes_1")},
               {QStringLiteral("b.png"), QStringLiteral("b_1.png")}};
  // Choosing a name creates nothing, so the cases do not affect one another.
  for (const auto& c : cases)
    EXPECT_EQ(WatermarkToolController::allocateOutputPath(d, c.name), d + QLatin1Char('/') + c.expected)
        << c.name.toStdString();
}

// Each case leaves out one thing an export needs, in the order exportAll checks them, and expects
// exactly one notice and no call to the engine.
TEST(WatermarkToolController, ExportRefusesWhatCannotRun) {
  QTemporaryDir dir;
  writeWmFile(dir.filePath(QStringLiteral("p.jpg")));
  struct Case {
    bool photo;
    QString folder;
    int type;
    QString text;
    InfoBarNotice::Severity severity;
    QString title;
  } cases[] = {
      {false, dir.path(), 0, QStringLiteral("样片"), InfoBarNotice::Severity::Info, QStringLiteral("请先添加图片")},
      {true, QString(), 0, QStringLiteral("样片"), InfoBarNotice::Severity::Info, QStringLiteral("请选择导出位置")},
      {true, dir.filePath(QStringLiteral("none")), 0, QStringLiteral("样片"), InfoBarNotice::Severity::Error,
       QStringLiteral("导出目录不存在")},
      {true, dir.path(), 0, QStringLiteral(" \u3000 "), InfoBarNotice::Severity::Info, QStringLiteral("请输入水印文字")},
      {true, dir.path(), 1, QString(), InfoBarNotice::Severity::Info, QStringLiteral("请添加水印图")},
  };
  // A fresh log, engine and tool for each case, so that one notice means one from this case.
  for (const auto& c : cases) {
    WmHookLog log;
    FakeWmEngine engine;
    WatermarkToolController tool(engine.deps(), log.hooks());
    if (c.photo) tool.addPhotos({dir.filePath(QStringLiteral("p.jpg"))});
    // The empty folder of the second case is ignored by the setter, so outputDir stays unset
    // there.
    tool.setOutputDir(c.folder);
    tool.setWmText(c.text);
    tool.setWmType(c.type);
    ASSERT_TRUE(awaitFuture(tool.exportAll()));
    ASSERT_EQ(log.notices.size(), 1) << c.title.toStdString();
    EXPECT_EQ(log.notices[0], (InfoBarNotice{c.severity, c.title, {}}));
    EXPECT_TRUE(engine.settings.isEmpty());
    // A refusal must not leave the tool marked as busy, or later exports would return at once.
    EXPECT_FALSE(tool.exporting);
  }
}

// Two runs into one folder: the first has a name clash and no failure, the second a failure
// between two photos of the same name.
TEST(WatermarkToolController, ExportWritesFreeNamesAndSummarises) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out"));
  // These two stand for earlier exports, so x/a.jpg has to go to a_2.jpg.
  writeWmFile(out + QStringLiteral("/a.jpg"));
  writeWmFile(out + QStringLiteral("/a_1.jpg"));
  writeWmFile(dir.filePath(QStringLiteral("x/a.jpg")));
  writeWmFile(dir.filePath(QStringLiteral("y/b.png")));
  writeWmFile(dir.filePath(QStringLiteral("z/b.png")));
  writeWmFile(dir.filePath(QStringLiteral("z/bad.jpg")));
  {
    WmHookLog log;
    FakeWmEngine engine;
    WatermarkToolController tool(engine.deps(), log.hooks());
    // notes.txt is never written: the name alone is enough to refuse it when photos are added.
    tool.addPhotos({dir.filePath(QStringLiteral("x/a.jpg")), dir.filePath(QStringLiteral("x/notes.txt"))});
    EXPECT_EQ(tool.photos.size(), 1);
    tool.setOutputDir(out);
    tool.setWmText(QStringLiteral("样片"));
    ASSERT_TRUE(awaitFuture(tool.exportAll()));
    EXPECT_EQ(engine.outputs, QStringList{out + QStringLiteral("/a_2.jpg")});
    // The first notice comes from adding the photos, the second from the finished export.
    ASSERT_EQ(log.notices.size(), 2);
    EXPECT_EQ(log.notices[0], (InfoBarNotice{InfoBarNotice::Severity::Warning, {},
                                             QStringLiteral("已跳过 1 张：notes.txt（不是 JPG 或 PNG 图片）"), true}));
    EXPECT_EQ(log.notices[1], (InfoBarNotice{InfoBarNotice::Severity::Success, QStringLiteral("成功 1 张（1 个文件名已自动加后缀）"), {}}));
    EXPECT_EQ(log.opened, QStringList{out});
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("watermark_task_start"), QStringLiteral("watermark_task_finish")}));
    EXPECT_EQ(tool.exportProgressText, QStringLiteral("完成"));
  }
  WmHookLog log;
  FakeWmEngine engine;
  WatermarkToolController tool(engine.deps(), log.hooks());
  // The bad photo stands in the middle, to show that the run goes on after it.
  tool.addPhotos({dir.filePath(QStringLiteral("y/b.png")), dir.filePath(QStringLiteral("z/bad.jpg")),
                  dir.filePath(QStringLiteral("z/b.png"))});
  tool.setOutputDir(out);
  tool.setWmText(QStringLiteral("样片"));
  QStringList progress;
  // The signal is sent as each photo starts, so the text read here already names the photo about
  // to be exported.
  QObject::connect(&tool, &WatermarkToolController::exportProgressChanged, [&] {
    progress << QStringLiteral("%1/%2 %3").arg(tool.exportDone).arg(tool.exportTotal).arg(tool.exportProgressText);
  });
  ASSERT_TRUE(awaitFuture(tool.exportAll()));
  EXPECT_EQ(progress, (QStringList{QStringLiteral("1/3 正在导出：b.png"), QStringLiteral("2/3 正在导出：bad.jpg"),
                                   QStringLiteral("3/3 正在导出：b.png")}));
  // The second b.png becomes b_1.png because the first was copied before its name was looked for.
  EXPECT_EQ(engine.outputs, (QStringList{out + QStringLiteral("/b.png"), out + QStringLiteral("/b_1.png")}));
  ASSERT_EQ(log.notices.size(), 1);
  EXPECT_EQ(log.notices[0].severity, InfoBarNotice::Severity::Warning);
  EXPECT_EQ(log.notices[0].title, QStringLiteral("完成：成功 2，失败 1"));
  // The failed photo by its name, never its path.
  EXPECT_EQ(log.notices[0].content, QStringLiteral("失败的照片：bad.jpg（无法解码图片）"));
  // A run with a failure leaves the folder closed, unlike the run above.
  EXPECT_TRUE(log.opened.isEmpty());
  EXPECT_EQ(engine.settings.size(), 3);
  // The first and third calls get the same text, as no setting changed between them.
  EXPECT_EQ(engine.settings.at(0), engine.settings.at(2));
}

// Swaps the disk check for a predicate that notes the thread it is called on.
TEST(WatermarkToolController, ExportLooksForFreeNamesOffTheInterfaceThread) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  writeWmFile(dir.filePath(QStringLiteral("x/a.jpg")));
  writeWmFile(dir.filePath(QStringLiteral("x/b.jpg")));
  WmHookLog log;
  FakeWmEngine engine;
  WatermarkToolDeps deps = engine.deps();
  // The predicate runs on a worker while the test reads the list from its own thread, so both take
  // the lock.
  QMutex lock;
  QList<QThread*> lookedFrom;
  // These names exist just in the predicate; the output folder itself is empty.
  const QStringList earlier{QStringLiteral("a.jpg"), QStringLiteral("a_1.jpg"), QStringLiteral("a_2.jpg")};
  deps.pathTaken = [&](const QString& path) {
    const QMutexLocker hold(&lock);
    lookedFrom << QThread::currentThread();
    return earlier.contains(QFileInfo(path).fileName());
  };
  WatermarkToolController tool(deps, log.hooks());
  tool.addPhotos({dir.filePath(QStringLiteral("x/a.jpg")), dir.filePath(QStringLiteral("x/b.jpg"))});
  tool.setOutputDir(out);
  tool.setWmText(QStringLiteral("样片"));
  ASSERT_TRUE(awaitFuture(tool.exportAll()));
  EXPECT_EQ(engine.outputs, (QStringList{out + QStringLiteral("/a_3.jpg"), out + QStringLiteral("/b.jpg")}));
  EXPECT_EQ(tool.renamedCount, 1);
  ASSERT_EQ(log.notices.size(), 1);
  EXPECT_EQ(log.notices[0].title, QStringLiteral("成功 2 张（1 个文件名已自动加后缀）"));
  const QMutexLocker hold(&lock);
  // Four looks for a.jpg, a_1.jpg, a_2.jpg and a_3.jpg, then one for b.jpg.
  EXPECT_EQ(lookedFrom.size(), 5);
  // The application object's thread is the one the tool lives on, and no look may come from there.
  EXPECT_FALSE(lookedFrom.contains(QCoreApplication::instance()->thread()));
}

TEST(WatermarkToolController, ThePictureIsCopiedIntoAPrivateFolderUpToTwoMegabytes) {
  QTemporaryDir dir;
  // One file exactly at the limit and one a single byte above it, to fix which side the limit
  // falls on.
  writeWmFile(dir.filePath(QStringLiteral("fits.png")), WatermarkToolController::kMaxPngBytes);
  writeWmFile(dir.filePath(QStringLiteral("big.png")), WatermarkToolController::kMaxPngBytes + 1);
  WmHookLog log;
  QString picked;
  QStringList evicted;
  WatermarkToolDeps deps;
  deps.pickPng = [&picked] { return picked; };
  deps.evictImage = [&evicted](const QString& p) { evicted << p; };
  // Declared outside the block, so the path is still known once the tool is gone.
  QString copy;
  {
    WatermarkToolController tool(deps, log.hooks());
    ASSERT_FALSE(tool.wmDir.isEmpty());
    // The masked permissions must be empty: others can neither read nor write the folder, and the
    // group cannot read it.
    EXPECT_EQ(QFileInfo(tool.wmDir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFileDevice::Permissions());
    picked = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(awaitFuture(tool.pickWatermarkPng()));
    EXPECT_EQ(log.notices, (QList<InfoBarNotice>{{InfoBarNotice::Severity::Warning, QStringLiteral("PNG 大小不能超过 2MB"), {}}}));
    // The refused picture must leave no path behind, so the checks below can come only from the
    // second pick.
    EXPECT_FALSE(tool.wmImagePath);
    picked = dir.filePath(QStringLiteral("fits.png"));
    ASSERT_TRUE(awaitFuture(tool.pickWatermarkPng()));
    // Gives the event loop one more turn, so anything still queued for this thread runs before the
    // fields are read.
    QTest::qWait(0);
    ASSERT_TRUE(tool.wmImagePath);
    copy = *tool.wmImagePath;
    EXPECT_EQ(copy, tool.wmDir + QStringLiteral("/wm_custom.png"));
    EXPECT_EQ(QFileInfo(copy).size(), WatermarkToolController::kMaxPngBytes);
    EXPECT_EQ(tool.wmType, 1);
    EXPECT_EQ(tool.wmImageEpoch, 1);
    // One eviction, for the accepted picture; the refused one never got that far.
    EXPECT_EQ(evicted, QStringList{copy});
  }
  // The destructor hands the removal to a worker, so the folder may outlast the block for a while
  // and the test polls for up to ten seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QFileInfo(copy).absolutePath()); }, 10000));
}

// Removing a folder can wait on the disk, so the closing dialog's thread
// leaves it to a worker: with every worker held, it outlives the tool.
TEST(WatermarkToolController, ClosingLeavesItsFolderToAWorker) {
  // With the workers occupied, the removal can be queued but not run.
  testing_support::GlobalPoolHold held(toolWorkPool());
  QString folder;
  {
    WatermarkToolController tool({}, {});
    folder = tool.wmDir;
    // Puts a file in the folder, so that the removal has contents to delete as well.
    writeWmFile(tool.wmImageCachePath());
  }
  // Stored before the workers are let go, since after that the folder may vanish at any moment.
  const bool outlived = QFileInfo::exists(folder);
  held.release();
  ASSERT_TRUE(held.holding());
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(outlived);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 10000));
}

// Covers what a folder drop leaves out without a word: system and hidden entries, other file types
// and subfolders.
TEST(WatermarkToolController, ADroppedFolderGivesItsOwnPhotosOnly) {
  QTemporaryDir dir;
  for (const char* name : {"a.JPG", "b.png", "desktop.ini", ".hidden.jpg", "notes.txt", "sub/c.jpg"})
    writeWmFile(dir.filePath(QString::fromLatin1(name)));
  writeWmFile(dir.filePath(QStringLiteral("loose.jpeg")));
  // "sub/.." leads back to the temporary folder itself, so loose.jpeg is found twice, once in the
  // listing and once as a dropped file. Nothing removes the duplicate, and the expected list has
  // both.
  const QStringList got = toolDroppedPhotoPaths({dir.filePath(QStringLiteral("sub")) + QStringLiteral("/.."),
                                                 dir.filePath(QStringLiteral("loose.jpeg"))});
  QStringList names;
  for (const QString& p : got) names << QFileInfo(p).fileName();
  EXPECT_EQ(names, (QStringList{QStringLiteral("a.JPG"), QStringLiteral("b.png"), QStringLiteral("loose.jpeg"),
                                QStringLiteral("loose.jpeg")}));
}

TEST(WatermarkToolController, SelectionAndPreviewSizeFollowTheList) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.jpg")), b = dir.filePath(QStringLiteral("b.png"));
  writeWmFile(a);
  // A real picture, because the toolkit has to decode this one; a.jpg can stay a single byte, as
  // the engine answers for it.
  QImage(40, 30, QImage::Format_RGB32).save(b);
  WmHookLog log;
  FakeWmEngine engine;
  WatermarkToolDeps deps = engine.deps();
  deps.dimensions = [b](const QString& path) {
    QPromise<zv::bridge::ImageDimensions> p;
    p.start();
    if (path == b) {
      p.setException(std::make_exception_ptr(std::runtime_error("unsupported")));
    } else {
      p.addResult(zv::bridge::ImageDimensions{6000, 4000});
    }
    p.finish();
    return p.future();
  };
  WatermarkToolController tool(deps, log.hooks());
  tool.addPhotos({a, b});
  EXPECT_EQ(tool.currentIndex, 0);
  // addPhotos has already started a load but returns no future. This second request replaces it
  // and gives the test something to wait on.
  ASSERT_TRUE(awaitFuture(tool.loadPreviewDimensions()));
  EXPECT_EQ(std::pair(tool.previewWidth, tool.previewHeight), std::pair(6000, 4000));
  tool.selectIndex(1);
  ASSERT_TRUE(awaitFuture(tool.loadPreviewDimensions()));  // the engine fails: the toolkit reads it
  EXPECT_EQ(std::pair(tool.previewWidth, tool.previewHeight), std::pair(40, 30));
  // Index 1 no longer exists after this, so the selection falls back to 0, and to -1 once the list
  // is empty.
  tool.removePhoto(1);
  EXPECT_EQ(tool.currentIndex, 0);
  tool.removePhoto(0);
  EXPECT_EQ(tool.currentIndex, -1);
  // No wait is needed: with an empty list the size is set to 1 x 1 within the call, and the answer
  // still pending for a.jpg is out of date.
  EXPECT_EQ(std::pair(tool.previewWidth, tool.previewHeight), std::pair(1, 1));
  // Index 0 is out of range in an empty list, so the replacement must not turn into an addition.
  tool.replacePhoto(0, a);
  EXPECT_TRUE(tool.photos.isEmpty());
}

}  // namespace
}  // namespace zv
