#pragma once

// Test-only hooks on the process-wide context slot and its initialiser.

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::testing {

// Empties the slot and clears the faulted mark.
void reset_gpu_context_slot();
// Puts `context` into the slot (replacing any), as a successful init does.
void install_gpu_context(std::shared_ptr<GpuContext> context);
bool gpu_context_lock_faulted();

// init_gpu_context with another thread body and deadline.
using InitThreadBody = std::function<void(std::promise<GpuInitResult>)>;
bool init_gpu_context_with(InitThreadBody body, std::chrono::milliseconds deadline);

}  // namespace zv::gpu::testing
