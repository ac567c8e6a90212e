#pragma once

// The "[fc_perf]" reports of a face batch, built from its PipelineTiming
// once every producer and the consumer have finished.

#include <chrono>
#include <cstdint>
#include <string>

#include "face_cluster/face_batch.hpp"

namespace zv::face_cluster::pipeline_timing {

inline constexpr const char* kLogTarget = "zorvik_ai_native::face_cluster::pipeline_timing";

// Wall time, counts, each non-zero stage by share of the summed thread time,
// and the stage that dominates.
void log_detection_breakdown(const service::PipelineTiming& timing, const std::string& label, double wall_seconds,
                             uint64_t image_count, uint64_t face_count, bool gpu, uint64_t pool_threads);
// Detection against clustering time, with at most one hint.
void log_overall(std::chrono::duration<double> detect, std::chrono::duration<double> cluster,
                 std::chrono::duration<double> total, uint64_t face_count, uint64_t person_count);

}  // namespace zv::face_cluster::pipeline_timing
