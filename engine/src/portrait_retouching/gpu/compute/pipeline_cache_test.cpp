/*
 * Runs the pipeline cache through real context creation and compares the bytes left on disk, then
 * checks the default path derived from the environment. The first test needs a live device and
 * never calls save_pipeline_cache itself, so creating a context has to be enough to write the
 * file.
 */
#include "portrait_retouching/gpu/compute/pipeline_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PipelineCache, WrittenAfterCreationAndDamagedFilesAreReplaced) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  const std::string file = testing::test_tmp_dir() + "/cache_dir/nested/pipelines.bin";
  std::filesystem::remove_all(testing::test_tmp_dir() + "/cache_dir");
  GpuContextOptions options = testing::test_context_options();
  options.pipeline_cache_file = file;
  ASSERT_NE(testing::fresh_live_context(options), nullptr);
  const std::string written = read_all(file);
  ASSERT_GE(written.size(), 48u);
  EXPECT_EQ(written.substr(0, 8), "ZVPC0001");

  std::string damaged = written;
  // Flipping bits in the last byte keeps the length and the leading "ZVPC0001" intact, so this
  // case gets past a check of those two alone.
  damaged.back() ^= 0x5a;
  for (const std::string& bad : {damaged, std::string("junk"), std::string()}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    ASSERT_NE(testing::fresh_live_context(options), nullptr);
    EXPECT_EQ(read_all(file), written);
  }
}

TEST(PipelineCache, DefaultFileLivesInTheUsersCacheFolder) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_CACHE_HOME", "/tmp/zv_cache_probe", 1);
  EXPECT_EQ(default_pipeline_cache_file(), "/tmp/zv_cache_probe/zorvik_ai/gpu_pipeline_cache.bin");
  if (saved) {
    ::setenv("XDG_CACHE_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace zv::gpu
