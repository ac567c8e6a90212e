#pragma once

// Engine start-up and the small system operations around it.

#include <string>

namespace zv::system {

// Tries to create and install the GPU compute context within its 3 s
// deadline on its own thread; true when one was installed.
using GpuInitHook = bool (*)();

// Installs the logger, initialises GPU compute (a failure or time-out leaves
// the CPU twins in use) and marks the engine initialised. Returns "System
// initialized", or "System already initialized" on every later call.
std::string init_system();
bool system_initialized();

// Clears the GPU-session flag, then sets the ONNX GPU switch.
void configure_onnx_acceleration(bool enabled);
bool onnx_gpu_acceleration_active();
std::string get_version();  // "v0.1.0"
std::string test_ffi();     // "FFI OK"
void trim_memory();

namespace testing {
// nullptr restores the GPU compute module's initialiser.
void set_gpu_init_hook(GpuInitHook hook);
void reset_initialized();
}  // namespace testing

}  // namespace zv::system
