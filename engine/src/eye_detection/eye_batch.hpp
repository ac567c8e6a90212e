#pragma once

// Operations 21 and 119: the eye state of the known faces of many group
// photos, several photos at once on the engine's data-parallel pool, and the
// take of the per-photo list. A photo that fails carries its error text; the
// batch goes on. A photo is decoded only to cut its faces, a few photos at
// once whatever the number of workers, each admitted by the engine's
// process-wide decode budget; the models then run on the cut faces on every
// worker, so memory does not grow with the workers.

#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

// The outputs, one per input in input order (without touching the slot).
std::vector<bridge::OgpEyeBatchOutput> run_eye_batch(const std::vector<bridge::OgpEyeBatchInput>& inputs,
                                                     const bridge::StreamSink& sink, float threshold);

Status detect_ogp_eye_state_batch_with_progress(std::vector<bridge::OgpEyeBatchInput> inputs,
                                                bridge::ProgressSink<bridge::ClusterProgress> sink, float threshold);

// "无 OGP 闭眼批量检测结果" when nothing is stored.
Result<std::vector<bridge::OgpEyeBatchOutput>> take_ogp_eye_state_batch_result();

optimal_group_photo::ResultSlot<std::vector<bridge::OgpEyeBatchOutput>>& eye_batch_slot();

}  // namespace zv::eye_detection
