/*
 * Fuses face replacements onto a full-size base and delivers the result as a JPEG file or as
 * packed pixels in a result slot. Both batch operations get a canvas from a helper that prepares
 * the base for fuse_export, then hand the outcome to store_packed_export. The slot is written on
 * success and on failure alike, so its reader finds either the picture or the marker with the
 * error.
 */
#include "optimal_group_photo/fused_export_ops.hpp"

#include <algorithm>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "optimal_group_photo/export_to_file.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"

namespace zv::optimal_group_photo {

namespace {

// The sink and total are captured by value, so the callback does not depend on this function's
// parameters. The driver's text is dropped: these posts carry a fraction alone. An empty list
// counts as a total of 1.
FusionProgress export_batch_posts(const bridge::StreamSink& sink, std::size_t ops) {
  const uint64_t total = std::max<uint64_t>(ops, 1);
  return {[sink, total](double fraction, std::string_view) {
    progress::post_ogp_export_batch_progress(total, sink, fraction);
  }};
}

Status store_packed_export(Result<Rgb8Image> canvas) {
  if (!canvas) {
    export_batch_packed_result().store(batch_error_bytes(kPreviewErrorMarker, canvas.error()));
    return canvas.error();
  }
  export_batch_packed_result().store(image_utils::pack_rgba(*canvas));
  return ok_status();
}

Result<Rgb8Image> fuse_photo_file(const std::string& base_path, const std::vector<bridge::OgpReplaceOp>& ops,
                                  const FusionProgress& progress) {
  if (ops.empty()) return make_error("ops is empty");
  auto decoded = image_utils::open_image(base_path);
  if (!decoded) return decoded.error();
  // Moving the base picks the overload that takes over an Rgb8 picture's bytes instead of copying
  // a full-size frame.
  return fuse_export(std::move(*decoded), ops, base_path, progress);
}

// The photo at base_path is not decoded for the base; fuse_export probes its size. A 500x350
// picture of a 1000x700 photo gets its faces scaled by 0.5.
Result<Rgb8Image> fuse_packed_picture(const bridge::Bytes& base_rgba, const std::string& base_path,
                                      const std::vector<bridge::OgpReplaceOp>& ops, const FusionProgress& progress) {
  if (ops.empty()) return make_error("ops is empty");
  auto picture = image_utils::unpack_rgba(base_rgba);
  if (!picture) return picture.error();
  return fuse_export(DecodedImage::from_rgb8(std::move(*picture)), ops, base_path, progress);
}

}  // namespace

Result<std::string> fused_export_jpeg(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                      std::string output_path, uint32_t max_long_edge, uint32_t jpeg_quality) {
  Status written = fuse_and_write_jpeg(base_path, ops, output_path, max_long_edge, jpeg_quality, FusionProgress{});
  if (!written) return written.error();
  return std::string("ok");
}

Status fused_export_batch_preview(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                  bridge::ProgressSink<bridge::ClusterProgress> sink) {
  return store_packed_export(fuse_photo_file(base_path, ops, export_batch_posts(sink, ops.size())));
}

Status fused_export_batch_packed(bridge::Bytes base_rgba, std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                 bridge::ProgressSink<bridge::ClusterProgress> sink) {
  return store_packed_export(fuse_packed_picture(base_rgba, base_path, ops, export_batch_posts(sink, ops.size())));
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_export, zv::optimal_group_photo::fused_export_jpeg);
ZV_OPERATION_WORK(optimal_group_photo_export_batch_preview, zv::optimal_group_photo::fused_export_batch_preview);
// Bound to the packed variant: it writes no JPEG and leaves packed pixels in the slot.
ZV_OPERATION_WORK(optimal_group_photo_export_batch_jpeg, zv::optimal_group_photo::fused_export_batch_packed);
