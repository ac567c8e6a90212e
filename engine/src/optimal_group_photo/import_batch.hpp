#pragma once

// The group-photo import batch: one batch at a time, registered as a
// cancellable "ogp_import" task, its photos analysed in parallel on a pool
// of its own within a decode-memory budget, its output left for the
// application to take.

#include <cstdint>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "face_cluster/preprocess_budget.hpp"
#include "optimal_group_photo/import_worker.hpp"

namespace zv::optimal_group_photo {

inline constexpr uint64_t kCropThreadReserve = 11534336;  // 11 MiB per crop thread
inline constexpr uint64_t kMinWorkerBudget = 268435456;   // 256 MiB

// The planned budget less 11 MiB for each of min(max(logical − 2, 1), 12)
// crop threads, at least 256 MiB.
uint64_t worker_decode_capacity(uint64_t planned_budget, uint32_t logical);

Status run_import_batch(std::vector<bridge::OgpImportPipelineImageInput> inputs, float closed_eye_threshold,
                        bool detect_closed_eyes, float min_face_quality, ImportProgressPost post);

// Marks every running import cancelled and waits for it; the milliseconds waited.
uint64_t cancel_ogp_import_tasks();

// Tests only: the analysis each photo gets (empty restores the real one).
void testing_set_photo_analyser(PhotoAnalyser analyser);

}  // namespace zv::optimal_group_photo
