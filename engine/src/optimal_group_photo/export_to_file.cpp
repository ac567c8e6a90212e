/*
 * Decodes a base photo, runs its replace operations through the fuser and saves the result as a
 * JPEG, stopping at the first step that fails. The inner function does this work and reports
 * fractions; the outer one turns those into batch progress and stores the outcome, success or
 * error, before returning it.
 */
#include "optimal_group_photo/export_to_file.hpp"

#include <algorithm>
#include <optional>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/result_files.hpp"

namespace zv::optimal_group_photo {

Status fuse_and_write_jpeg(const std::string& base_path, const std::vector<bridge::OgpReplaceOp>& ops,
                           const std::string& output_path, uint32_t max_long_edge, uint32_t jpeg_quality,
                           const FusionProgress& progress) {
  if (ops.empty()) return make_error("ops is empty");
  // Placeholder only: the block below either returns or assigns the canvas. The decoded photo is
  // moved into the fuser, and its scope ends before the JPEG is written.
  Result<Rgb8Image> canvas = make_error("");
  {
    auto decoded = image_utils::open_image(base_path);
    if (!decoded) return decoded.error();
    canvas = fuse_export(std::move(*decoded), ops, base_path, progress);
  }
  if (!canvas) return canvas.error();
  progress(0.96, "");
  // A max_long_edge of 0 means no limit and is passed as nullopt; 2000 is passed on as 2000.
  auto written = save_result_jpeg(*canvas, output_path,
                                  max_long_edge == 0 ? std::nullopt : std::optional<uint32_t>(max_long_edge),
                                  jpeg_quality, base_path);
  if (!written) return written.error();
  progress(1.0, "");
  return ok_status();
}

Status export_to_file(std::string base_path, std::vector<bridge::OgpReplaceOp> ops, std::string output_path,
                      uint32_t max_long_edge, uint32_t jpeg_quality,
                      bridge::ProgressSink<bridge::ClusterProgress> sink) {
  const uint64_t total = std::max<uint64_t>(ops.size(), 1);
  // Captures the sink by reference, which holds because the fusion finishes before this function
  // returns.
  const FusionProgress progress{[&sink, total](double fraction, std::string_view) {
    progress::post_ogp_export_batch_progress(total, sink, fraction);
  }};
  Status outcome = fuse_and_write_jpeg(base_path, ops, output_path, max_long_edge, jpeg_quality, progress);
  store_export_outcome(outcome);
  return outcome;
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_export_to_file, zv::optimal_group_photo::export_to_file);
