/*
 * Replays a list of fusion steps on one photo and delivers the picture in three ways. The base is
 * decoded once, then a FusionTimeline carries the canvas and the pending replacements from step to
 * step, and each patch is laid on what the steps before it left. The three entry points differ in
 * the base they ask for and in where the result goes: a packed result slot or a JPEG file. An
 * error of the walk ends it without a partial picture.
 */
#include "optimal_group_photo/fusion_timeline_ops.hpp"

#include <algorithm>
#include <memory>

#include "api/operation_registry.hpp"
#include "bridge/progress.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/inference/error_text.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/result_files.hpp"

namespace zv::optimal_group_photo {

namespace {


// The base a walk fuses onto: the shared preview base or its own decode,
// which the walk's first canvas takes over (a full-size export would
// otherwise hold the photo twice).
struct WalkBase {
  // Set only for a preview; a full-size base sits in own instead, with max_long_edge 0 and no
  // scale.
  std::shared_ptr<const DecodedImage> image;
  std::optional<DecodedImage> own;
  uint32_t max_long_edge = 0;
  std::optional<std::pair<float, float>> scale;

  // Copies the shared preview but moves out of an own decode. In full size it therefore works
  // once: after that both own and image are empty. The walk calls it only while the timeline has
  // no canvas.
  Rgb8Image first_canvas() {
    if (!own) return to_rgb8(*image);
    Rgb8Image rgb = to_rgb8(std::move(*own));
    own.reset();
    return rgb;
  }
};

Result<WalkBase> decode_walk_base(const std::string& path, TimelineBase kind, const FusionProgress& progress) {
  if (kind == TimelineBase::Preview) {
    auto preview = decode_ogp_preview(path);
    if (!preview) return preview.error();
    // Posted only when the preview reports time spent decoding, so a base that took none does not
    // show a loading message.
    if (preview->decode_ms != 0) progress(0.04, "正在加载底图…");
    return WalkBase{std::move(preview->image), std::nullopt, preview->max_long_edge, preview->scale};
  }
  auto decoded = image_utils::open_image(path);
  if (!decoded) return decoded.error();
  return WalkBase{nullptr, std::move(*decoded), 0, std::nullopt};
}

// The patch file's bytes, or why the step is skipped.
Result<image_utils::Bytes> read_patch_step(const std::string& path) {
  // Both kinds of failure, an unreadable file and refused contents, come back as an error, which
  // the walk turns into a warning and a skipped step.
  auto bytes = image_utils::read_file_bytes(path);
  if (!bytes) return bytes.error();
  if (auto refused = ogp_ai_inpaint_ops::patch_refusal(*bytes)) return make_error(*refused);
  return bytes;
}

// The lambda holds its own copies of the sink and the total, since it outlives this call. The
// total is at least 1 even for an empty list, which the walk refuses only later.
FusionProgress batch_progress(const bridge::StreamSink& sink, std::size_t steps) {
  const uint64_t total = std::max<uint64_t>(steps, 1);
  return {[sink, total](double fraction, std::string_view message) {
    progress::post_ogp_batch_progress(sink, total, fraction, message);
  }};
}

}  // namespace

// The marker comes first so a reader of a slot that otherwise holds packed pixels can tell an
// error by its leading bytes.
bridge::Bytes batch_error_bytes(const char* marker, const Error& error) {
  const std::string text = std::string(marker) + std::string(error_text::top_level(error.message));
  return bridge::Bytes(text.begin(), text.end());
}

void store_export_outcome(const Status& outcome) {
  if (outcome) {
    export_batch_result().store("ok");
    return;
  }
  const bridge::Bytes text = batch_error_bytes(kExportErrorMarker, outcome.error());
  export_batch_result().store(std::string(text.begin(), text.end()));
}

// Replacements are only collected until something else interrupts them. With steps of 2 and 1
// replacements, a patch, then 1 more, the first flush gets 3 operations, the patch goes on their
// result, and the last flush gets 1.
Result<Rgb8Image> walk_fusion_timeline(const std::string& base_path,
                                       const std::vector<bridge::OgpFusionComposeStep>& steps, TimelineBase kind,
                                       const FusionProgress& progress) {
  if (steps.empty()) return make_error("timeline is empty");
  auto base = decode_walk_base(base_path, kind, progress);
  if (!base) return base.error();
  // Counted over the whole timeline before the walk starts, so every preview flush is given the
  // same total: steps of 2 and 3 replacements around a patch give 5 both times.
  uint64_t faces_total = 0;
  for (const auto& step : steps)
    if (step.kind == kReplaceStep) faces_total += step.replaceOps.size();
  faces_total = std::max<uint64_t>(faces_total, 1);

  FusionTimeline timeline;
  const auto flush = [&]() -> Status {
    if (kind == TimelineBase::Preview)
      return flush_timeline_ops_preview(timeline, *base->image, base_path, base->max_long_edge, base->scale,
                                        faces_total, progress);
    // The full-size canvas is made only when there is something to fuse. It must exist before the
    // call below, which passes an empty image as the base because the decoded photo has moved into
    // the canvas.
    if (!timeline.canvas && !timeline.pending.empty()) timeline.canvas = base->first_canvas();
    return flush_timeline_ops_export(timeline, DecodedImage{}, base_path, progress);
  };

  for (const auto& step : steps) {
    if (step.kind == kReplaceStep) {
      // Nothing in this loop empties pending; it relies on the flush for that.
      timeline.pending.insert(timeline.pending.end(), step.replaceOps.begin(), step.replaceOps.end());
      continue;
    }
    // Comes before the kind is looked at, so a step of an unknown kind still separates the
    // replacements before it from those after it. A patch needs it to land on top of the earlier
    // replacements.
    if (auto flushed = flush(); !flushed) return flushed.error();
    if (step.kind != kPatchStep) continue;
    // The photo file's own size, not the canvas's, which can be a smaller preview; the patch gets
    // both. Failing here ends the walk, even if the patch itself would have been skipped.
    auto source = image_utils::image_dimensions(base_path);
    if (!source) return source.error();
    auto bytes = read_patch_step(step.patchPath);
    if (!bytes) {
      log::warn(kOgpLogTarget,
                "OGP AI 重绘 patch 缺失或不可读，已跳过: " + step.patchPath + " (" + bytes.message() + ")");
      // The canvas has not been touched yet, so skipping leaves the earlier steps' result in
      // place.
      continue;
    }
    // The shared preview base is never written: the first patch works on a copy.
    const Rgb8Image working = timeline.canvas ? std::move(*timeline.canvas) : base->first_canvas();
    // Moving the picture out leaves the optional engaged with an emptied image; the reset makes it
    // truly absent until the patched picture replaces it.
    timeline.canvas.reset();
    auto patched =
        ogp_ai_inpaint_ops::apply_prior_edit(working, *bytes, step.cropContext, source->first, source->second);
    if (!patched) return patched.error();
    timeline.canvas = std::move(*patched);
  }
  // Replacements at the end of the list have no later step to trigger their fusion.
  if (auto flushed = flush(); !flushed) return flushed.error();
  if (!timeline.canvas) return make_error("timeline produced no output");
  return std::move(*timeline.canvas);
}

// Success and failure both write the slot, so it never keeps the picture of an earlier run; the
// error is also returned.
Status compose_fusion_timeline_preview(std::string base_path, std::vector<bridge::OgpFusionComposeStep> steps,
                                       bridge::ProgressSink<bridge::ClusterProgress> sink) {
  auto canvas = walk_fusion_timeline(base_path, steps, TimelineBase::Preview, batch_progress(sink, steps.size()));
  if (!canvas) {
    preview_batch_result().store(batch_error_bytes(kPreviewErrorMarker, canvas.error()));
    return canvas.error();
  }
  preview_batch_result().store(image_utils::pack_rgba(*canvas));
  return ok_status();
}

Status compose_fusion_timeline_export(std::string base_path, std::vector<bridge::OgpFusionComposeStep> steps,
                                      bridge::ProgressSink<bridge::ClusterProgress> sink) {
  const FusionProgress progress = batch_progress(sink, steps.size());
  auto canvas = walk_fusion_timeline(base_path, steps, TimelineBase::FullSize, progress);
  if (!canvas) {
    // Errors in this slot carry the preview marker, as in the preview slot. The export marker
    // belongs to the text that store_export_outcome leaves.
    export_batch_packed_result().store(batch_error_bytes(kPreviewErrorMarker, canvas.error()));
    return canvas.error();
  }
  progress(0.95, "正在编码导出…");
  export_batch_packed_result().store(image_utils::pack_rgba(*canvas));
  return ok_status();
}

// Writes no result slot itself: the picture goes to output_path and the outcome is only the
// returned status. The walk must finish before anything is written there.
Status compose_fusion_timeline_export_to_jpeg(std::string base_path, std::vector<bridge::OgpFusionComposeStep> steps,
                                              std::string output_path, uint32_t max_long_edge, uint32_t quality,
                                              bridge::ProgressSink<bridge::ClusterProgress> sink) {
  const FusionProgress progress = batch_progress(sink, steps.size());
  auto canvas = walk_fusion_timeline(base_path, steps, TimelineBase::FullSize, progress);
  if (!canvas) return canvas.error();
  progress(0.95, "正在写入成片…");
  // A max_long_edge of 0 is passed on as no value, any other number as it is.
  auto written = save_result_jpeg(*canvas, output_path,
                                  max_long_edge == 0 ? std::nullopt : std::optional<uint32_t>(max_long_edge), quality,
                                  base_path);
  if (!written) return written.error();
  return ok_status();
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_compose_fusion_timeline_preview_with_progress,
                  zv::optimal_group_photo::compose_fusion_timeline_preview);
ZV_OPERATION_WORK(optimal_group_photo_compose_fusion_timeline_export_with_progress,
                  zv::optimal_group_photo::compose_fusion_timeline_export);
ZV_OPERATION_WORK(optimal_group_photo_compose_fusion_timeline_export_to_jpeg_with_progress,
                  zv::optimal_group_photo::compose_fusion_timeline_export_to_jpeg);
