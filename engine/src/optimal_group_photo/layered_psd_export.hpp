#pragma once

// Operation 76: one photo as a layered document: the base, an open group
// per replaced person (the replacement with an editable mask above the
// hidden donor face), a layer per AI patch and per stroke kind, and the
// finished picture as the merged image. The outcome is left for operation 121.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// The person's name, else "人物" and the 1-based index.
std::string replacement_layer_name(const std::vector<std::string>& names, size_t index);

// Longest canvas side: max_long_edge when within 1..29999, else 30000.
uint32_t psd_canvas_long_edge(uint32_t max_long_edge);

// The export itself; `post` receives the progress fractions. Errors, in
// order: the name check, the decoder's, a layer's, the donor face's, an AI
// patch's, the writer's ("创建 …" with the cause). The eraser restores from
// the decoded base itself.
Status export_ogp_psd(const std::string& base_path, size_t ops_count, const std::vector<std::string>& names,
                      const std::string& output_path, uint32_t max_long_edge,
                      const std::vector<bridge::OgpCloneStampStroke>& strokes, float preview_width,
                      float preview_height, const std::vector<bridge::OgpFusionComposeStep>& steps,
                      const std::function<void(double)>& post);

// Operation 76: export_ogp_psd, its outcome stored for operation 121.
Status export_layered_psd(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                          std::vector<std::string> layer_names, std::string output_path, uint32_t max_long_edge,
                          std::vector<bridge::OgpCloneStampStroke> strokes, float preview_width, float preview_height,
                          std::vector<bridge::OgpFusionComposeStep> steps,
                          bridge::ProgressSink<bridge::ClusterProgress> sink);

}  // namespace zv::optimal_group_photo
