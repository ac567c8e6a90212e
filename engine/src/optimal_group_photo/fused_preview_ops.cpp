/*
 * Fuses face replacements onto a preview-size base, either decoded from the photo or unpacked from
 * a picture the caller passes in. Both routes end in fuse_preview and return packed bytes. The
 * progress variants send those bytes, or the error behind the preview marker, through
 * store_preview_outcome into the result slot, while fused_preview returns them directly and leaves
 * the slot alone.
 */
#include "optimal_group_photo/fused_preview_ops.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "api/operation_registry.hpp"
#include "bridge/progress.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/preview_base.hpp"

namespace zv::optimal_group_photo {

namespace {

using PreviewClock = std::chrono::steady_clock;

// The sink and total are captured by value, so the callback stands on its own. It forwards the
// driver's per-face message along with the fraction.
FusionProgress preview_face_posts(const bridge::StreamSink& sink, std::size_t ops) {
  const uint64_t total = std::max<uint64_t>(ops, 1);
  return {[sink, total](double fraction, std::string_view message) {
    progress::post_ogp_batch_progress(sink, total, fraction, message);
  }};
}

// The photo's own preview base, fused and packed, with the run's timings logged.
Result<bridge::Bytes> preview_of_photo(const std::string& base_path, const std::vector<bridge::OgpReplaceOp>& ops,
                                       const FusionProgress& progress) {
  if (ops.empty()) return make_error("ops is empty");
  const auto start = PreviewClock::now();
  auto base = decode_ogp_preview(base_path);
  if (!base) return base.error();
  // The base brings its own size limit and face scale, which must travel with it so that the faces
  // land where the shrunken picture has them. Starting from 0 faces done out of ops.size(), two
  // ops are announced as 1/2 and 2/2.
  auto canvas = fuse_preview(*base->image, ops, base_path, base->max_long_edge, base->scale, 0, ops.size(), progress);
  if (!canvas) return canvas.error();
  const auto pack_start = PreviewClock::now();
  bridge::Bytes bytes = image_utils::pack_rgba(*canvas);
  // Logged after a successful run only; the total covers decoding, fusing and packing.
  log::info(kOgpLogTarget, "[ogp] fuse_preview_total_ms=" + std::to_string(zv::elapsed_ms(start)) +
                               " decode_base_ms=" + std::to_string(base->decode_ms) + " pack_rgba_ms=" +
                               std::to_string(zv::elapsed_ms(pack_start)) + " ops=" + std::to_string(ops.size()));
  return bytes;
}

// Preview / photo per axis, when both are usable.
std::optional<std::pair<float, float>> preview_hint(const Rgb8Image& picture, uint32_t photo_w, uint32_t photo_h) {
  if (photo_w == 0 || photo_h == 0) return std::nullopt;
  const float fx = float(picture.width) / float(photo_w), fy = float(picture.height) / float(photo_h);
  // A picture with a zero side gives a factor of 0 and so no hint. A 500x350 picture of a 1000x700
  // photo gives 0.5 on both axes; the axes stay separate because rounding can make them differ, as
  // 500/1001 and 350/700 do.
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx <= 0 || fy <= 0) return std::nullopt;
  return std::pair{fx, fy};
}

Result<bridge::Bytes> preview_of_packed(const bridge::Bytes& base_rgba, const std::string& base_path,
                                        const std::vector<bridge::OgpReplaceOp>& ops, const FusionProgress& progress) {
  if (ops.empty()) return make_error("ops is empty");
  auto picture = image_utils::unpack_rgba(base_rgba);
  if (!picture) return picture.error();
  auto photo = image_utils::image_dimensions(base_path);
  if (!photo) return photo.error();
  const auto hint = preview_hint(*picture, photo->first, photo->second);
  // The picture's own longer side, 500 for 500x350, is the limit, so it is not shrunk again. It is
  // read into a local first because the picture is moved from in the same argument list below,
  // where evaluation order is not fixed.
  const uint32_t limit = std::max(picture->width, picture->height);
  auto canvas =
      fuse_preview(DecodedImage::from_rgb8(std::move(*picture)), ops, base_path, limit, hint, 0, ops.size(), progress);
  if (!canvas) return canvas.error();
  return image_utils::pack_rgba(*canvas);
}

// The returned status repeats the error that is stored, so the caller and the slot's reader learn
// of the same failure. On success the bytes are moved into the slot and the status carries no
// picture.
Status store_preview_outcome(Result<bridge::Bytes> outcome) {
  if (!outcome) {
    preview_batch_result().store(batch_error_bytes(kPreviewErrorMarker, outcome.error()));
    return outcome.error();
  }
  preview_batch_result().store(std::move(*outcome));
  return ok_status();
}

}  // namespace

Result<bridge::Bytes> fused_preview(std::string base_path, std::vector<bridge::OgpReplaceOp> ops) {
  // An empty FusionProgress: this variant has no sink to post to.
  return preview_of_photo(base_path, ops, FusionProgress{});
}

Status fused_preview_batch_with_progress(bridge::Bytes base_rgba, std::string base_path,
                                         std::vector<bridge::OgpReplaceOp> ops,
                                         bridge::ProgressSink<bridge::ClusterProgress> sink) {
  return store_preview_outcome(preview_of_packed(base_rgba, base_path, ops, preview_face_posts(sink, ops.size())));
}

Status fused_preview_with_progress(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                   bridge::ProgressSink<bridge::ClusterProgress> sink) {
  return store_preview_outcome(preview_of_photo(base_path, ops, preview_face_posts(sink, ops.size())));
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_preview, zv::optimal_group_photo::fused_preview);
ZV_OPERATION_WORK(optimal_group_photo_preview_batch_with_progress,
                  zv::optimal_group_photo::fused_preview_batch_with_progress);
ZV_OPERATION_WORK(optimal_group_photo_preview_with_progress, zv::optimal_group_photo::fused_preview_with_progress);
