#pragma once

// Operations 86, 87 and 88: a list of face replacements fused onto the
// photo at preview size. 86 returns the packed picture; 87 (from a packed
// preview passed in) and 88 (from the photo) post per-face progress and
// leave the picture, or the preview marker and the error, for operation 122.

#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// Errors: "ops is empty" (before anything is read), the preview base's, a
// layer's, the fusion pool's.
Result<bridge::Bytes> fused_preview(std::string base_path, std::vector<bridge::OgpReplaceOp> ops);

// base_rgba is the photo at preview size; the photo's real size (read from
// base_path) scales the faces onto it. Errors: "ops is empty" (before
// base_rgba is examined), the unpack texts, the size probe's, a layer's.
Status fused_preview_batch_with_progress(bridge::Bytes base_rgba, std::string base_path,
                                         std::vector<bridge::OgpReplaceOp> ops,
                                         bridge::ProgressSink<bridge::ClusterProgress> sink);

// Errors: as fused_preview.
Status fused_preview_with_progress(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                   bridge::ProgressSink<bridge::ClusterProgress> sink);

}  // namespace zv::optimal_group_photo
