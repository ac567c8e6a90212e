#pragma once

// Registration of GPU execution providers on a session's options, behind one
// interface: the DirectML branch asks ONNX Runtime for the provider; where
// the runtime has none (these machines) the registration fails and the
// policy moves the model to the CPU. Tests install a backend that fails on
// purpose to drive the GPU-failure branches.

#include <memory>

#include <onnxruntime_cxx_api.h>

#include "common/inference/ep_kind.hpp"
#include "common/result.hpp"

namespace zv::onnx_runtime {

class GpuProviderBackend {
 public:
  virtual ~GpuProviderBackend() = default;
  // Registers `ep` for device 0 so that a failure fails the build.
  virtual Status append(Ort::SessionOptions& options, EpKind ep) = 0;
  // Checked before each run of a session built on `ep`.
  virtual Status before_run(EpKind ep) { (void)ep; return ok_status(); }
};

std::shared_ptr<GpuProviderBackend> gpu_provider_backend();

namespace testing {
// nullptr restores the runtime's own registration.
void set_gpu_provider_backend(std::shared_ptr<GpuProviderBackend> backend);
}  // namespace testing

}  // namespace zv::onnx_runtime
