/*
 * Runs the cache against the fixture's HTTP service and, for the reset case, against promises
 * completed by hand. The fixture publishes the service's address in an environment variable, which
 * has to be set before a default load starts. docRequests() counts what reached the service, and
 * that is how a shared or unrepeated load is told from a second one. Each test builds its own
 * cache instead of using instance(), so no outcome carries over from one test to the next.
 */
#include "online_service/backend_test_env.h"
#include "service/api/api_error.h"
#include "service/api/backend_address.h"
#include "service/api/helper_docs_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

#include <QPromise>

#include <exception>

namespace zv {

namespace {

class HelperDocsCacheTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    qputenv(kBackendBaseUrlEnv, base().toUtf8());
  }
  // The variable belongs to the whole process and would otherwise stay set for tests that run
  // later.
  void TearDown() override {
    qunsetenv(kBackendBaseUrlEnv);
    BackendTestEnv::TearDown();
  }
  int docRequests() const { return service.requestsTo(QStringLiteral("/helper/docs")).size(); }

  // Whether the finished future carries an exception of type E.
  template <typename E>
  static bool failsWith(QFuture<void> f) {
    // waitForFinished() rethrows the stored exception, so the catch clauses can tell its type.
    // Success and an exception of another type both give false.
    try {
      f.waitForFinished();
    } catch (const E&) {
      return true;
    } catch (...) {
      return false;
    }
    return false;
  }
};

TEST_F(HelperDocsCacheTest, ConcurrentCallersShareOneLoadFromTheBackendAddress) {
  HelperDocsCache cache;  // the default source: the configured backend address
  int finished = 0;
  QList<QFuture<void>> waits;
  // The list keeps the futures returned by then(), not those of the cache, so once they are done
  // the increments have run as well.
  for (int i = 0; i < 3; ++i) waits << cache.ensureLoaded().then([&finished] { ++finished; });
  // The event loop has not turned since the load began, so the watcher's handler cannot have
  // filled the map yet, however fast the service answers.
  EXPECT_FALSE(cache.urlOf(QStringLiteral("0001")));  // nothing before the load ends
  for (const QFuture<void>& w : waits) ASSERT_TRUE(wait(w));
  EXPECT_EQ(finished, 3);
  EXPECT_EQ(docRequests(), 1);

  for (const char* id : {"0001", "0002", "0008"}) {
    SCOPED_TRACE(id);
    const std::optional<QString> url = cache.urlOf(QString::fromLatin1(id));
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, service.helpDocumentUrl(QString::fromLatin1(id)));
    // The document itself is there for a browser, which sends no headers of ours.
    QNetworkAccessManager browser;
    std::unique_ptr<QNetworkReply> page(browser.get(QNetworkRequest(QUrl(*url))));
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page->isFinished(); }, 5000));
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(page->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html"));
    EXPECT_TRUE(page->readAll().contains("<h1>"));
  }
  // An id that the list lacks gives nullopt, not an empty URL.
  EXPECT_FALSE(cache.urlOf(QStringLiteral("0003")));

  // A caller after the load gets it without a new request.
  ASSERT_TRUE(wait(cache.ensureLoaded()));
  EXPECT_EQ(docRequests(), 1);
}

TEST_F(HelperDocsCacheTest, LaterDocumentWithTheSameIdWins) {
  // Four entries leave two links: the null is skipped, the number 7 becomes the key "7", and the
  // second "0001" overwrites the first.
  service.queueFault(QStringLiteral("/helper/docs"), standin::HttpResponse::json(R"({"code":"0000","data":[
      {"id":"0001","name":"用户协议","url":"https://help.example.com/old"},
      null,
      {"id":7,"name":"数字编号","url":"https://help.example.com/7"},
      {"id":"0001","name":"用户协议","url":"https://help.example.com/new"}]})"));
  HelperDocsCache cache;
  ASSERT_TRUE(wait(cache.ensureLoaded()));
  EXPECT_EQ(cache.urlOf(QStringLiteral("0001")), QStringLiteral("https://help.example.com/new"));
  EXPECT_EQ(cache.urlOf(QStringLiteral("7")), QStringLiteral("https://help.example.com/7"));
}

TEST_F(HelperDocsCacheTest, FailedLoadReachesEveryCallerAndIsNotRepeated) {
  // `data` that is not a list fails the reader.
  service.queueFault(QStringLiteral("/helper/docs"),
                     standin::HttpResponse::json(R"({"code":"0000","data":{"id":"0001"}})"));
  HelperDocsCache cache;
  // Both calls come before the event loop turns, so they wait on the same running load. The call
  // made further down, after the load has ended, takes the other path and is settled at once from
  // the stored error.
  const QFuture<void> first = cache.ensureLoaded();
  const QFuture<void> second = cache.ensureLoaded();
  ASSERT_TRUE(wait(first));
  ASSERT_TRUE(wait(second));
  // The exception keeps its type on the way from the reader through the watcher to each caller's
  // promise.
  EXPECT_TRUE(failsWith<ApiTypeError>(first));
  EXPECT_TRUE(failsWith<ApiTypeError>(second));

  // The stand-in would now answer with the list; the cache does not ask again.
  const QFuture<void> later = cache.ensureLoaded();
  ASSERT_TRUE(wait(later));
  EXPECT_TRUE(failsWith<ApiTypeError>(later));
  EXPECT_EQ(docRequests(), 1);
  EXPECT_FALSE(cache.urlOf(QStringLiteral("0001")));
}

TEST_F(HelperDocsCacheTest, StorageNotOpenFailsTheOneLoad) {
  setAppStore(nullptr);  // the default source cannot build its headers
  HelperDocsCache cache;
  const QFuture<void> load = cache.ensureLoaded();
  ASSERT_TRUE(wait(load));
  EXPECT_TRUE(failsWith<StorageNotOpenError>(load));
  // The failure comes before anything is sent, yet it still arrives through the future and is not
  // thrown by ensureLoaded().
  EXPECT_EQ(docRequests(), 0);
}

TEST_F(HelperDocsCacheTest, ResetDropsTheLinksAndALoadStillRunning) {
  HelperDocsCache cache;
  ASSERT_TRUE(wait(cache.ensureLoaded()));
  ASSERT_TRUE(cache.urlOf(QStringLiteral("0001")));

  // The test keeps this promise so that it can complete the first load at a moment of its
  // choosing, after the second load has filled the map.
  auto pending = std::make_shared<QPromise<QList<HelperDocItem>>>();
  pending->start();
  cache.testingReset([pending] { return pending->future(); });
  EXPECT_FALSE(cache.urlOf(QStringLiteral("0001")));
  // Starts the load on the pending source; the reset that follows leaves it running with its
  // caller still waiting.
  const QFuture<void> stale = cache.ensureLoaded();
  // This source returns a future that is already finished, so the test also covers a load that is
  // done before the watcher is attached.
  cache.testingReset([] {
    QPromise<QList<HelperDocItem>> ready;
    ready.start();
    ready.addResult(QList<HelperDocItem>{{QStringLiteral("0002"), QStringLiteral("https://help.example.com/2")}});
    ready.finish();
    return ready.future();
  });
  ASSERT_TRUE(wait(cache.ensureLoaded()));
  // Uses the same id as the new list with another URL, so a stale write into the current map would
  // show in the last check.
  pending->addResult(QList<HelperDocItem>{{QStringLiteral("0002"), QStringLiteral("https://stale.example.com")}});
  pending->finish();
  // A caller from before the reset is still released, because the old State and its waiting
  // promises live on in the watcher's handler.
  ASSERT_TRUE(wait(stale));
  EXPECT_EQ(cache.urlOf(QStringLiteral("0002")), QStringLiteral("https://help.example.com/2"));
}

}  // namespace
}  // namespace zv
