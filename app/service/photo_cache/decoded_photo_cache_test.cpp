/*
 * Exercises the picture cache and the upright photo decoding. The cache tests hold workers on a
 * semaphore so that the queue is in a known state before anything runs, then judge by run counts,
 * cached keys and decode order. The decoding test writes JPEGs with chosen orientations to a
 * temporary folder and compares sizes and a few pixels.
 */
#include "service/photo_cache/decoded_photo_cache.h"
#include "service/photo_cache/photo_decode.h"

#include "exif_jpeg.h"
#include "future_wait.h"

#include <QFile>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace zv {
namespace {

using testing_support::awaitResult;

// Four bytes a pixel: 10 by 10 costs 400 in the cache, while 1 by 1 is charged the 64-byte
// minimum.
QImage filled(int w, int h, QColor c = Qt::red) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(c);
  return image;
}

TEST(DecodedPhotoCache, DecodesOncePerKeyAndDropsTheLeastRecentlyUsedOverItsBudget) {
  // Room for two 10x10 ARGB pictures (400 bytes each).
  DecodedPhotoCache cache(900, 2);
  std::atomic<int> runs{0};
  QSemaphore gate;
  auto slow = [&] {
    gate.acquire();
    ++runs;
    return filled(10, 10);
  };
  // Both asks are made while the gate is shut, so the second finds the first still pending however
  // fast the worker is.
  const QFuture<QImage> first = cache.load(QStringLiteral("a"), slow);
  const QFuture<QImage> again = cache.load(QStringLiteral("a"), slow);
  // One run needs one permit. The second lets an unexpected extra run finish and be counted
  // instead of hanging the test.
  gate.release(2);
  EXPECT_EQ(awaitResult(first).size(), QSize(10, 10));
  EXPECT_EQ(awaitResult(again).size(), QSize(10, 10));
  // Lets any extra run end before the count is read.
  cache.waitForIdle();
  EXPECT_EQ(runs.load(), 1) << "a second ask while decoding joins the run";
  ASSERT_TRUE(cache.find(QStringLiteral("a")).has_value());

  awaitResult(cache.load(QStringLiteral("b"), [] { return filled(10, 10); }));
  EXPECT_TRUE(cache.find(QStringLiteral("a")).has_value());  // now the most recent
  // The third picture brings 800 bytes to 1200, over the 900 allowed; dropping one returns it to
  // 800.
  awaitResult(cache.load(QStringLiteral("c"), [] { return filled(10, 10); }));
  EXPECT_FALSE(cache.find(QStringLiteral("b")).has_value()) << "the least recently used goes first";
  EXPECT_TRUE(cache.find(QStringLiteral("a")).has_value());
  EXPECT_TRUE(cache.find(QStringLiteral("c")).has_value());
  EXPECT_LE(cache.bytes(), cache.byteBudget());
  // A picture larger than the whole budget is handed out but not kept.
  EXPECT_EQ(awaitResult(cache.load(QStringLiteral("huge"), [] { return filled(100, 100); })).width(), 100);
  // 100 by 100 pixels take 40000 bytes against a budget of 900.
  EXPECT_FALSE(cache.find(QStringLiteral("huge")).has_value());
}

TEST(DecodedPhotoCache, RemovingAFileDropsItsSizesAndVersionsButNotAFileWhoseNameItStarts) {
  DecodedPhotoCache cache(1 << 20, 1);
  // The last two keys begin with the path as well, but the character after it is not '#', so they
  // belong to other files.
  const QStringList keys{QStringLiteral("/w/wm.png"), QStringLiteral("/w/wm.png#wm3"), QStringLiteral("/w/wm.png#pp200"),
                         QStringLiteral("/w/wm.png.bak"), QStringLiteral("/w/wm.png2#wm3")};
  for (const QString& k : keys) awaitResult(cache.load(k, [] { return filled(10, 10); }));
  const qint64 before = cache.bytes();
  EXPECT_EQ(cache.removeFileImages(QStringLiteral("/w/wm.png")), 3);
  EXPECT_EQ(cache.entryCount(), 2);
  // Five pictures of 400 bytes make 2000; the two left make 800.
  EXPECT_EQ(cache.bytes(), before * 2 / 5);
  EXPECT_TRUE(cache.find(QStringLiteral("/w/wm.png.bak")).has_value());
  EXPECT_TRUE(cache.find(QStringLiteral("/w/wm.png2#wm3")).has_value());
  EXPECT_FALSE(cache.find(QStringLiteral("/w/wm.png#wm3")).has_value());
  // The next ask decodes the file again.
  const int runs = cache.decodeCount();
  awaitResult(cache.load(QStringLiteral("/w/wm.png#wm3"), [] { return filled(10, 10); }));
  EXPECT_EQ(cache.decodeCount(), runs + 1);
}

TEST(DecodedPhotoCache, AFailedDecodeIsANullPictureRememberedAndARunNobodyWantsIsSkipped) {
  DecodedPhotoCache cache(1 << 20, 1);
  std::atomic<int> runs{0};
  const QImage failed = awaitResult(cache.load(QStringLiteral("gone"), [&]() -> QImage {
    ++runs;
    throw std::runtime_error("unreadable");
  }));
  EXPECT_TRUE(failed.isNull());
  ASSERT_TRUE(cache.find(QStringLiteral("gone")).has_value());
  EXPECT_TRUE(cache.find(QStringLiteral("gone"))->isNull());
  // The remembered null picture answers this ask, so the lambda is never called and the count
  // stays at 1.
  awaitResult(cache.load(QStringLiteral("gone"), [&] { ++runs; return QImage(); }));
  EXPECT_EQ(runs.load(), 1) << "an unreadable file is not read again";

  // One worker, held busy; a queued run whose asker has let go never decodes.
  QSemaphore gate;
  const QFuture<QImage> busy = cache.load(QStringLiteral("busy"), [&] {
    gate.acquire();
    return filled(2, 2);
  });
  auto interest = std::make_shared<int>(0);
  // load() takes a weak pointer, so the local shared pointer remains the only owner.
  const QFuture<QImage> left = cache.load(QStringLiteral("left"), [&] { ++runs; return filled(2, 2); }, interest);
  // Must come before the gate opens, or the worker could reach the queued run while it is still
  // wanted.
  interest.reset();
  gate.release();
  awaitResult(busy);
  EXPECT_TRUE(awaitResult(left).isNull());
  cache.waitForIdle();
  // The 1 is the failed decode above; had the abandoned run decoded, this would be 2.
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(cache.find(QStringLiteral("left")).has_value()) << "a skipped run is asked again next time";
}

TEST(DecodedPhotoCache, RequestsOfALaterTurnRunFirstAndThoseOfOneTurnInOrder) {
  DecodedPhotoCache cache(1 << 20, 1);
  QSemaphore gate;
  QList<QString> order;
  QMutex lock;
  auto record = [&](const QString& key) {
    // The key is copied because the outer lambda's parameter is gone by the time a worker calls
    // this.
    return [&, key] {
      QMutexLocker l(&lock);
      order << key;
      return filled(1, 1);
    };
  };
  // Occupies the only worker, so the requests below pile up and their order is decided by priority
  // alone.
  const QFuture<QImage> busy = cache.load(QStringLiteral("busy"), [&] {
    gate.acquire();
    return filled(1, 1);
  });
  cache.load(QStringLiteral("old1"), record(QStringLiteral("old1")));
  cache.load(QStringLiteral("old2"), record(QStringLiteral("old2")));
  // Lets the zero-delay timer fire and end the turn: the requests above were queued with priority
  // 0, the next one gets 1.
  testing_support::processPendingEvents();
  cache.load(QStringLiteral("new"), record(QStringLiteral("new")));
  gate.release();
  cache.waitForIdle();
  EXPECT_EQ(order, (QList<QString>{QStringLiteral("new"), QStringLiteral("old1"), QStringLiteral("old2")}));
}

// An upright picture with a red square at (x, y) of its own coordinates.
QImage uprightWithMark(QSize size, QRect mark) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(40, 40, 40));
  QPainter(&image).fillRect(mark, Qt::red);
  return image;
}

TEST(PhotoDecode, TurnsThePhotoUprightAndTreatsAnInvalidOrientationAsUpright) {
  QTemporaryDir dir;
  // Upright 300x400 with the mark near the bottom left; stored turned a
  // quarter to the left, as a camera held upright writes orientation 6.
  const QImage upright = uprightWithMark({300, 400}, QRect(20, 300, 60, 60));
  // The mark moves to x 300 to 360, y 220 to 280 in the stored picture.
  const QImage stored = upright.transformed(QTransform().rotate(-90));
  ASSERT_EQ(stored.size(), QSize(400, 300));
  struct Case {
    int orientation;
    QSize shown;
  };
  // Orientation 6 swaps the stored 400x300 sides. 0 and 9 lie outside the valid range, so they
  // must give the same size as 1.
  for (const Case& k : {Case{6, {300, 400}}, Case{1, {400, 300}}, Case{0, {400, 300}}, Case{9, {400, 300}}}) {
    SCOPED_TRACE(k.orientation);
    const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(k.orientation));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing_support::jpegWithOrientation(stored, k.orientation));
    file.close();
    EXPECT_EQ(uprightPhotoSize(path), k.shown);
    const QImage half = decodeUprightAt(path, k.shown / 2);
    ASSERT_EQ(half.size(), k.shown / 2);
    if (k.orientation == 6) {
      // The mark is where the upright picture has it: (50, 330) at half size (25, 165).
      EXPECT_GT(half.pixelColor(25, 165).red(), 200);
      // High red alone would also fit a white pixel; low green rules that out.
      EXPECT_LT(half.pixelColor(25, 165).green(), 60);
      // Background here. Upside down, the mark would cover x 220 to 280, y 40 to 100, which halves
      // to 110 to 140 and 20 to 50 and includes this point.
      EXPECT_LT(half.pixelColor(125, 40).red(), 80);
    }
    // Cover and fit keep the upright shape and never enlarge.
    EXPECT_EQ(decodeUprightFor(path, {100, 100}, Qt::KeepAspectRatio).size(), k.shown.scaled(100, 100, Qt::KeepAspectRatio));
    // Fitting the box would mean enlarging, so the photo's own size comes back.
    EXPECT_EQ(decodeUprightFor(path, {2000, 2000}, Qt::KeepAspectRatio).size(), k.shown);
  }
  EXPECT_FALSE(uprightPhotoSize(dir.filePath(QStringLiteral("missing.jpg"))).isValid());
  EXPECT_TRUE(decodeUprightAt(dir.filePath(QStringLiteral("missing.jpg")), {10, 10}).isNull());
}

}  // namespace
}  // namespace zv
