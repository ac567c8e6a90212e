#pragma once

// Test-only helpers of the inference tests: the generated models, a GPU
// provider that fails on purpose, and a reset of the process-wide switches.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "common/inference/execution_provider.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/system/system_flags.hpp"
#include "common/testing/process_tmp_dir.hpp"

namespace zv::inference_testing {

inline std::string tmp_dir(const std::string& name) { return testing_tmp::process_tmp_dir("inference/" + name); }

// Builds the models once per test process with Debian's python3-onnx.
inline const std::string& models_dir() {
  static const std::string dir = [] {
    const std::string out = tmp_dir("models");
    const std::string cmd = std::string("/usr/bin/python3 ") + ZV_SOURCE_DIR +
                            "/engine/src/common/inference/testing/make_test_models.py '" + out + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return out;
  }();
  return dir;
}

inline std::string model_path(const std::string& file) { return models_dir() + "/" + file; }

// Stands in for DirectML: registration fails when `fail_append` is set;
// otherwise the session is built by the runtime (on its CPU kernels) and
// every run fails with a provider error while `runs_to_fail` is above 0.
class FailingGpuBackend final : public onnx_runtime::GpuProviderBackend {
 public:
  std::atomic<bool> fail_append{false};
  std::atomic<int> runs_to_fail{0};
  std::string run_error = "DirectML ExecutionProviderFailure: device removed";

  Status append(Ort::SessionOptions&, EpKind) override {
    if (fail_append) return make_error("DirectML execution provider could not be registered: device 0 missing");
    return ok_status();
  }
  Status before_run(EpKind) override {
    if (runs_to_fail.fetch_sub(1) > 0) return make_error(run_error);
    return ok_status();
  }
};

struct ScopedFailingGpu {
  std::shared_ptr<FailingGpuBackend> backend = std::make_shared<FailingGpuBackend>();
  ScopedFailingGpu() { onnx_runtime::testing::set_gpu_provider_backend(backend); }
  ~ScopedFailingGpu() { onnx_runtime::testing::set_gpu_provider_backend(nullptr); }
};

inline void reset_switches(const std::vector<std::string>& ids) {
  system::set_onnx_gpu_enabled(false);
  system::set_onnx_gpu_session_active(false);
  onnx_ep_policy::clear_sticky(ids);
}

}  // namespace zv::inference_testing

#include <fstream>
#include <iterator>
#include <vector>

namespace zv::inference_testing {

inline constexpr const char* kTestBundleKey = "test-bundle-key-0123456789abcdef";

// Writes a bundle with the project's writer tool from a JSON spec whose
// "key" is filled in here.
inline std::string write_bundle(const std::string& name, const std::string& spec_body) {
  const std::string dir = tmp_dir("bundles");
  const std::string spec = dir + "/" + name + ".json";
  const std::string out = dir + "/" + name;
  std::ofstream(spec) << "{\"key\": \"" << kTestBundleKey << "\", " << spec_body << "}";
  const std::string cmd = std::string("/usr/bin/python3 ") + ZV_SOURCE_DIR +
                          "/engine/src/common/inference/testing/zvai_bundle_writer.py '" + spec + "' '" + out + "'";
  if (std::system(cmd.c_str()) != 0) std::abort();
  return out;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zv::inference_testing

#include "common/inference/embedded_models.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/model_registry.hpp"

namespace zv::inference_testing {

// Empties the registry, the pins, the switches and the bundle.
inline void reset_registry() {
  model_registry::clear_basic_models();
  for (const char* id : {"face_restoration", "super_resolution", "portrait_matting"}) {
    model_registry::release_optional(id);
  }
  std::vector<std::string> ids = model_registry::basic_model_ids();
  for (auto& id : model_registry::deferred_model_ids()) ids.push_back(id);
  for (const char* id : {"face_restoration", "super_resolution", "portrait_matting", "ocr"}) ids.push_back(id);
  reset_switches(ids);
  embedded_models::init_embedded_bundle("/nonexistent/zvai.bin");
}

}  // namespace zv::inference_testing
