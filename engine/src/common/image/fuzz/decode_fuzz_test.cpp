// Runs the decoder fuzz target (built by engine/fuzz.cmake with clang's
// libFuzzer and AddressSanitizer) for a bounded time from the corpus kept
// beside it. Skipped where clang or the libFuzzer runtime is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(DecodeFuzz, DecodersSurviveBoundedFuzzing) {
#ifndef ZV_DECODE_FUZZ
  GTEST_SKIP() << "the fuzz target needs clang++ and the libFuzzer runtime";
#else
  const std::string exe = ZV_DECODE_FUZZ;
  ASSERT_TRUE(fs::exists(exe)) << exe;
  const std::string seeds = std::string(ZV_SOURCE_DIR) + "/engine/src/common/image/fuzz/corpus";
  ASSERT_FALSE(fs::is_empty(seeds));
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/decode_fuzz";
  // New inputs go to a fresh folder, never into the kept corpus; with a fixed
  // seed every run is the same, so CI never fails on a path an earlier run
  // happened to find.
  fs::remove_all(dir);
  fs::create_directories(dir + "/corpus");
  const std::string run = "cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 '" + exe +
                          "' -seed=1 -runs=3000 -max_total_time=60 -timeout=30 -rss_limit_mb=2048 -max_len=65536 "
                          "-artifact_prefix='" + dir + "/crash-' corpus '" + seeds + "' > run.log 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0) << "fuzzing found a fault, see " << dir << "/run.log";
#endif
}

}  // namespace
