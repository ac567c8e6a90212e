#pragma once

// Operations 72, 75 and 73: a list of face replacements fused onto the
// photo at its full resolution, without the layer cache. 72 writes a JPEG;
// 75 (from the photo) and 73 (from a packed picture passed in) post
// progress under "ogp_export_batch" and leave the packed picture, or the
// preview marker and the error, for operation 120.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// max_long_edge 0 keeps the size; quality 0 counts as 1, above 100 as 100.
// Returns "ok". Errors: "ops is empty", the decoder's, the size probe's, a
// layer's, the writer's.
Result<std::string> fused_export_jpeg(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                      std::string output_path, uint32_t max_long_edge, uint32_t jpeg_quality);

// Errors: "ops is empty", the decoder's, the size probe's, a layer's.
Status fused_export_batch_preview(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                  bridge::ProgressSink<bridge::ClusterProgress> sink);

// base_rgba may be smaller than the photo at base_path, whose real size
// scales the faces onto it. Errors: "ops is empty" (before base_rgba is
// examined), the unpack texts, the size probe's, a layer's.
Status fused_export_batch_packed(bridge::Bytes base_rgba, std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                 bridge::ProgressSink<bridge::ClusterProgress> sink);

}  // namespace zv::optimal_group_photo
