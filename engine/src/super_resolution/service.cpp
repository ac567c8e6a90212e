/*
 * Enlarges one photo file into another: it checks the factor and the loaded model, decodes the
 * photo, runs the strip pipeline, saves the picture and copies EXIF into outputs that aren't PNG.
 * Both entry points run the same function; one returns its outcome, the other posts progress and
 * leaves the outcome as text in a process-wide slot. That text has to be fetched by a separate
 * call after the run. Large buffers are dropped as soon as the next step no longer needs them.
 */
#include "super_resolution/service.hpp"

#include <optional>
#include <utility>

#include "bridge/progress.hpp"
#include "common/image/exif_transfer.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/output_by_extension.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "super_resolution/sr_tile_run.hpp"

namespace zv::super_resolution {

namespace {

constexpr std::string_view kSrServiceLogTarget = "zorvik_ai_native::super_resolution::service";

// The slot is built on first use and lives until the process ends, so storing and taking meet in
// the same object across calls.
optimal_group_photo::ResultSlot<std::string>& last_super_resolution_result() {
  static optimal_group_photo::ResultSlot<std::string> slot("super_resolution stream lock", kNoResultText);
  return slot;
}

// Calling an empty std::function throws, and operation 115 passes one, so posts go through this
// check.
void sr_post(const SrProgress& progress, double fraction, std::string_view message) {
  if (progress) progress(fraction, message);
}

}  // namespace

Result<std::string> super_resolve_to_file(const std::string& input_path, const std::string& output_path,
                                          uint32_t scale, uint32_t quality, const SrProgress& progress) {
  if (scale != 2 && scale != 4) {
    return make_error("不支持的放大倍数: " + std::to_string(scale) + "，仅支持 2 或 4");
  }
  std::optional<ModelHandle> handle = model_registry::get_model_handle(kModelId);
  if (!handle || handle->kind != ModelKind::SuperResolution || !handle->slot) return make_error(kModelMissingText);
  sr_post(progress, 0.02, "正在读取图片");
  std::optional<Rgb8Image> image;
  {
    auto decoded = image_utils::open_image(input_path);
    if (!decoded) return decoded.error();
    // The factor is compared only after decoding, so an unreadable photo yields its decode error
    // even when the model doesn't match either.
    const uint32_t model_factor = sr_factor_of_scale(handle->scale);
    if (model_factor != scale) {
      return make_error("已加载 RealESRGAN " + std::to_string(model_factor) + "×，与所选 " + std::to_string(scale) +
                        "× 不一致");
    }
    image = to_rgb8(std::move(*decoded));
  }
  // Kept now because the EXIF copy needs the new size after both pictures have been released.
  const uint32_t out_w = image->width * scale;
  const uint32_t out_h = image->height * scale;
  auto enlarged = upscale_in_strips(*handle, *image, scale, progress);
  // The session handle and the source pixels are given up before encoding, which needs neither.
  handle.reset();
  image.reset();
  if (!enlarged) return enlarged.error();
  sr_post(progress, 0.96, "正在保存");
  auto key = image_utils::write_png_or_jpeg(*enlarged, output_path, quality);
  if (!key) return key.error();
  enlarged = Rgb8Image{};
  sr_post(progress, 1.0, "完成");
  // The picture is already on disk here, so a failed EXIF copy is logged and the run still
  // succeeds.
  if (*key != "png") {
    if (Status s = image_utils::copy_exif_from_source(input_path, output_path, out_w, out_h); !s.ok()) {
      log::warn(kSrServiceLogTarget, "写入EXIF元数据失败: " + s.message());
    }
  }
  system::trim_working_set();
  log::info(kSrServiceLogTarget, "超分完成: " + input_path + " -> " + output_path);
  return std::string(kCompletedText);
}

Result<std::string> super_resolve_image(const std::string& input_path, const std::string& output_path,
                                        uint32_t scale, uint32_t quality) {
  return super_resolve_to_file(input_path, output_path, scale, quality, {});
}

Status super_resolve_image_with_progress(const std::string& input_path, const std::string& output_path,
                                         uint32_t scale, uint32_t quality,
                                         bridge::ProgressSink<bridge::ClusterProgress> sink) {
  const SrProgress progress = [&sink](double fraction, std::string_view message) {
    progress::post_super_resolution_progress(sink, fraction, message);
  };
  auto outcome = super_resolve_to_file(input_path, output_path, scale, quality, progress);
  // Stored before the sink goes: the stream's end finds this run's text.
  std::string text;
  if (outcome) {
    text = kCompletedText;
  } else {
    // The marker's 29 characters and the newline take 30, so 32 covers the prefix.
    text.reserve(32 + outcome.message().size());
    text.append(kErrorMarker).append(1, '\n').append(outcome.message());
  }
  // A failed enlargement also returns ok: callers learn of it from the marker in the slot's text,
  // not from the status.
  last_super_resolution_result().store(std::move(text));
  return ok_status();
}

Result<std::string> take_super_resolve_image_result() { return last_super_resolution_result().take(); }

}  // namespace zv::super_resolution
