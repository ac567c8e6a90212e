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

}  // namespace zv::system
