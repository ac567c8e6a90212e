#pragma once

// Operation 77: a photo's replace operations fused at full size and written
// as a JPEG with the photo's EXIF in one call; the outcome ("ok" or the
// export marker and the error) is left for operation 121.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// The decode, fusion and write of operation 77 without its slot: the
// fuser's fractions, then 0.96 before the write and 1.0 after it. Errors:
// "ops is empty", the decoder's, the fuser's, the writer's.
Status fuse_and_write_jpeg(const std::string& base_path, const std::vector<bridge::OgpReplaceOp>& ops,
                           const std::string& output_path, uint32_t max_long_edge, uint32_t jpeg_quality,
                           const FusionProgress& progress);

// Progress on the export-batch stage with total max(ops, 1): the fuser's
// fractions, then 0.96 before the write and 1.0 after it. Errors: "ops is
// empty", the decoder's, the fuser's, the writer's.
Status export_to_file(std::string base_path, std::vector<bridge::OgpReplaceOp> ops, std::string output_path,
                      uint32_t max_long_edge, uint32_t jpeg_quality,
                      bridge::ProgressSink<bridge::ClusterProgress> sink);

}  // namespace zv::optimal_group_photo
