/*
 * Tests the memory cache, the RAW preview files, the face avatar batch, the cover avatars and the
 * batch loops, with the engine replaced by fakes. The two fixtures install their fake in SetUp and
 * take it out in TearDown, because the hook is process-wide and captures the fixture. Work that
 * ends on a worker or the event loop is awaited with qWaitFor, which keeps handling events, so
 * continuations can run while a test waits.
 */
#include "service/preview_cache/camera_raw_preview_cache.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "service/native/engine_errors.h"
#include "service/native/engine_lib.h"
#include "service/preview_cache/preview_memory_lru.h"
#include "service/preview_cache/project_cover_avatars.h"
#include "service/preview_cache/project_cover_loader.h"

#include "utils/data_errors.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

// --- memory cache -------------------------------------------------------

struct FakePreview : PreviewMemoryLruEntry {
  // The list belongs to the test and is declared before the cache, so it still exists when the
  // cache's destructor disposes the remaining entries.
  FakePreview(qint64 id, QList<qint64>* disposed) : id(id), disposed(disposed) {}
  void dispose() override { *disposed << id; }
  qint64 id;
  QList<qint64>* disposed;
};

TEST(PreviewMemoryLru, EvictsTheOldestUnpinnedEntryAndDisposesIt) {
  // Entries 1 to 10 fill the cache and 11 forces one out. Normally 1 goes; with 1 pinned the
  // search steps on to 2. Touching 1 moves it to the back, so 2 is the oldest, and if 2 is pinned
  // as well, 3 goes.
  struct Case {
    std::optional<qint64> pinned;
    bool touchOldest;
    qint64 evicted;
  } cases[] = {{std::nullopt, false, 1}, {1, false, 2}, {std::nullopt, true, 2}, {2, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pinned " << c.pinned.value_or(-1) << " touch " << c.touchOldest);
    QList<qint64> disposed;
    {
      PreviewMemoryLru<FakePreview> cache([&] { return c.pinned; });
      for (qint64 id = 1; id <= 10; ++id) cache.put(id, std::make_unique<FakePreview>(id, &disposed));
      if (c.touchOldest) {
        // Called for its side effect: a hit moves the entry to the most recent end.
        ASSERT_NE(cache.get(1), nullptr);
      }
      cache.put(11, std::make_unique<FakePreview>(11, &disposed));
      EXPECT_EQ(cache.size(), 10);
      EXPECT_EQ(disposed, QList<qint64>{c.evicted});
      EXPECT_FALSE(cache.contains(c.evicted));
      if (c.pinned) {
        EXPECT_TRUE(cache.contains(*c.pinned));
      }
    }
    EXPECT_EQ(disposed.size(), 11);  // the rest when the cache goes
  }
}

TEST(PreviewMemoryLru, ReplacingRemovingAndClearingDisposeTheOldEntries) {
  QList<qint64> disposed;
  PreviewMemoryLru<FakePreview> cache;
  cache.put(1, std::make_unique<FakePreview>(1, &disposed));
  cache.put(2, std::make_unique<FakePreview>(2, &disposed));
  // The new entry under key 1 carries id 101, so the disposed list tells it from the one it
  // replaces.
  cache.put(1, std::make_unique<FakePreview>(101, &disposed));
  EXPECT_EQ(disposed, QList<qint64>{1});
  EXPECT_EQ(cache.get(1)->id, 101);
  EXPECT_EQ(cache.get(7), nullptr);
  cache.put(3, std::make_unique<FakePreview>(3, &disposed));
  cache.remove(3);
  EXPECT_EQ(disposed, (QList<qint64>{1, 3}));
  cache.clear();  // oldest first: 2 was used before 1 (get above)
  EXPECT_EQ(disposed, (QList<qint64>{1, 3, 2, 101}));
  EXPECT_EQ(cache.size(), 0);
}

// --- RAW previews ------------------------------------------------------

struct DecodeCall {
  // One request that reached the fake decoder. Its promise stays open, so the test decides when
  // the decoding ends and whether it fails.
  QString path;
  quint32 side;
  quint8 quality;
  std::shared_ptr<QPromise<QByteArray>> promise;
};

class RawPreviewCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    raw = QDir(tmp.path()).filePath("IMG_1.CR2");
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("raw");
    // Only the path is set; the folder is not created, which lets a test check that uncached calls
    // leave none behind.
    cache = QDir(tmp.path()).filePath("cache");
    setCameraRawPreviewDecoderForTesting([this](const QString& p, quint32 side, quint8 q) {
      auto promise = std::make_shared<QPromise<QByteArray>>();
      promise->start();
      calls.push_back({p, side, q, promise});
      return promise->future();
    });
  }
  // The fake captures this fixture and must not outlive it.
  void TearDown() override { setCameraRawPreviewDecoderForTesting({}); }
  // For decodings expected to succeed: result() rethrows a stored exception. EXPECT is used
  // because ASSERT cannot return from a function that has a value to return.
  static QByteArray await(QFuture<QByteArray> f) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
    return f.result();
  }
  // The cache is looked for on a worker before the engine is asked.
  [[nodiscard]] bool awaitCalls(size_t n) {
    // Waits for at least n requests, then demands exactly n, so a surplus decoding already started
    // fails the test.
    return QTest::qWaitFor([&] { return calls.size() >= n; }, 5000) && calls.size() == n;
  }
  void answer(size_t i, const QByteArray& bytes) {
    calls[i].promise->addResult(bytes);
    calls[i].promise->finish();
  }
  // The tests use image id 7 throughout, hence the fixed name.
  QString cacheFile() const { return QDir(cache).filePath("7_raw_preview.jpg"); }

  QTemporaryDir tmp;
  QString raw, cache;
  std::vector<DecodeCall> calls;
};

TEST_F(RawPreviewCacheTest, ConcurrentCallsShareOneDecodingAtTheCachedSize) {
  // Two sizes and qualities, neither of them the cached one: the single request must still ask for
  // 2048 at 92, and both callers get those bytes.
  QFuture<QByteArray> a = decodeCameraRawPreviewJpegCached(raw, 1024, 7, cache, 85);
  QFuture<QByteArray> b = decodeCameraRawPreviewJpegCached(raw, 512, 7, cache, 70);
  ASSERT_TRUE(awaitCalls(1));
  EXPECT_EQ(calls[0].side, 2048u);
  EXPECT_EQ(calls[0].quality, 92);
  answer(0, "JPEG-2048");
  EXPECT_EQ(await(a), "JPEG-2048");
  EXPECT_EQ(await(b), "JPEG-2048");
  // Delivered before the file is written: a call meanwhile shares the bytes.
  EXPECT_EQ(await(decodeCameraRawPreviewJpegCached(raw, 1024, 7, cache, 85)), "JPEG-2048");
  // The worker writes the file after delivery, so the test polls for it instead of reading once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return readPrRawPreviewJpegFromDiskSync(7, cache).has_value(); }, 5000));
  EXPECT_EQ(readPrRawPreviewJpegFromDiskSync(7, cache), QByteArray("JPEG-2048"));

  // Served from the file whatever size is asked.
  EXPECT_EQ(await(decodeCameraRawPreviewJpegCached(raw, 1024, 7, cache, 85)), "JPEG-2048");
  // Four calls so far, one decoding: two shared it, one came while the bytes were being written or
  // just after, one was served from the file.
  EXPECT_EQ(calls.size(), 1u);

  // Id 8 has no file, which must not disturb the removal of 7. The check follows directly, so the
  // file has to be gone when the call returns.
  evictCameraRawPreviewCacheForImageIds({7, 8}, cache);
  EXPECT_FALSE(QFileInfo::exists(cacheFile()));
}

// A QFuture runs only the last continuation chained on it: each caller of a
// shared decoding chains its own, and every one of them must run.
TEST_F(RawPreviewCacheTest, EveryCallerOfASharedDecodingGetsItsContinuation) {
  QByteArray first;
  QByteArray second;
  // Declared after the two results, so it is destroyed first and the continuations bound to it
  // cannot write to variables that are gone.
  QObject context;
  decodeCameraRawPreviewJpegCached(raw, 2000, 7, cache, 90).then(&context, [&first](const QByteArray& b) { first = b; });
  decodeCameraRawPreviewJpegCached(raw, 1024, 7, cache, 85).then(&context, [&second](const QByteArray& b) {
    second = b;
  });
  ASSERT_TRUE(awaitCalls(1));
  answer(0, "JPEG-2048");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !first.isEmpty() && !second.isEmpty(); }, 5000));
  EXPECT_EQ(first, "JPEG-2048");
  EXPECT_EQ(second, "JPEG-2048");
}

TEST_F(RawPreviewCacheTest, EmptyFilesAreDecodedAgainAndFailuresReachEveryWaiter) {
  QDir().mkpath(cache);
  // The temporary QFile closes at the end of the statement and leaves an empty file behind.
  QFile(cacheFile()).open(QIODevice::WriteOnly);  // zero length
  EXPECT_EQ(readPrRawPreviewJpegFromDiskSync(7, cache), std::nullopt);

  QFuture<QByteArray> a = decodeCameraRawPreviewJpegCached(raw, 2048, 7, cache, 92);
  QFuture<QByteArray> b = decodeCameraRawPreviewJpegCached(raw, 2048, 7, cache, 92);
  ASSERT_TRUE(awaitCalls(1));
  calls[0].promise->setException(std::make_exception_ptr(StateError("解码失败")));
  calls[0].promise->finish();
  for (QFuture<QByteArray>* f : {&a, &b}) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->isFinished(); }, 5000));
    // waitForFinished() rethrows the stored exception, here once for each of the two callers.
    EXPECT_THROW(f->waitForFinished(), StateError);
  }
  // The next call tries again and overwrites the empty file.
  QFuture<QByteArray> c = decodeCameraRawPreviewJpegCached(raw, 2048, 7, cache, 92);
  // Two requests in total: the failed one is not remembered as the answer for this image.
  ASSERT_TRUE(awaitCalls(2));
  answer(1, "again");
  EXPECT_EQ(await(c), "again");
  // The bytes are delivered before the worker writes them to the disk.
  EXPECT_TRUE(QTest::qWaitFor([&] { return readPrRawPreviewJpegFromDiskSync(7, cache).has_value(); }, 5000));
  EXPECT_EQ(readPrRawPreviewJpegFromDiskSync(7, cache), QByteArray("again"));
}

TEST_F(RawPreviewCacheTest, WithoutIdOrFolderTheCallersSizeIsUsedAndNothingCached) {
  // One call lacks the id, the other the folder; either is enough to bypass the cache.
  QFuture<QByteArray> a = decodeCameraRawPreviewJpegCached(raw, 1024, std::nullopt, cache, 85);
  QFuture<QByteArray> b = decodeCameraRawPreviewJpegCached(raw, 800, 7, QString(), 80);
  // Checked without waiting: with no cache to look for, the decoder is asked before the call
  // returns.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].side, 1024u);
  EXPECT_EQ(calls[0].quality, 85);
  EXPECT_EQ(calls[1].side, 800u);
  answer(0, "a");
  answer(1, "b");
  EXPECT_EQ(await(a), "a");
  EXPECT_EQ(await(b), "b");
  EXPECT_FALSE(QFileInfo::exists(cache));
}

// --- cover avatars -----------------------------------------------------

class CoverAvatarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    project = tmp.path();
    for (int i = 0; i < 3; ++i) {
      const QString photo = QDir(project).filePath(QStringLiteral("p%1.jpg").arg(i));
      QFile f(photo);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // The photos get different lengths, 10, 11 and 12 bytes, to go with the face ids 100, 101
      // and 102.
      f.write(QByteArray(10 + i, 'x'));
      CoverFace face;
      face.id = 100 + i;
      face.imagePath = photo;
      face.box = QRectF(1, 2, 30, 40);
      // Only the first landmark is set, so the tests can also see how an absent one is passed on.
      face.landmarks[0] = QPointF(5, 6);
      faces << face;
    }
    // The fake run records the items and both flags and is finished at once; the fake fetch then
    // makes avatars for the last recorded batch, less shortBy.
    setFaceAvatarBatchEngine({[this](const QList<FaceAvatarBatchItem>& items, bool first, bool second,
                                     FaceAvatarProgress progress) {
                                batches << items;
                                flags << qMakePair(first, second);
                                if (progress) progress(items.size(), items.size());
                                return QtFuture::makeReadyFuture();
                              },
                              [this] {
                                QList<QByteArray> out;
                                for (int i = 0; i < batches.last().size() - shortBy; ++i)
                                  out << QByteArray("avatar") + QByteArray::number(i);
                                return QtFuture::makeReadyFuture(out);
                              }});
  }
  void TearDown() override { setFaceAvatarBatchEngine({}); }
  QList<std::optional<QString>> resolve(const QList<CoverFace>& list) {
    auto f = resolveProjectCoverAvatars(list, project);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
    return f.result();
  }
  QStringList coverFiles() const {
    return QDir(QDir(project).filePath(".cover_cache")).entryList({"*.jpg"}, QDir::Files, QDir::Name);
  }

  QTemporaryDir tmp;
  QString project;
  QList<CoverFace> faces;
  QList<QList<FaceAvatarBatchItem>> batches;
  QList<QPair<bool, bool>> flags;
  // How many avatars the fake engine leaves out; 0 gives a complete batch.
  int shortBy = 0;
};

TEST_F(CoverAvatarTest, MakesMissingAvatarsInOneBatchAndReusesThem) {
  CoverFace noBox = faces[0];
  // A box of zero width has nothing to crop: the face stays out of the batch, yet keeps its place
  // in the result as none. Four faces go in, three items reach the engine, four answers come back.
  noBox.box = QRectF(0, 0, 0, 10);
  const auto first = resolve(faces + QList<CoverFace>{noBox});
  ASSERT_EQ(batches.size(), 1);
  EXPECT_EQ(batches[0].size(), 3);
  // The first flag is fixed to false by extractFaceAvatarsBatch; the second is the one its caller
  // passes.
  EXPECT_EQ(flags[0], qMakePair(false, false));
  EXPECT_EQ(batches[0][0].avatarSize, 512u);
  // Points are flattened to x, y pairs: index 0 is the x of the first point, 5, and index 2 the x
  // of the second, which was not set.
  EXPECT_EQ(batches[0][0].landmarks[0], 5.0);
  EXPECT_EQ(batches[0][0].landmarks[2], std::nullopt);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(first[i].has_value()) << i;
  EXPECT_FALSE(first[3].has_value());
  EXPECT_TRUE(QFileInfo(*first[0]).fileName().startsWith("f100_"));
  EXPECT_TRUE(first[0]->endsWith("_10_v3.jpg"));

  const auto second = resolve(faces);
  EXPECT_EQ(batches.size(), 1);  // nothing new to make
  EXPECT_EQ(second, first.mid(0, 3));
}

TEST_F(CoverAvatarTest, AnEditedPhotoGetsANewAvatarAndTheOldOneIsPruned) {
  const auto first = resolve(faces);
  QFile f(*faces[1].imagePath);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("more");
  // Closing flushes the added bytes, so the next resolve sees the photo at 15 bytes instead of 11.
  f.close();
  const auto second = resolve(faces);
  EXPECT_EQ(batches.size(), 2);
  // Only the edited photo is made again; the other two avatars are reused.
  EXPECT_EQ(batches[1].size(), 1);
  EXPECT_NE(second[1], first[1]);
  // The old file may still be there when the result arrives, so its removal is awaited. Three
  // files then remain, one per face.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(*first[1]); }, 5000));
  EXPECT_EQ(coverFiles().size(), 3);
}

TEST_F(CoverAvatarTest, AShortBatchFailsAndKeepsTheAvatarsThatExisted) {
  // Makes the first face's avatar while the fake engine still answers in full, so it is on disk
  // before the short batches begin.
  resolve(faces.mid(0, 1));
  shortBy = 1;
  QList<QByteArray> got;
  QString error;
  auto batch = extractFaceAvatarsBatch({FaceAvatarBatchItem{}, FaceAvatarBatchItem{}, FaceAvatarBatchItem{}}, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return batch.isFinished(); }, 5000));
  // Caught by hand instead of with EXPECT_THROW because the message is compared: three items less
  // one gives 2.
  try {
    batch.waitForFinished();
  } catch (const StateError& e) {
    error = e.message();
  }
  EXPECT_EQ(error, "头像批量数量异常: 期望 3 实际 2");

  // Two faces are missing and the engine returns one avatar. Nothing tells whose it is, so both
  // stay without one, while the first face keeps its file and the resolve itself does not fail.
  const auto result = resolve(faces);
  EXPECT_TRUE(result[0].has_value());
  EXPECT_FALSE(result[1].has_value());
  EXPECT_FALSE(result[2].has_value());
}

TEST(FaceAvatarBatch, EmptyListAnswersWithoutTheEngine) {
  setFaceAvatarBatchEngine({});
  auto f = extractFaceAvatarsBatch({}, false);
  // No waiting here: an empty list is answered before an engine is chosen.
  ASSERT_TRUE(f.isFinished());
  EXPECT_TRUE(f.result().isEmpty());
  // Without a test engine the batch goes to the engine, which fails at once while unbound.
  if (EngineLib::instance().isBound()) GTEST_SKIP() << "bound by an earlier test in this process";
  auto g = extractFaceAvatarsBatch({FaceAvatarBatchItem{}}, false);
  EXPECT_THROW(g.waitForFinished(), EngineStateError);
}

// --- loops ---------------------------------------------------------------

TEST(ProjectCoverLoader, SlicesRunOneAfterAnotherAndReportInItemOrder) {
  QObject context;
  QList<int> items{1, 2, 3, 4, 5, 6, 7, 8, 9};

  QList<QList<int>> batches;
  // Eight items in slices of six give one slice of 6 and one of 2.
  auto b = runInBatches<int>(&context, items.mid(0, 8), [&](QList<int> slice) {
    batches << slice;
    return QtFuture::makeReadyFuture();
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return b.isFinished(); }, 5000));
  EXPECT_EQ(batches, (QList<QList<int>>{{1, 2, 3, 4, 5, 6}, {7, 8}}));

  // The promises of the tasks now running, kept open so the test controls the order in which they
  // finish.
  std::vector<std::shared_ptr<QPromise<int>>> running;
  QList<int> started, reported;
  auto c = runWithConcurrency<int, int>(
      &context, items,
      [&](const int& item) {
        started << item;
        auto p = std::make_shared<QPromise<int>>();
        p->start();
        running.push_back(p);
        return p->future();
      },
      [&](const int& item, const int& result) { reported << item * 100 + result; });
  std::vector<size_t> sliceSizes;
  // Each round lets the loop start a slice, then answers it whole. The next slice has to start
  // from processEvents() and not inside finish(), as a promise added during the answering would be
  // dropped by the clear.
  while (!c.isFinished()) {
    QCoreApplication::processEvents();
    if (running.empty()) continue;
    sliceSizes.push_back(running.size());
    // Answer the slice in reverse; reports must still come in item order.
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
      (*it)->addResult(1);
      (*it)->finish();
    }
    running.clear();
  }
  // Nine items at four at a time. Each report is item * 100 + 1, so 101 to 901 in rising order
  // shows both the pairing and the order.
  EXPECT_EQ(sliceSizes, (std::vector<size_t>{4, 4, 1}));
  EXPECT_EQ(reported, (QList<int>{101, 201, 301, 401, 501, 601, 701, 801, 901}));
}

TEST(ProjectCoverLoader, AFailingTaskStopsLaterSlices) {
  QObject context;
  QList<int> started;
  // Items 1 to 4 form the first slice and start together, so 3 and 4 run although 2 fails; 5
  // belongs to the next slice and never starts.
  auto c = runWithConcurrency<int, int>(
      &context, {1, 2, 3, 4, 5},
      [&](const int& item) {
        started << item;
        if (item == 2) return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(StateError("坏")));
        return QtFuture::makeReadyFuture(item);
      },
      [](const int&, const int&) {});
  EXPECT_TRUE(QTest::qWaitFor([&] { return c.isFinished(); }, 5000));
  EXPECT_THROW(c.waitForFinished(), StateError);
  EXPECT_EQ(started, (QList<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace zv
