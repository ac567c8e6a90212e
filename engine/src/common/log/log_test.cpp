/*
 * Checks filter parsing and lookup directly, then the logger through a capture and through
 * repeated installation. The filter tests build their own Filter, while the Log tests go through
 * the process-wide logger.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/log/log.hpp"
#include "common/log/log_capture.hpp"
#include "common/log/log_filter.hpp"

namespace zv::log {
namespace {

TEST(LogFilter, LongestDirectiveWinsOnModuleBoundaries) {
  const Filter f = Filter::parse("warn, zorvik_ai_native::common=debug ,zorvik_ai_native::common::onnx=off,junk=loud");
  struct Case {
    const char* target;
    Level expected;
  } cases[] = {
      {"zorvik_ai_native::face_cluster", Level::Warn},
      {"zorvik_ai_native::common", Level::Debug},
      {"zorvik_ai_native::common::system", Level::Debug},
      {"zorvik_ai_native::common::onnx", Level::Off},
      {"zorvik_ai_native::common::onnx_runtime", Level::Debug},  // not below "onnx"
      {"junk", Level::Warn},                                      // bad level skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(f.level_for(c.target), c.expected);
  }
}

TEST(LogFilter, EmptySpecKeepsInfo) {
  EXPECT_EQ(Filter::parse("").level_for("anything"), Level::Info);
  // Both pieces trim to nothing and are skipped, so the initial default survives.
  EXPECT_EQ(Filter::parse(" , ").level_for("anything"), Level::Info);
}

TEST(Log, CaptureSeesRecordsFromOtherThreads) {
  testing::ScopedCapture capture;
  std::thread t([] { ZV_LOG_WARN("zorvik_ai_native::test", "[onnx] 来自线程"); });
  // Joining before the main thread logs fixes the order: the thread's record comes first and is
  // complete before any count.
  t.join();
  info("zorvik_ai_native::test", "主线程");
  EXPECT_EQ(capture.count(Level::Warn, "来自线程"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "主线程"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "来自线程"), 0u);
  ASSERT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(capture.records()[0].target, "zorvik_ai_native::test");
}

TEST(Log, SecondInstallKeepsTheFirst) {
  // The result is ignored because a logger may already be in place from an earlier test.
  install_from_env();
  EXPECT_FALSE(install_from_env());
}

}  // namespace
}  // namespace zv::log
