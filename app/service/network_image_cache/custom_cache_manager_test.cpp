/*
 * Runs the image cache against a local HTTP server and a temporary folder, with a clock that moves
 * only when a test sets it. The server counts requests, which shows whether an image came from
 * disk or from the network. Caches made within one test share the folder, so making another one
 * stands for a restart of the application. Answers can be swapped between requests to tell an old
 * file from a refetched one.
 */
#include "future_wait.h"
#include "service/network_image_cache/custom_cache_manager.h"
#include "image_cache_testing.h"
#include "utils/small/common_util.h"

#include "online_service/mini_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace zv {
namespace {

using standin::HttpRequest;
using standin::HttpResponse;

constexpr qint64 kDayMs = 24 * 3600 * 1000;

HttpResponse pngAnswer(QColor colour, QSize size = {8, 4}) {
  // PNG is lossless, so the tests can compare pixel colours exactly.
  HttpResponse r;
  r.contentType = "image/png";
  r.body = testingPng(size, colour, colour);
  return r;
}

// The image, or none when the request was cancelled.
template <typename T>
T resultOrNone(QFuture<T> future) {
  // A cancelled future finishes without a result, so the count is checked before the result is
  // asked for.
  return testing_support::awaitFuture(future) && future.resultCount() > 0 ? future.result() : T();
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listen()); }

  // Every cache uses the same folder and the default key; the next one therefore finds the files
  // and the store of the one before. The returned cache must not outlive the fixture, whose clock
  // it reads.
  std::unique_ptr<CustomCacheManager> makeCache(int maxObjects = 2000, qint64 maxBytes = 32 * 1024 * 1024) {
    CustomCacheConfig config;
    config.parentDirectory = dir.path();
    config.maxNrOfCacheObjects = maxObjects;
    config.maxDownloadBytes = maxBytes;
    config.nowMs = [this] { return clock; };
    return std::make_unique<CustomCacheManager>(config);
  }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path); }
  // Requests the server saw for [path], whatever the query.
  int hitsOf(const QString& path) const {
    int n = 0;
    // The keys are path, "?" and query, so "/a.png" without a query is counted under "/a.png?". A
    // path that is the start of another would count both.
    for (const auto& [target, count] : hits)
      if (target.startsWith(path)) n += count;
    return n;
  }
  QStringList filesInCache(const CustomCacheManager& cache) const {
    return QDir(cache.directory()).entryList(QDir::Files | QDir::Hidden);
  }

  QTemporaryDir dir;
  // Fixed start time; real time passing during a test changes no freshness.
  qint64 clock = 1'700'000'000'000;
  std::map<QString, int> hits;
  std::function<HttpResponse(const HttpRequest&)> answer = [](const HttpRequest&) { return pngAnswer(Qt::red); };
  // Declared last, since its handler uses the counters and the answer above: it is built after
  // them and destroyed before them.
  standin::MiniHttpServer server{[this](const HttpRequest& r) {
    ++hits[r.path + QLatin1Char('?') + r.query.toString()];
    return answer(r);
  }};
};

TEST_F(ImageCacheTest, FreshFileIsServedFromDiskWithoutARequestAlsoAfterARestart) {
  const QString u = url("/a.png");
  QString path;
  {
    auto cache = makeCache();
    const QImage first = resultOrNone(cache->getImage(u));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(8, 4));
    EXPECT_EQ(first.pixelColor(1, 1), QColor(Qt::red));
    path = resultOrNone(cache->getSingleFile(u));
    // The file is named by a hash of the URL, inside the cache's own folder.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(cache->directory()).absolutePath());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(QFileInfo(path).fileName()).hasMatch());
    // Six days stay within the period of seven, so the next read must not reach the server.
    clock += 6 * kDayMs;
    EXPECT_FALSE(resultOrNone(cache->getImage(u)).isNull());
    EXPECT_EQ(hitsOf("/a.png"), 1);
  }
  // The first cache has been destroyed and has written its store by now. The same path and an
  // unchanged count show that the record survived.
  auto reopened = makeCache();
  EXPECT_EQ(resultOrNone(reopened->getSingleFile(u)), path);
  EXPECT_EQ(hitsOf("/a.png"), 1);
}

TEST_F(ImageCacheTest, OneImageAtTwoRequestWidthsIsTwoCachedUrls) {
  auto cache = makeCache();
  const QString base = url("/photo-880x660-x.jpg");
  // The width goes into the query, as the expected server targets below show, and the cache tells
  // URLs apart by their full text.
  const QString narrow = CommonUtil::scaleImage(base, 100, 1.0);
  const QString wide = CommonUtil::scaleImage(base, 200, 1.0);
  const QString a = resultOrNone(cache->getSingleFile(narrow));
  const QString b = resultOrNone(cache->getSingleFile(wide));
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  EXPECT_NE(a, b);
  // Both were stored above, so these repeats add no request and the server still knows two
  // targets.
  EXPECT_EQ(resultOrNone(cache->getSingleFile(narrow)), a);
  EXPECT_EQ(resultOrNone(cache->getSingleFile(wide)), b);
  EXPECT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits.count("/photo-880x660-x.jpg?imageMogr2/auto-orient/thumbnail/100x/q/80"), 1u);
  EXPECT_EQ(hits.count("/photo-880x660-x.jpg?imageMogr2/auto-orient/thumbnail/200x/q/80"), 1u);
  EXPECT_EQ(cache->cachedObjectCount(), 2);
}

TEST_F(ImageCacheTest, FileIsFetchedAgainSevenDaysAfterItWasFetched) {
  auto cache = makeCache();
  const QString u = url("/stale.png");
  const qint64 fetchedAt = clock;
  ASSERT_FALSE(resultOrNone(cache->getImage(u)).isNull());
  // From here on a blue pixel proves a refetch and a red one the old file.
  answer = [](const HttpRequest&) { return pngAnswer(Qt::blue); };

  // The last fresh millisecond: the end time is the fetch time plus 7 days, and only times below
  // it are fresh.
  clock = fetchedAt + 7 * kDayMs - 1;
  EXPECT_EQ(resultOrNone(cache->getImage(u)).pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(hitsOf("/stale.png"), 1);

  // Exactly at the end time the file counts as stale.
  clock = fetchedAt + 7 * kDayMs;
  EXPECT_EQ(resultOrNone(cache->getImage(u)).pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(hitsOf("/stale.png"), 2);
  // The refetch starts a new period.
  clock += 7 * kDayMs - 1;
  // The second fetch was at day 7, so its file is fresh until day 14; this is one millisecond
  // before that.
  EXPECT_EQ(resultOrNone(cache->getImage(u)).pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(hitsOf("/stale.png"), 2);
}

TEST_F(ImageCacheTest, BeyondTheLimitTheLeastRecentlyUsedFileGoes) {
  auto cache = makeCache(3);
  QMap<QString, QString> paths;
  for (const char* name : {"/a", "/b", "/c"}) {
    // Each step gets its own time, so the order of use is clear and no tie falls back to the URL.
    clock += 1000;
    paths[name] = resultOrNone(cache->getSingleFile(url(name)));
    ASSERT_FALSE(paths[name].isEmpty()) << name;
  }
  clock += 1000;
  ASSERT_EQ(resultOrNone(cache->getSingleFile(url("/a"))), paths["/a"]);  // "/a" is used again; "/b" is now oldest
  clock += 1000;
  // Counted from the start, last uses are "/b" 2000, "/c" 3000, "/a" 4000 and "/d" 5000 ms. Four
  // records against a limit of 3 make one victim, "/b".
  paths["/d"] = resultOrNone(cache->getSingleFile(url("/d")));
  EXPECT_EQ(cache->cachedObjectCount(), 3);
  EXPECT_FALSE(cache->contains(url("/b")));
  EXPECT_FALSE(QFileInfo::exists(paths["/b"]));
  for (const char* kept : {"/a", "/c", "/d"}) {
    EXPECT_TRUE(cache->contains(url(kept))) << kept;
    EXPECT_TRUE(QFileInfo::exists(paths[kept])) << kept;
  }
  // The folder is counted as well, since a victim's file must go with its record.
  EXPECT_EQ(filesInCache(*cache).size(), 3);
  clock += 1000;
  // An evicted image can be fetched again, which makes the second request; "/c" is the oldest then
  // and makes room.
  EXPECT_FALSE(resultOrNone(cache->getSingleFile(url("/b"))).isEmpty());
  EXPECT_EQ(hitsOf("/b"), 2);
}

TEST_F(ImageCacheTest, FailedOrUndecodableDownloadsGiveNoImageAndNoEntry) {
  auto cache = makeCache();
  const QByteArray png = testingPng({64, 64}, Qt::red, Qt::green);
  // The 404 answer carries a valid image, so the status alone must refuse it. The texts and the
  // cut image come with a good status and must fail on their content.
  const struct {
    const char* path;
    HttpResponse response;
  } cases[] = {
      {"/missing.png", [&] { auto r = pngAnswer(Qt::red); r.status = 404; return r; }()},
      {"/broken.png", HttpResponse::json("{}", 500)},
      {"/text.png", HttpResponse::json("not an image")},
      {"/cut.png", [&] { auto r = pngAnswer(Qt::red); r.body = png.left(png.size() / 2); return r; }()},
      {"/empty.png", HttpResponse::json("")},
      {"/dropped.png", HttpResponse::drop()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    answer = [&](const HttpRequest&) { return c.response; };
    EXPECT_TRUE(resultOrNone(cache->getImage(url(c.path))).isNull());
    // The HTTP client itself sends once more after a dropped connection.
    if (c.response.kind == HttpResponse::Kind::Drop) {
      // Only a lower bound holds here, because the number of tries is not up to the cache.
      EXPECT_GE(hitsOf(c.path), 1);
    } else {
      EXPECT_EQ(hitsOf(c.path), 1);
    }
    EXPECT_FALSE(cache->contains(url(c.path)));
  }
  EXPECT_EQ(cache->cachedObjectCount(), 0);
  EXPECT_TRUE(filesInCache(*cache).isEmpty());

  // Addresses that are not http or https are never fetched.
  const QString port = QString::number(server.port());
  // The ftp address uses the test server's real port, so a wrong attempt to connect could reach
  // it. The last address has a good scheme but no host.
  for (const QString& u : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1:") + port + "/a.png",
                           QStringLiteral("/a.png"), QString(), QStringLiteral("http:///a.png")}) {
    SCOPED_TRACE(u.toStdString());
    EXPECT_TRUE(resultOrNone(cache->getSingleFile(u)).isEmpty());
  }
  EXPECT_EQ(hitsOf("/a.png"), 0);

  // A stale file whose refetch fails is dropped, not served.
  answer = [](const HttpRequest&) { return pngAnswer(Qt::red); };
  ASSERT_FALSE(resultOrNone(cache->getImage(url("/gone.png"))).isNull());
  const QString stalePath = QDir(cache->directory()).filePath(CustomCacheManager::fileNameFor(url("/gone.png")));
  // Eight days are past the period of seven, so the next request must go to the server.
  clock += 8 * kDayMs;
  answer = [](const HttpRequest&) { return HttpResponse::json("", 404); };
  EXPECT_TRUE(resultOrNone(cache->getImage(url("/gone.png"))).isNull());
  EXPECT_FALSE(cache->contains(url("/gone.png")));
  // The file must go along with the record; otherwise it would stay in the folder until a later
  // start clears it.
  EXPECT_FALSE(QFileInfo::exists(stalePath));
}

TEST_F(ImageCacheTest, AnswerLargerThanTheCapIsNotCached) {
  auto cache = makeCache(2000, 1024);
  answer = [](const HttpRequest&) { return pngAnswer(Qt::red, {400, 400}); };
  // A plain image compresses well, so this makes sure that the answer really exceeds the cap of
  // 1024 bytes; otherwise the test would prove nothing.
  ASSERT_GT(pngAnswer(Qt::red, {400, 400}).body.size(), 1024);
  EXPECT_TRUE(resultOrNone(cache->getImage(url("/big.png"))).isNull());
  EXPECT_FALSE(cache->contains(url("/big.png")));
  answer = [](const HttpRequest&) { return pngAnswer(Qt::red); };
  // The cap refuses single answers; the same cache goes on working for smaller ones.
  EXPECT_FALSE(resultOrNone(cache->getImage(url("/small.png"))).isNull());
}

TEST_F(ImageCacheTest, DamagedInformationStoreIsIgnoredAndRebuilt) {
  const QString u = url("/kept.png");
  QString keptPath;
  {
    auto cache = makeCache();
    keptPath = resultOrNone(cache->getSingleFile(u));
    ASSERT_FALSE(keptPath.isEmpty());
  }
  // This cache is made only for its path. It loads nothing and has nothing to save, so the store
  // on disk stays as it is.
  const QString storePath = makeCache()->infoStorePath();
  const QString folder = QFileInfo(keptPath).absolutePath();
  const struct {
    const char* what;
    QByteArray store;
    // Whether the good record, and with it the file, survives the load.
    bool keeps;
  } cases[] = {
      {"not JSON", "{\"objects\":[{\"url\"", false},
      {"objects not a list", R"({"objects":{"url":"x"}})", false},
      {"one bad record", QJsonDocument(QJsonObject{{"objects", QJsonArray{
                              QJsonObject{{"url", u}, {"validTill", double(clock + kDayMs)}, {"touched", double(clock)}},
                              QJsonObject{{"url", 7}, {"validTill", "soon"}}}}}).toJson(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A record without its file is dropped on load, so the file must be there for the case that
    // keeps it.
    if (!QFileInfo::exists(keptPath)) {
      QFile f(keptPath);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(testingPng({8, 4}, Qt::red, Qt::red));
    }
    // A file that no record names, in the cache's own folder; loading must delete it in every
    // case.
    QFile stray(QDir(folder).filePath("stray"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    QFile store(storePath);
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write(c.store);
    store.close();
    const int before = hitsOf("/kept.png");

    auto cache = makeCache();
    // The first call loads the store. The broken ones give 0 records; the mixed one gives 1, as
    // its second record has a number for a URL.
    EXPECT_EQ(cache->cachedObjectCount(), c.keeps ? 1 : 0);
    EXPECT_FALSE(QFileInfo::exists(stray.fileName()));  // files the store does not name go
    EXPECT_EQ(resultOrNone(cache->getSingleFile(u)), keptPath);
    // With an unreadable store the image file was deleted as unnamed, so the request fetches it
    // again. With the good record it is served from disk.
    EXPECT_EQ(hitsOf("/kept.png"), before + (c.keeps ? 0 : 1));
    // The store may still be waiting for its timer; after this call it is on disk and can be read
    // back.
    cache->flush();
    QFile written(storePath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonArray objects = QJsonDocument::fromJson(written.readAll()).object().value("objects").toArray();
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0].toObject().value("url").toString(), u);
  }
}

TEST_F(ImageCacheTest, ConcurrentRequestsOfOneUrlShareOneDownload) {
  auto cache = makeCache();
  const QString u = url("/shared.png");
  QList<QFuture<QString>> files;
  // No event loop runs between these calls, so the first starts the download and the others find
  // it still running.
  for (int i = 0; i < 3; ++i) files << cache->getSingleFile(u);
  // The image request joins as a fourth waiter and decodes the shared file by itself.
  QFuture<QImage> image = cache->getImage(u);
  const QString first = resultOrNone(files[0]);
  ASSERT_FALSE(first.isEmpty());
  for (const QFuture<QString>& f : files) EXPECT_EQ(resultOrNone(f), first);
  EXPECT_EQ(resultOrNone(image).pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(hitsOf("/shared.png"), 1);
}

TEST_F(ImageCacheTest, PendingRequestsAreCancelledWhenTheCacheGoes) {
  // The server takes the request but sends no answer, so the downloads are still open when the
  // cache is destroyed.
  answer = [](const HttpRequest&) { return HttpResponse::hang(); };
  QFuture<QString> pending;
  QFuture<QImage> pendingImage;
  {
    auto cache = makeCache();
    pending = cache->getSingleFile(url("/slow.png"));
    pendingImage = cache->getImage(url("/slow2.png"));
    // Both requests must have arrived first, so that real transfers are aborted. Neither path is
    // the start of the other, so the counts stay apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hitsOf("/slow.png") == 1 && hitsOf("/slow2.png") == 1; }, 10000));
  }
  // The destructor itself cancels and finishes the file futures, so no waiting is needed here.
  ASSERT_TRUE(pending.isFinished());
  EXPECT_TRUE(pending.isCanceled());
  // Cancelled is not the same as failed: a failed download would have given one result, the empty
  // path.
  EXPECT_EQ(pending.resultCount(), 0);
  // The image future is a continuation launched on the thread pool, so it is given time to finish.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pendingImage.isFinished(); }, 5000));
  EXPECT_TRUE(pendingImage.isCanceled());
}

}  // namespace
}  // namespace zv
