#pragma once

// Test-only helpers for the GPU tests: a live context on the machine's
// Vulkan device, kernels compiled from GLSL text at test time, and a re-run
// of the current test binary with the Vulkan drivers hidden.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/testing/process_tmp_dir.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

extern char** environ;

namespace zv::gpu::testing {

// Set in the child of run_with_vulkan_hidden: no device may be found.
inline bool vulkan_hidden() {
  const char* v = std::getenv("ZV_GPU_TEST_VULKAN_HIDDEN");
  return v && std::string(v) == "1";
}

inline std::string test_tmp_dir() { return testing_tmp::process_tmp_dir("gpu"); }

inline GpuContextOptions test_context_options() {
  GpuContextOptions options;
  options.pipeline_cache_file = test_tmp_dir() + "/pipeline_cache.bin";
  // The test machines have only the software device; every kernel is still
  // compared with its CPU twin on it.
  options.force_fallback_adapter = true;
  return options;
}

// A new context on the Vulkan device, or nullptr when there is none.
inline std::shared_ptr<GpuContext> fresh_live_context(GpuContextOptions options = test_context_options()) {
  auto created = create_gpu_context(GpuBackend::Vulkan, options);
  return created ? *created : nullptr;
}

// One context shared by the tests of this process that do not break it.
inline std::shared_ptr<GpuContext> shared_live_context() {
  static std::shared_ptr<GpuContext> context = fresh_live_context();
  return context;
}

// A test with the shared live context installed in the slot (skipped in the
// child that hides Vulkan); the slot is emptied again afterwards.
class InstalledLiveContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_gpu_context_slot();
    if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
    context_ = shared_live_context();
    ASSERT_NE(context_, nullptr);
    install_gpu_context(context_);
  }
  void TearDown() override { reset_gpu_context_slot(); }

  std::shared_ptr<GpuContext> context_;
};

// Compiles GLSL compute source with glslc (kernel includes resolve against
// the engine's source tree). Empty on failure.
inline std::vector<uint32_t> compile_glsl(const std::string& name, const std::string& source) {
  const std::string dir = test_tmp_dir();
  const std::string src = dir + "/" + name + ".comp";
  const std::string spv = dir + "/" + name + ".spv";
  std::ofstream(src) << source;
  const std::string cmd = "glslc -fshader-stage=compute --target-env=vulkan1.1 -I " + std::string(ZV_SOURCE_DIR) +
                          "/engine/src -o " + spv + " " + src;
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(spv, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// Runs this test binary again, filtered to `filter`, with every Vulkan
// driver hidden from the loader. Returns the child's exit status.
inline int run_with_vulkan_hidden(const std::string& filter) {
  // Everything the child needs is built before fork: between fork and exec
  // a threaded parent's child may only make async-signal-safe calls.
  std::vector<std::string> env = {"VK_ICD_FILENAMES=/nonexistent/zv_no_driver.json",
                                  "VK_DRIVER_FILES=/nonexistent/zv_no_driver.json", "ZV_GPU_TEST_VULKAN_HIDDEN=1"};
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("VK_ICD_FILENAMES=", 0) != 0 && entry.rfind("VK_DRIVER_FILES=", 0) != 0 &&
        entry.rfind("ZV_GPU_TEST_VULKAN_HIDDEN=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string arg = "--gtest_filter=" + filter;
  char* argv[] = {self.data(), arg.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace zv::gpu::testing
