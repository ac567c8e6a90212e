#pragma once

// Operation 74: one group photo as a material pack, a folder of plain image
// files for an image editor: the base photo without replacements, a
// transparent PNG per replaced person, each donor face as taken (placed
// where it replaces the target), and a transparent PNG per AI edit cut to
// its crop. Names are made unique within the pack with _2, _3 … ; files of
// an earlier pack of the same names are replaced.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// "png" for a PNG base, "jpg" or "jpeg" as the base has it, "jpg" for every
// other base (its JPEG content would lie under a TIFF or RAW extension).
std::string material_pack_base_extension(const std::string& base_path);

// The export; `post` receives the progress fractions. max_long_edge 0 or
// 30,000 and more means 30,000; the preview size is the one the AI edits'
// rectangles were drawn on. Errors, in order: "layer_names 长度 <n> 与 ops
// <m> 不一致" (before anything is read), the decoder's, a layer's, the
// folder's, "write base <path>: <cause>", "invalid output path", a layer
// PNG's, the donor face's, "rgba size mismatch", "invalid jpg path", a
// JPEG's, an AI patch's ("read patch <path>", "decode patch jpeg").
Status export_material_pack(const std::string& base_path, const std::vector<bridge::OgpReplaceOp>& ops,
                            const std::vector<std::string>& layer_names, const std::string& out_dir,
                            uint32_t max_long_edge, float preview_width, float preview_height,
                            const std::vector<bridge::OgpAiInpaintPriorEdit>& prior_edits,
                            const std::function<void(double)>& post);

// Operation 74: export_material_pack with progress against max(1, ops); the
// outcome for operation 121 is the output folder, or the export marker and
// the error's top-level text.
Status export_material_pack_with_progress(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                          std::vector<std::string> layer_names, std::string out_dir,
                                          uint32_t max_long_edge, float preview_width, float preview_height,
                                          std::vector<bridge::OgpAiInpaintPriorEdit> prior_edits,
                                          bridge::ProgressSink<bridge::ClusterProgress> sink);

}  // namespace zv::optimal_group_photo
