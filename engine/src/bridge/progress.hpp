#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/bridge_records.hpp"
#include "bridge/stream_sink.hpp"

// Shared builders of ClusterProgress items; each posts at once and never
// fails (a refused post is dropped).
namespace zv::progress {

// Clamps to 0..1; NaN stays NaN.
double clamp_fraction(double fraction);
// Percent of a clamped fraction, rounded half away from zero, 0..100.
std::uint64_t percent_of(double clamped_fraction);
// Saturating: negative and NaN give 0, too large gives the largest u64.
std::uint64_t saturating_u64(double value);

// One "image_to_pdf" item: "正在导出 current/total text".
void post_pdf_export_progress(const bridge::StreamSink& sink, std::uint64_t current, std::uint64_t total,
                              std::string_view text);

// One "ogp_preview_batch" item (current = min(total, ceil(total x f))),
// then one "ogp_preview_batch_percent" item (current = percent, total 100).
void post_ogp_batch_progress(const bridge::StreamSink& sink, std::uint64_t total, double fraction,
                             std::string_view message);

// Shared progress state of a fused preview batch; `total` is read per call.
struct OgpBatchProgressState {
  std::uint64_t total = 0;
};
void post_ogp_batch_progress_from_state(const std::shared_ptr<OgpBatchProgressState>& state,
                                        const bridge::StreamSink& sink, double fraction, std::string_view message);

// One "super_resolution" item: current = percent, total 100.
void post_super_resolution_progress(const bridge::StreamSink& sink, double fraction, std::string_view message);

}  // namespace zv::progress
