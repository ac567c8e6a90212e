// The copy of a confirmed pick, checked on the files it leaves: names, the
// RAW companions (Debian's CR2 among them), counts, the usage event and the
// failure that ends it.
#include "service/pick_photo/pick_photo_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "future_wait.h"
#include "service/export/running_exports.h"

namespace zv {
namespace {

using testing_support::awaitResult;

constexpr const char* kDebianCr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

// One call of the track callback, kept so that a test can look at it once the export has ended.
struct PickTrackedEvent {
  QString event;
  QString module;
  TrackOptions options;
};

class PickPhotoExportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString path(const QString& relative) const { return dir_.filePath(relative); }
  // Makes the missing parent folders, replaces what the file held and returns the full path, so
  // that a call can stand directly in an item's initializer.
  QString write(const QString& relative, const QByteArray& bytes) {
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).path());
    QFile file(p);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return p;
  }
  // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file and
  // shows up plainly in a failed comparison.
  static QByteArray read(const QString& p) {
    QFile file(p);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Files only, sorted by name: a folder standing in the target, as in the failed-copy test, does
  // not appear in the list.
  QStringList targetFiles() const { return QDir(path("out")).entryList(QDir::Files, QDir::Name); }

  // An empty target stands for the "out" folder, which is made first; a target set by the test is
  // used as it is. The callback writes into this fixture, so the export has to be over before the
  // test ends, and awaitResult sees to that.
  PickExportOutcome run(const QList<PickExportItem>& items, PickExportOptions options) {
    if (options.target.isEmpty()) {
      QDir().mkpath(path("out"));
      options.target = path("out");
    }
    return awaitResult(runPickPhotoExport(items, options, [this](const QString& e, const QString& m, const TrackOptions& o) {
      events.push_back({e, m, o});
    }));
  }

  std::vector<PickTrackedEvent> events;

 private:
  QTemporaryDir dir_;
};

TEST_F(PickPhotoExportTest, ThreePhotosOneMissingWithTwoRawCompanionsReportTwoAndTwo) {
  // The test needs a real camera file, so it is skipped on a machine without one.
  if (!QFileInfo::exists(kDebianCr2)) GTEST_SKIP() << "rawtran-doc is not installed";
  ASSERT_TRUE(QDir().mkpath(path("raw")));
  ASSERT_TRUE(QFile::copy(kDebianCr2, path("raw/IMG_5952.CR2")));
  // A cr2 wins over a dng of the same base; the missing photo's RAW is still
  // looked for, and its name without a dot is searched whole.
  write("raw/B.cr2", "raw of b");
  write("raw/B.dng", "dng of b");
  const QList<PickExportItem> items = {
      {"IMG_5952.jpg", write("photos/IMG_5952.jpg", "photo a"), std::nullopt},
      {"B", path("photos/B"), std::nullopt},  // missing
      {"D.jpg", write("photos/D.jpg", "photo d"), std::nullopt},
  };
  PickExportOptions options;
  options.withRaw = true;
  options.rawFolder = path("raw");
  options.formatTag = "check_mode";
  const PickExportOutcome outcome = run(items, options);
  // A missing photo is passed over and does not count as a failure. Photos are IMG_5952.jpg and
  // D.jpg; RAW files are IMG_5952.CR2 and B.cr2, the latter without its photo, while D has no
  // companion.
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.photos, 2);
  EXPECT_EQ(outcome.raws, 2);
  EXPECT_EQ(pickExportDoneText(outcome), QStringLiteral("已导出 2 张照片，2 个 Raw 文件"));
  EXPECT_EQ(targetFiles(), QStringList({"B.cr2", "D.jpg", "IMG_5952.CR2", "IMG_5952.jpg"}));
  EXPECT_EQ(read(path("out/IMG_5952.CR2")), read(kDebianCr2));
  EXPECT_EQ(read(path("out/B.cr2")), QByteArray("raw of b"));
  // One event covers the whole run, not one per photo.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, QStringLiteral("pick_photo_export_finish"));
  EXPECT_EQ(events[0].module, QStringLiteral("pick_photo"));
  EXPECT_EQ(events[0].options.result, 1);
  EXPECT_TRUE(events[0].options.durationMs.has_value());
  EXPECT_EQ(events[0].options.eventProps, (QJsonObject{{"export_count", 2}, {"export_format", "check_mode"}}));
}

TEST_F(PickPhotoExportTest, SameNamedPhotosFromTwoFoldersArriveAsTwoFilesAndTheirRawOnce) {
  // A file from an earlier run does not reserve its name: only names written in this run lead to a
  // suffix, so the first photo replaces this one.
  write("out/same.jpg", "left from an earlier export");
  write("raw/same.ARW", "raw");
  const QList<PickExportItem> items = {
      {"same.jpg", write("photos/day1/same.jpg", "first"), std::nullopt},
      {"same.jpg", write("photos/day2/same.jpg", "second"), std::nullopt},
      {"same_2.jpg", write("photos/same_2.jpg", "third"), std::nullopt},
  };
  PickExportOptions options;
  options.withRaw = true;
  options.rawFolder = path("raw");
  const PickExportOutcome outcome = run(items, options);
  // The first photo takes "same" and the second gets "same_2". The third is really called
  // same_2.jpg, finds that name taken and becomes "same_2_2". The first two share the base name of
  // same.ARW, which is copied and counted once.
  EXPECT_EQ(outcome.photos, 3);
  EXPECT_EQ(outcome.raws, 1);
  EXPECT_EQ(targetFiles(), QStringList({"same.ARW", "same.jpg", "same_2.jpg", "same_2_2.jpg"}));
  EXPECT_EQ(read(path("out/same.jpg")), QByteArray("first"));
  EXPECT_EQ(read(path("out/same_2.jpg")), QByteArray("second"));
  EXPECT_EQ(read(path("out/same_2_2.jpg")), QByteArray("third"));
}

TEST_F(PickPhotoExportTest, TheSourceFollowsTheRetouchedSwitchAndTheNameStaysThePhotos) {
  struct Case {
    bool useRetouched;
    bool hasRetouched;
    QByteArray expected;
  };
  // The retouched copy is taken only when the switch is on and the copy is present. With the
  // switch on and no copy, the original goes out instead of the photo being left out.
  const Case cases[] = {{true, true, "retouched"}, {false, true, "original"}, {true, false, "original"}};
  for (const Case& c : cases) {
    // Emptied for each case, so that the file of the case before cannot satisfy the checks.
    QDir(path("out")).removeRecursively();
    PickExportItem item{"p.jpg", write("photos/p.jpg", "original"), std::nullopt};
    // The copy has a different file name on purpose: the exported file must still be called p.jpg,
    // after the item's name.
    if (c.hasRetouched) item.retouchedPath = write("cache/p_first.jpg", "retouched");
    PickExportOptions options;
    options.useRetouched = c.useRetouched;
    EXPECT_EQ(run({item}, options).photos, 1);
    EXPECT_EQ(targetFiles(), QStringList({"p.jpg"})) << c.useRetouched << c.hasRetouched;
    EXPECT_EQ(read(path("out/p.jpg")), c.expected) << c.useRetouched << c.hasRetouched;
  }
}

TEST_F(PickPhotoExportTest, ExportingIntoThePhotosOwnFolderKeepsThePhotosAndTheirRaw) {
  const QString photo = write("photos/a.jpg", "photo");
  write("photos/a.nef", "raw");
  PickExportOptions options;
  // Source and target are the same files here. Clearing the target before copying would destroy
  // the only copy, so the contents are read back below; both files still count as exported.
  options.target = path("photos");
  options.withRaw = true;
  options.rawFolder = path("photos");
  const PickExportOutcome outcome = run({{"a.jpg", photo, std::nullopt}}, options);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.photos, 1);
  EXPECT_EQ(outcome.raws, 1);
  EXPECT_EQ(read(photo), QByteArray("photo"));
  EXPECT_EQ(read(path("photos/a.nef")), QByteArray("raw"));
}

TEST_F(PickPhotoExportTest, AFailedCopyStopsAtThatPhotoKeepsEarlierFilesAndIsReported) {
  // A folder where the second photo's file should go cannot be replaced.
  ASSERT_TRUE(QDir().mkpath(path("out/b.jpg")));
  // The first photo can be written, the second is blocked, and the third shows whether the run
  // goes on after a failure.
  const QList<PickExportItem> items = {
      {"a.jpg", write("photos/a.jpg", "a"), std::nullopt},
      {"b.jpg", write("photos/b.jpg", "b"), std::nullopt},
      {"c.jpg", write("photos/c.jpg", "c"), std::nullopt},
  };
  PickExportOptions options;
  options.formatTag = "star_mode";
  const PickExportOutcome outcome = run(items, options);
  ASSERT_TRUE(outcome.error);
  // The user text has to name the target path that could not be written.
  EXPECT_TRUE(outcome.error->contains(path("out/b.jpg"))) << outcome.error->toStdString();
  EXPECT_EQ(outcome.photos, 1);
  // c.jpg is absent because the run ended at b.jpg, while a.jpg stays in place and is counted.
  EXPECT_EQ(targetFiles(), QStringList({"a.jpg"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].options.result, 0);
  ASSERT_TRUE(events[0].options.errorMsg);
  // The event carries at most the first 200 characters of the user text, and no properties,
  // although a format tag was set.
  EXPECT_EQ(*events[0].options.errorMsg, outcome.error->left(200));
  EXPECT_FALSE(events[0].options.eventProps);
}

TEST_F(PickPhotoExportTest, QuittingStopsTheExportAfterThePhotoItIsCopying) {
  QDir().mkpath(path("out"));
  QList<PickExportItem> items;
  // Forty files of 64 KiB each leave copying still to be done when the stop request arrives.
  for (int i = 0; i < 40; ++i) {
    const QString name = QStringLiteral("p%1.jpg").arg(i);
    items << PickExportItem{name, write("photos/" + name, QByteArray(64 * 1024, char(i))), std::nullopt};
  }
  PickExportOptions options;
  options.target = path("out");
  // Started directly, since the fixture's helper would wait for the end and leave no moment to
  // stop it.
  QFuture<PickExportOutcome> run = runPickPhotoExport(items, options, [](const QString&, const QString&, const TrackOptions&) {});
  // The export is registered by the time the call returns, so a stop right after it already
  // reaches the run.
  EXPECT_TRUE(RunningExports::instance().isRunning());
  RunningExports::instance().stopAll();
  const PickExportOutcome outcome = awaitResult(run);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_LT(outcome.photos, 40);
  // Stopping takes effect between photos, so the count and the files in the folder must agree.
  EXPECT_EQ(targetFiles().size(), outcome.photos) << "every file counted was written whole";
  EXPECT_FALSE(RunningExports::instance().isRunning());
}

}  // namespace
}  // namespace zv
