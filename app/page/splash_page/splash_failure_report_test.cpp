// The failure path of the program's start-up steps sends the engine's GPU
// failure reports to the usage queue at once, even within the 15 s that
// hold back ordinary drains.
#include "page/splash_page/splash_service_steps.h"

#include "online_service/backend_test_env.h"
#include "tracking_sink.h"

#include <QJsonDocument>
#include <QPromise>

#include <stdexcept>

namespace zv {
namespace {

// Sets up the backend environment first, since the sink takes its address from base(), and waits
// for the tracking configuration before a test begins. Tear-down goes the other way round.
class SplashFailureReportTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    tracking = std::make_unique<testing_support::TrackingSink>([this] { return base(); });
    ASSERT_TRUE(wait(TrackingService::instance().configFetch()));
  }
  void TearDown() override {
    tracking.reset();
    BackendTestEnv::TearDown();
  }

  QStringList queuedEventNames() {
    QStringList names;
    for (const QJsonObject& event : tracking->queued())
      names << event.value(QStringLiteral("event_name")).toString();
    return names;
  }

  std::unique_ptr<testing_support::TrackingSink> tracking;
};

TEST_F(SplashFailureReportTest, StartupFailureDrainsGpuReportsAtOnce) {
  // This local name hides the fixture's sink; queuedEventNames() still reads the sink.
  TrackingService& tracking = TrackingService::instance();
  int drains = 0;
  // The clock stands still, so no time passes between the first drain and the failure. A second
  // drain can't come from the waiting time having run out.
  tracking.onnxTelemetry().setClock([] { return qint64(1000000); });
  tracking.onnxTelemetry().setDrain([&drains] {
    ++drains;
    // Each drain returns a finished future holding the same single report.
    QPromise<OnnxInferTelemetry::Reports> p;
    p.start();
    p.addResult(OnnxInferTelemetry::Reports{
        {QStringLiteral("face_detection"), QStringLiteral("vulkan"), QStringLiteral("fail"), QString()}});
    p.finish();
    return p.future();
  });
  tracking.track(QStringLiteral("app_launch"), QStringLiteral("app"));
  ASSERT_TRUE(wait(tracking.flushPendingForTesting()));
  // The ordinary event uses up the first drain, which starts the holding period.
  ASSERT_EQ(drains, 1);

  const SplashSteps steps = makeSplashServiceSteps(nullptr, [] { return false; });
  steps.recordFailure(std::make_exception_ptr(std::runtime_error("数据库打开失败")));
  ASSERT_TRUE(QTest::qWaitFor([&drains] { return drains == 2; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return queuedEventNames().size() == 3; }, 5000));
  // One launch event plus one report from each of the two drains makes three.
  EXPECT_EQ(queuedEventNames(), (QStringList{"app_launch", "onnx_gpu_infer_fail", "onnx_gpu_infer_fail"}));
}

}  // namespace
}  // namespace zv
