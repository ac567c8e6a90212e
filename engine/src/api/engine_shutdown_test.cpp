/*
 * Checks that the process ends in order when the application shuts down during a running job. The
 * second test starts this same binary again as a child, with a filter that selects only the
 * disabled first test. The child keeps a job busy with model steps, runs the shutdown callback and
 * exits. The parent then judges the child's exit status and its captured output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "api/engine_exports.hpp"
#include "bridge/job_pool.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

namespace zv {
namespace {

std::atomic<bool> g_job_started{false};

// Run only by the test below, in a process of its own: a job keeps running
// model steps when the application shuts down and the process exits.
TEST(EngineShutdown, DISABLED_ExitWhileAJobRunsModelSteps) {
  auto session = model_registry::build_session_from_source("saliency", inference_testing::model_path("double.onnx"), "");
  ASSERT_TRUE(session.ok()) << session.message();
  SlotPtr slot = std::make_shared<SessionSlot>(std::move(*session));
  // The lambda's own copy of the shared pointer keeps the session alive after the test body
  // returns.
  ASSERT_TRUE(bridge::JobPool::instance().submit([slot] {
    // The shape needs 1 × 3 × 4 × 4 = 48 values.
    const FloatTensor input{{1, 3, 4, 4}, std::vector<float>(48, 1.0f)};
    std::string ended;
    // Only a failed model step ends this loop, so the job cannot finish before shutdown makes its
    // steps fail.
    for (;;) {
      auto out = model_registry::run_with_ep_fallback("saliency", *slot,
                                                      [&](OnnxSession& s) { return s.run_f32({input}); });
      g_job_started = true;
      if (!out.ok()) {
        ended = out.message();
        break;
      }
    }
    std::printf("job ended: %s\n", ended.c_str());
    std::fflush(stdout);
  }));
  while (!g_job_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Creating the callback raises the instance count from 0 to 1; running it finds 1 and so
  // performs the last instance's shutdown.
  engine_create_shutdown_callback()(nullptr);
}

TEST(EngineShutdown, AJobRunningWhenTheApplicationShutsDownEndsCleanlyBeforeTheProcessExits) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string log = inference_testing::tmp_dir("shutdown") + "/child.txt";
  const std::string cmd = "'" + self +
                          "' --gtest_also_run_disabled_tests "
                          "--gtest_filter=EngineShutdown.DISABLED_ExitWhileAJobRunsModelSteps > '" +
                          log + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  ASSERT_TRUE(WIFEXITED(status)) << "the process died: " << text.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << text.str();
  EXPECT_NE(text.str().find("job ended: " + std::string(model_registry::kEngineStoppingText)), std::string::npos)
      << text.str();
}

}  // namespace
}  // namespace zv
