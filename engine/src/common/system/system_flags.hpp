#pragma once

// Process-wide switches of the inference runtime.

namespace zv::system {

// User switch for ONNX GPU acceleration (false until the application
// configures it). A poisoned lock throws: a fault of the running operation.
bool onnx_gpu_enabled();
void set_onnx_gpu_enabled(bool enabled);

// Whether a session was built on a GPU provider since the last configure.
bool onnx_gpu_session_active();
void set_onnx_gpu_session_active(bool active);

// Set once the application has shut down: model runs still in flight fail
// at their next step instead of running on while the process exits.
bool engine_stopping();
void set_engine_stopping(bool stopping);

}  // namespace zv::system
