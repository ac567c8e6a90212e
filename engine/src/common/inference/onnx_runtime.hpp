#pragma once

// Session options and session builds with provider fallback.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <onnxruntime_cxx_api.h>

#include "common/inference/ep_kind.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"

namespace zv::onnx_runtime {

// Intra-op threads for a session on `ep`: physical cores, at most 2 on a GPU
// provider, 1..16, and 4 for the OCR models on a GPU provider.
int intra_op_threads(EpKind ep, bool ocr, unsigned physical_cores);

// Layout-level graph optimisation, the provider for device 0 (a
// registration failure fails the build) and the intra-op thread count.
Status configure_session_builder(Ort::SessionOptions& options, EpKind ep, bool ocr);

// Whether the model's CPU sessions run every step on the calling thread,
// outside the shared pool, and the builder such a session is made with.
bool runs_on_its_caller(std::string_view model_id);
Status configure_caller_session(Ort::SessionOptions& options);

// Whether the model's sessions run without the CPU arena, allocating and
// freeing plainly each run, so that no arena keeps their peak.
bool arena_holds_peak(std::string_view model_id);
// Whether the session runs without a memory pattern: one block for every
// tensor of a run, planned from the first, that for a graph of many small
// maps held far more than the maps alive at once.
bool pattern_outgrows_run(std::string_view model_id);

// Each returns the session or an AI_ENGINE_MODEL_LOAD_FAILED error. A GPU
// failure that another provider may cure pins the model to the CPU and
// builds there; a missing or corrupt model is reported at once.
Result<std::unique_ptr<OnnxSession>> create_session_from_file(std::string_view model_id, std::string_view path);
Result<std::unique_ptr<OnnxSession>> create_session_from_memory(std::string_view model_id,
                                                                std::span<const uint8_t> bytes);

}  // namespace zv::onnx_runtime
