/*
 * Checks the edit data's JSON text and reading rules, then the store's files in a temporary
 * project. The store's calls return futures, so the helpers wait for each result before the disk
 * is inspected. One test delays a write through the store's hook to show that saves of one photo
 * land in the order of the calls.
 */
#include "service/inpaint/ip_edit_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

#include "future_wait.h"

namespace zv {
namespace {

using testing_support::awaitResult;

// A file that cannot be opened reads as empty, the same as one without content.
QByteArray ipReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ipFinish(QFuture<void> future) {
  // waitForFinished rethrows an exception stored in the future, so a failed save or delete fails
  // the test.
  if (testing_support::awaitFuture(future)) future.waitForFinished();
}

void ipWrite(const QString& path, const QByteArray& text) {
  // QFile does not create missing folders.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // ASSERT_TRUE returns from the function it stands in, so this helper must return void, and the
  // calling test runs on after a failure.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(IpEditData, WritesKeysInOrderWithFractionsAndReadsItBack) {
  IpImageEditData data;
  // Whole numbers such as 1, 300 and 20 must come out with ".0". The fractions are exact in
  // binary, so the text is predictable and the comparison after reading back can be exact.
  data.strokes << IpStrokeData{{QPointF(1, 2.5), QPointF(300, 0)}, 20, false}
               << IpStrokeData{{QPointF(0.125, 7)}, 3.75, true};
  data.confirmedStrokeCount = 1;
  data.hasEdits = true;
  const QByteArray text = data.toJson();
  EXPECT_EQ(text, QByteArray("{\"v\":1,\"strokes\":[{\"points\":[[1.0,2.5],[300.0,0.0]],\"brushRadius\":20.0,"
                             "\"isErase\":false},{\"points\":[[0.125,7.0]],\"brushRadius\":3.75,\"isErase\":true}],"
                             "\"confirmedStrokeCount\":1,\"hasEdits\":true}"));
  EXPECT_EQ(IpImageEditData::fromJson(text), data);
}

TEST(IpEditData, TheReaderTakesDefaultsAndRefusesEveryOtherForm) {
  struct Case {
    const char* text;
    bool readable;
  };
  // The row with a count of 1.0 inside a stroke is readable because only the top-level count is
  // held to the integer form. Rows 0 and 3 are used again by index below, so new rows belong after
  // them.
  const Case cases[] = {
      {R"({"strokes":[{"points":[[1,2.5],[3.0,4]]}]})", true},
      {R"({})", true},
      {R"({"strokes":null,"confirmedStrokeCount":null,"hasEdits":null})", true},
      {R"({"strokes":[],"hasEdits":true})", true},
      {R"({"strokes":[{"points":[[1,2,9]]}],"confirmedStrokeCount":5})", true},  // extra elements, big count
      {R"({"confirmedStrokeCount":2.0})", false},
      {R"({"confirmedStrokeCount":2e0})", false},
      {R"({"strokes":[{"points":[[0.5,1]],"confirmedStrokeCount":1.0}],"confirmedStrokeCount":3})", true},
      {R"({"confirmedStrokeCount":"2"})", false},
      {R"({"strokes":[{"points":[[1]]}]})", false},
      {R"({"strokes":[{"points":[[1,"2"]]}]})", false},
      {R"({"strokes":[{"points":[1,2]}]})", false},
      {R"({"strokes":[{"brushRadius":"big"}]})", false},
      {R"({"strokes":[{"isErase":1}]})", false},
      {R"({"strokes":[5]})", false},
      {R"({"strokes":{}})", false},
      {R"({"hasEdits":"yes"})", false},
      {R"([1,2])", false},
      {R"({"strokes":[)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IpImageEditData::fromJson(c.text).has_value(), c.readable) << c.text;
  }
  // This row mixes 1, 2.5 and 3.0 as coordinates, which may take either form, and leaves out every
  // other key to show the defaults.
  const IpImageEditData mixed = *IpImageEditData::fromJson(cases[0].text);
  ASSERT_EQ(mixed.strokes.size(), 1);
  EXPECT_EQ(mixed.strokes[0].points, (QList<QPointF>{QPointF(1, 2.5), QPointF(3, 4)}));
  EXPECT_DOUBLE_EQ(mixed.strokes[0].brushRadius, 0.15);
  EXPECT_FALSE(mixed.strokes[0].isErase);
  EXPECT_EQ(mixed.confirmedStrokeCount, 0);
  EXPECT_FALSE(mixed.hasEdits);
  EXPECT_TRUE(IpImageEditData::fromJson(cases[3].text)->hasEdits);
}

TEST(IpEditStore, FilesRoundTripDeleteWhenEmptyAndABadFileReadsAsNoEdits) {
  QTemporaryDir dir;
  const QString project = dir.filePath("ip_7");
  EXPECT_EQ(IpEditStore::editJsonPath(project, 42), QDir(project).filePath("edits/42.json"));
  EXPECT_EQ(IpEditStore::previewCachePath(project, 42), QDir(project).filePath("cache/preview_42.jpg"));

  // Nothing has been saved yet, and a missing file is no error.
  EXPECT_FALSE(awaitResult(IpEditStore::loadEditData(project, 42)).has_value());
  IpImageEditData data;
  data.strokes << IpStrokeData{{QPointF(5, 6)}, 9, false};
  ipFinish(IpEditStore::saveEditData(project, 42, data));
  EXPECT_EQ(awaitResult(IpEditStore::loadEditData(project, 42)), data);

  // All strokes undone while the preview remains: an empty list is kept.
  data.strokes.clear();
  // The flag alone must keep the file.
  data.hasEdits = true;
  ipFinish(IpEditStore::saveEditData(project, 42, data));
  EXPECT_TRUE(ipReadAll(IpEditStore::editJsonPath(project, 42)).contains("\"strokes\":[]"));

  // Neither strokes nor a preview: no file.
  ipFinish(IpEditStore::saveEditData(project, 42, IpImageEditData{}));
  EXPECT_FALSE(QFileInfo::exists(IpEditStore::editJsonPath(project, 42)));

  // Valid JSON, but a count written as 2.0 is refused, so the whole file reads as none.
  const QByteArray broken = R"({"confirmedStrokeCount":2.0})";
  ipWrite(IpEditStore::editJsonPath(project, 43), broken);
  EXPECT_FALSE(awaitResult(IpEditStore::loadEditData(project, 43)).has_value());
  EXPECT_EQ(ipReadAll(IpEditStore::editJsonPath(project, 43)), broken);  // left untouched

  // Any bytes will do, since the store does not decode the preview.
  ipWrite(IpEditStore::previewCachePath(project, 43), "jpeg");
  EXPECT_EQ(awaitResult(IpEditStore::loadPreviewJpegBytes(project, 43)), std::optional<QByteArray>("jpeg"));
  ipFinish(IpEditStore::deleteImageFiles(project, 43));
  EXPECT_FALSE(QFileInfo::exists(IpEditStore::editJsonPath(project, 43)));
  // The missing preview gives an empty optional, not an empty byte array.
  EXPECT_FALSE(awaitResult(IpEditStore::loadPreviewJpegBytes(project, 43)).has_value());
}

TEST(IpEditStore, ASlowOlderWriteNeverLandsAfterTheNewestOne) {
  QTemporaryDir dir;
  const QString project = dir.filePath("ip_8");
  // Atomic because the hook counts on a worker while the test thread reads.
  std::atomic<int> writes = 0;
  IpEditStore::setBeforeWriteForTesting([&writes](const QString&) {
    // Only the first write sleeps. If the two saves ran side by side, the newer one would finish
    // within the 400 ms and the older would then overwrite it.
    if (writes++ == 0) QThread::msleep(400);  // the first write is slow
  });
  IpImageEditData older;
  older.strokes << IpStrokeData{{QPointF(1, 1)}, 5, false};
  IpImageEditData newer = older;
  newer.strokes << IpStrokeData{{QPointF(2, 2)}, 6, true};
  // Nothing waits between the two calls, so the second save is requested while the first is still
  // pending or asleep.
  QFuture<void> first = IpEditStore::saveEditData(project, 1, older);
  QFuture<void> second = IpEditStore::saveEditData(project, 1, newer);
  // Waiting for the second first is deliberate: the result must not depend on the order in which
  // the futures are awaited.
  ipFinish(second);
  ipFinish(first);
  // The hook refers to the local counter, so it has to be removed before the test ends; both
  // writes are over by now.
  IpEditStore::setBeforeWriteForTesting({});
  // Both saves really wrote; the older one was not skipped.
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(awaitResult(IpEditStore::loadEditData(project, 1)), newer);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(QDir(project).filePath("edits")).entryList(QDir::Files), QStringList{"1.json"});
}

}  // namespace
}  // namespace zv
