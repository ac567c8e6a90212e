/*
 * Holds the one process-wide backend that registers GPU providers, created on first use and
 * replaceable by tests. A mutex guards the pointer, not the calls made on the backend.
 */
#include "common/inference/execution_provider.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

namespace zv::onnx_runtime {
namespace {

class RuntimeProviderBackend final : public GpuProviderBackend {
 public:
  Status append(Ort::SessionOptions& options, EpKind ep) override {
    if (ep != EpKind::DirectMl) {
      return make_error(std::string(ep_name(ep)) + " execution provider could not be registered: not supported");
    }
    // ONNX Runtime's C++ API reports failure by throwing; the catch turns that into a Status the
    // caller can act on.
    try {
      options.AppendExecutionProvider("DML", std::unordered_map<std::string, std::string>{{"device_id", "0"}});
      return ok_status();
    } catch (const Ort::Exception& e) {
      return make_error(std::string("DirectML execution provider could not be registered: ") + e.what());
    }
  }
};

std::mutex g_mu;
std::shared_ptr<GpuProviderBackend> g_backend;

}  // namespace

// Returns a shared owner, so a backend replaced meanwhile lives on until its last user lets go.
std::shared_ptr<GpuProviderBackend> gpu_provider_backend() {
  std::lock_guard lock(g_mu);
  if (!g_backend) g_backend = std::make_shared<RuntimeProviderBackend>();
  return g_backend;
}

namespace testing {
// After a null pointer, the next gpu_provider_backend call creates the runtime backend anew.
void set_gpu_provider_backend(std::shared_ptr<GpuProviderBackend> backend) {
  std::lock_guard lock(g_mu);
  g_backend = std::move(backend);
}
}  // namespace testing

}  // namespace zv::onnx_runtime
