/*
 * Drives the tracking service against an in-memory database and a test backend, covering sampling,
 * batching, retries, trimming, GPU failure reports and crash events. The service is a process-wide
 * singleton, so the fixture resets it around its tests. Where events should be stored, a test
 * calls `initTracking`, tracks them, waits for the chain and compares the table's rows with what
 * the backend received. Retry delays, the clock and the engine's drain can be replaced, so timing
 * is stepped by hand.
 */
#include "service/tracking/crash_reporter.h"
#include "online_service/backend_test_env.h"
#include "service/api/photog.h"
#include "online_service/stand_in_accounts.h"
#include "service/tracking/tracking_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QTimer>

#include <stdexcept>

namespace zv {

namespace {

class TrackingTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    db = std::make_unique<SqliteConnection>(QStringLiteral(":memory:"), SqliteConnection::OpenMode::ReadWriteCreate);
    db->execute(QStringLiteral("CREATE TABLE tracking_events (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "event_id TEXT NOT NULL UNIQUE, payload TEXT NOT NULL, retry_count INTEGER DEFAULT 0, "
                               "created_at INTEGER NOT NULL)"));
    queueDb = std::make_shared<DirectQueueDatabase>(*db);
    TrackingService::instance().resetForTesting();
  }
  void TearDown() override {
    // Detaches the service from the database before the fixture's members are destroyed.
    TrackingService::instance().resetForTesting();
    BackendTestEnv::TearDown();
  }

  TrackingService& tracking() { return TrackingService::instance(); }
  void initTracking() {
    tracking().init(queueDb, [this] { return base(); });
    // The fetched configuration restarts the worker, so the scheduler is replaced once that has
    // happened.
    ASSERT_TRUE(wait(tracking().configFetch()));
    // Backoff retries are collected here instead of waiting seconds.
    tracking().worker()->setScheduler([this](int ms, std::function<void()> action) {
      delays << ms;
      retries.push_back(std::move(action));
    });
  }
  int rows() { return db->queryValue("SELECT COUNT(*) FROM tracking_events").toInt(); }
  // The backend may have an upload's events before the worker has removed their rows, so rows are
  // counted after this.
  bool settle() { return QTest::qWaitFor([this] { return !tracking().worker()->isUploading(); }, 5000); }
  void trackAndWait(const QString& name, const TrackOptions& o = {}) {
    tracking().track(name, QStringLiteral("app"), o);
    ASSERT_TRUE(wait(tracking().flushPendingForTesting()));
  }

  // Declared before `queueDb`, which refers to it, so it is destroyed later.
  std::unique_ptr<SqliteConnection> db;
  std::shared_ptr<DirectQueueDatabase> queueDb;
  QList<int> delays;
  std::vector<std::function<void()>> retries;
};

// The dropped event takes no sequence number; `init` spends 0 and 1 on its two enrichments, which
// leaves 2 for the first stored event.
TEST_F(TrackingTest, EventsBeforeInitAreDroppedAndTheFirstCarriesSequenceTwo) {
  tracking().track("app_launch", "app");
  EXPECT_EQ(rows(), 0);
  // Saved before the event is tracked, since enrichment takes the actor, owner and login mode from
  // the login.
  Photog::saveToLocal(Photog::fromJson(standin::photogJson(1001, "13800138000", "secret-token")));
  initTracking();
  trackAndWait("app_launch", {{}, {}, 120, {}, QJsonObject{{"is_first_launch", true}}});
  ASSERT_EQ(rows(), 1);
  const QJsonObject e = QJsonDocument::fromJson(db->queryValue("SELECT payload FROM tracking_events").toString().toUtf8()).object();
  EXPECT_EQ(e.value("seq_no").toInt(), 2);
  EXPECT_EQ(e.value("session_id").toString(), tracking().enricher().sessionId());
  EXPECT_EQ(e.value("actor_type").toString(), "photog");
  EXPECT_EQ(e.value("owner_photog_id").toString(), "1001");
  EXPECT_EQ(e.value("login_mode").toString(), "code_login");
  EXPECT_EQ(e.value("duration_ms").toInt(), 120);
  EXPECT_EQ(e.value("app_version").toString(), "1.0.0");
  // The token authenticates the upload's headers; it is never in an event.
  EXPECT_FALSE(QJsonDocument(e).toJson().contains("secret-token"));
  const QString device = store->read("tracking_device_id").toString();
  EXPECT_TRUE(QRegularExpression("^d_[0-9a-f]{16}$").match(device).hasMatch()) << device.toStdString();
  EXPECT_EQ(e.value("device_id").toString(), device);
}

TEST(SamplingRules, FirstMatchingRuleDecidesAndAlwaysKeptEventsPass) {
  SamplingConfig c;
  c.setRandom([] { return 0.5; });
  // The explicit order matters: sorted, `*` would come first and drop `face_cluster_enter`, as 0.5
  // is not below 0.
  c.updateFromRemote(QJsonObject{{"sampling_rules", QJsonObject{{"*", 0}, {"*_enter", 1}}}}, {"*_enter", "*"});
  EXPECT_TRUE(c.shouldSample("face_cluster_enter"));
  EXPECT_FALSE(c.shouldSample("app_exit"));
  EXPECT_TRUE(c.shouldSample("app_error"));
  // Replaces the whole list; an older `*_enter` rule still ahead of this one would keep the event
  // checked next.
  c.updateFromRemote(QJsonObject{{"sampling_rules", QJsonObject{{"face_*", 0}}}});
  EXPECT_FALSE(c.shouldSample("face_cluster_enter"));
  EXPECT_TRUE(c.shouldSample("face_cluster_task_finish"));
  EXPECT_TRUE(SamplingConfig::matchWildcard("a*b", "a*b"));
  EXPECT_FALSE(SamplingConfig::matchWildcard("a*b", "axb"));
  // The bad rule throws before the batch size is read, so 100 stays in place of 7.
  EXPECT_THROW(c.updateFromRemote(QJsonObject{{"sampling_rules", QJsonObject{{"x", "half"}}}, {"batch_size", 7}}),
               std::exception);
  EXPECT_EQ(c.batchSize, 100);
}

TEST_F(TrackingTest, RemoteConfigKeepsRuleOrderAndUploadsAFullBatchAtOnce) {
  // The rate 0 of `*` drops `app_exit`, the two `_enter` events match the rule sent first, and the
  // `_task_finish` event passes without a rule, which makes three rows and fills the batch.
  service.setTrackingConfig(R"({"sampling_rules":{"*_enter":1,"*":0},"batch_size":3,"flush_interval_sec":45})");
  initTracking();
  EXPECT_EQ(tracking().worker()->timerIntervalMs(), 45000);
  ASSERT_EQ(service.requestsTo("/logs/config").size(), 1);
  EXPECT_EQ(service.requestsTo("/logs/config")[0].query.queryItemValue("app_version"), "1.0.0");
  trackAndWait("app_exit");
  EXPECT_EQ(rows(), 0);
  trackAndWait("pick_photo_enter");
  trackAndWait("face_cluster_enter");
  trackAndWait("face_cluster_task_finish");
  ASSERT_TRUE(QTest::qWaitFor([this] { return service.events().size() == 3; }, 5000));
  ASSERT_TRUE(settle());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(service.events()[0].toObject().value("event_name").toString(), "pick_photo_enter");
  EXPECT_EQ(service.requestsTo("/logs/batch")[0].header("platform"), "windows");
}

TEST_F(TrackingTest, RejectedBatchIsRetriedWithBackoffThenDroppedAndFlushResumes) {
  initTracking();
  trackAndWait("app_launch");
  // Five rejections: one for the direct upload and four for the retries run by hand below.
  for (int i = 0; i < 5; ++i) service.queueEnvelope("/logs/batch", "5001", "busy");
  ASSERT_TRUE(wait(tracking().worker()->uploadBatch()));
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(retries.size(), size_t(i + 1));
    retries[i]();
    ASSERT_TRUE(settle());
  }
  // The wait doubles with each failure from 2 s to 16 s; the fifth failure schedules none.
  EXPECT_EQ(delays, (QList<int>{2000, 4000, 8000, 16000}));
  EXPECT_EQ(tracking().worker()->failureCount(), 5);
  EXPECT_EQ(rows(), 0);  // five rejections drop the rows
  EXPECT_EQ(retries.size(), 4u);

  trackAndWait("app_exit");
  // After five failures a plain upload sends nothing; the flush below starts sending again and, on
  // success, clears the count.
  ASSERT_TRUE(wait(tracking().worker()->uploadBatch()));
  EXPECT_EQ(rows(), 1);  // paused
  ASSERT_TRUE(wait(tracking().flush()));
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(tracking().worker()->failureCount(), 0);
  ASSERT_EQ(service.events().size(), 1);
  EXPECT_EQ(service.events()[0].toObject().value("event_name").toString(), "app_exit");
}

TEST_F(TrackingTest, UndecodableRowIsDroppedWithoutHoldingBackOthers) {
  initTracking();
  // Written straight to the table, this row gets the lowest id and so stands ahead of the valid
  // event.
  db->execute("INSERT INTO tracking_events (event_id, payload, retry_count, created_at) VALUES ('bad', 'not json', 0, 1)",
              {});
  trackAndWait("app_launch");
  ASSERT_TRUE(wait(tracking().flush()));
  EXPECT_EQ(rows(), 0);
  ASSERT_EQ(service.events().size(), 1);
}

TEST_F(TrackingTest, QueueIsTrimmedToTenThousandOldestFirst) {
  LocalQueue queue(queueDb);
  // Fills the table with `e1` to `e10000`; one more row makes 10001, so `e1` goes and `e2` becomes
  // the head.
  db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
              "INSERT INTO tracking_events (event_id, payload, created_at) SELECT 'e' || i, '{}', 0 FROM n",
              {});
  ASSERT_TRUE(wait(queue.enqueue("newest", QJsonObject{{"x", 1}})));
  EXPECT_EQ(rows(), 10000);
  EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM tracking_events WHERE event_id = 'e1'").toInt(), 0);
  const QList<QueuedEvent> first = take(queue.dequeue(2));
  EXPECT_EQ(first[0].eventId, "e2");
}

// The engine's drain answers on a later turn of the event loop, as the
// real bridge call does.
class FakeGpuDrain {
 public:
  // Hands over the prepared reports once: they are copied into the timer's callback before `next`
  // and `failNext` are cleared, so a later drain succeeds with nothing unless the test refills
  // them.
  QFuture<OnnxInferTelemetry::Reports> operator()() {
    ++drains;
    auto promise = std::make_shared<QPromise<OnnxInferTelemetry::Reports>>();
    promise->start();
    QTimer::singleShot(1, [promise, reports = next, fail = failNext] {
      if (fail) {
        promise->setException(std::make_exception_ptr(std::runtime_error("bridge gone")));
      } else {
        promise->addResult(reports);
      }
      promise->finish();
    });
    next.clear();
    failNext = false;
    return promise->future();
  }

  int drains = 0;
  OnnxInferTelemetry::Reports next;
  bool failNext = false;
};

QList<QJsonObject> gpuEventProps(const QJsonArray& events) {
  QList<QJsonObject> out;
  for (const QJsonValue& e : events) {
    const QJsonObject o = e.toObject();
    if (o.value("event_name") != "onnx_gpu_infer_fail") continue;
    EXPECT_EQ(o.value("module_code").toString(), "app");
    out << o.value("event_props").toObject();
  }
  return out;
}

TEST_F(TrackingTest, GpuFailureReportsBecomeEventsWithTheirDetailCut) {
  auto drain = std::make_shared<FakeGpuDrain>();
  // The lambda shares one drain object, so the test still sees its counter and can refill it,
  // which a copy held by the function would not allow.
  tracking().onnxTelemetry().setDrain([drain] { return (*drain)(); });
  // The first detail is 1501 characters long, so the cut at 1500 removes just the `c`; the second
  // is empty, so its key is missing.
  drain->next = {{"face_detection", "vulkan", "fail", QString(1499, 'a') + "bc"}, {"skin_seg", "vulkan", "cpu_recovered", ""}};
  ASSERT_TRUE(wait(tracking().flushGpuReports(true)));
  EXPECT_EQ(drain->drains, 0) << "before init the reports stay in the engine";

  initTracking();
  // flush drains (forced) and waits for the drain before uploading, so the
  // reports it brings leave with the same flush.
  ASSERT_TRUE(wait(tracking().flush()));
  // Storing the two report events asks for further drains, but unforced and inside 15 s, so the
  // count stays 1.
  EXPECT_EQ(drain->drains, 1);
  const QList<QJsonObject> gpu = gpuEventProps(service.events());
  ASSERT_EQ(gpu.size(), 2);
  EXPECT_EQ(gpu[0], (QJsonObject{{"model_id", "face_detection"}, {"ep", "vulkan"}, {"phase", "fail"},
                                 {"error_detail", QString(1499, 'a') + "b"}}));
  EXPECT_EQ(gpu[1], (QJsonObject{{"model_id", "skin_seg"}, {"ep", "vulkan"}, {"phase", "cpu_recovered"}}));
}

TEST_F(TrackingTest, GpuReportsAreDrainedAtMostEveryFifteenSecondsUnlessForced) {
  initTracking();
  qint64 now = 100000;
  auto drain = std::make_shared<FakeGpuDrain>();
  tracking().onnxTelemetry().setClock([&now] { return now; });
  tracking().onnxTelemetry().setDrain([drain] { return (*drain)(); });
  drain->next = {{"face_detection", "vulkan", "fail", "first"}};
  // No drain has been made yet, so at 100000 the event's step drains at once and brings the
  // report.
  trackAndWait("app_launch");
  EXPECT_EQ(drain->drains, 1);
  struct Step {
    qint64 advanceMs;
    bool force;
    int drainsAfter;
  };
  // Counted from the drain at 100000: 114999 is 1 ms short, the forced drain there restarts the
  // interval, 129998 is short again, and 129999 reaches the full 15000.
  const Step steps[] = {{14999, false, 1}, {0, true, 2}, {14999, false, 2}, {1, false, 3}};
  for (const Step& st : steps) {
    now += st.advanceMs;
    if (st.force) {
      ASSERT_TRUE(wait(tracking().flushGpuReports(true)));
    } else {
      trackAndWait("app_exit");
    }
    EXPECT_EQ(drain->drains, st.drainsAfter) << "after +" << st.advanceMs << " ms, force " << st.force;
  }
  // A drain that fails records nothing and holds up no event.
  drain->failNext = true;
  now += 15000;
  trackAndWait("pick_photo_enter");
  ASSERT_TRUE(wait(tracking().flush()));
  // Three by the end of the table, the failed one at 144999, and the forced one in `flush`.
  EXPECT_EQ(drain->drains, 5);
  EXPECT_EQ(gpuEventProps(service.events()).size(), 1);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(service.events().size(), 6);  // app_launch, one GPU report, three app_exit, pick_photo_enter
}

TEST_F(TrackingTest, CrashReportsBecomeEvents) {
  initTracking();
  // Comes after `initTracking`, so the sink that `init` sets has to outlast this call.
  CrashReporter::instance().reset();
  CrashReporter::instance().report(CrashReporter::kPlatformCrashType, "boom");
  ASSERT_TRUE(wait(tracking().flush()));
  ASSERT_EQ(service.events().size(), 1);
  EXPECT_EQ(service.events()[0].toObject().value("event_name").toString(), "app_crash");
}

}  // namespace
}  // namespace zv
