// One load of the eye-state model per process, shared by concurrent callers
// and started again after a failure.
#include "eye_detection_service.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct Loads {
  // One promise per load that was started; the test settles them by hand, so it decides when a
  // load ends and how.
  std::vector<std::shared_ptr<QPromise<void>>> started;
};

class CountingEyeService : public EyeDetectionService {
 public:
  explicit CountingEyeService(Loads& loads) : loads_(loads) {}

 protected:
  QFuture<void> loadModelInternal() override {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    loads_.started.push_back(p);
    return p->future();
  }

 private:
  Loads& loads_;
};

// Runs the event loop while waiting, up to 5 seconds, so continuations that need the loop can
// complete.
bool settled(const QFuture<void>& f) { return QTest::qWaitFor([&] { return f.isFinished(); }, 5000); }

// waitForFinished rethrows a stored exception, which is how a failed load is told from a
// successful one. Call it after settled(), or it may block.
bool failed(QFuture<void> f) {
  try {
    f.waitForFinished();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

class EyeDetectionServiceTest : public ::testing::Test {
 protected:
  // The load state is static and would leak from one test into the next.
  void SetUp() override { EyeDetectionService::resetForTesting(); }
  void TearDown() override { EyeDetectionService::resetForTesting(); }
  Loads loads;
};

TEST_F(EyeDetectionServiceTest, ConcurrentCallersShareOneLoadAndASuccessIsKept) {
  QFuture<void> a = CountingEyeService(loads).ensureModelLoaded();
  // A second, separate instance joins the first load, which shows that the sharing does not depend
  // on the object.
  QFuture<void> b = CountingEyeService(loads).ensureModelLoaded();
  ASSERT_EQ(loads.started.size(), 1u);
  EXPECT_FALSE(a.isFinished());
  loads.started[0]->finish();
  ASSERT_TRUE(settled(a));
  ASSERT_TRUE(settled(b));
  EXPECT_FALSE(failed(a));
  EXPECT_FALSE(failed(b));
  // Finished at once with no event loop turn, and the count below stays at 1.
  EXPECT_TRUE(CountingEyeService(loads).ensureModelLoaded().isFinished());
  EXPECT_EQ(loads.started.size(), 1u);
}

TEST_F(EyeDetectionServiceTest, AFailedLoadFailsItsWaitersAndTheNextCallLoadsAgain) {
  QFuture<void> a = CountingEyeService(loads).ensureModelLoaded();
  QFuture<void> b = CountingEyeService(loads).ensureModelLoaded();
  loads.started[0]->setException(std::make_exception_ptr(std::runtime_error("模型文件缺失")));
  loads.started[0]->finish();
  ASSERT_TRUE(settled(a));
  ASSERT_TRUE(settled(b));
  EXPECT_TRUE(failed(a));
  EXPECT_TRUE(failed(b));
  // The failure cleared the pending load, so this call starts a second one.
  QFuture<void> c = CountingEyeService(loads).ensureModelLoaded();
  EXPECT_EQ(loads.started.size(), 2u);
  loads.started[1]->finish();
  ASSERT_TRUE(settled(c));
  EXPECT_FALSE(failed(c));
}

}  // namespace
