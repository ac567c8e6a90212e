/*
 * Turns a photo path into a restored photo, either as a file or as packed pixels for display. Both
 * operations open the photo through one helper that checks the models and decodes, convert it to
 * RGB, hand it to restore_faces and give up the model handle before producing their output. The
 * export then writes a PNG or JPEG and copies the EXIF; the preview may shrink the photo first and
 * writes no file. Errors are returned at the step where they occur, except that a failed EXIF copy
 * is merely logged.
 */
#include "face_restoration/service.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "common/image/exif_transfer.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/output_by_extension.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "face_cluster/detection.hpp"
#include "face_restoration/codeformer_run.hpp"
#include "face_restoration/perf.hpp"
#include "face_restoration/restoration.hpp"

namespace zv::face_restoration {

namespace {

// The restoration handle, after both model checks.
Result<ModelHandle> restoration_models() {
  // A missing entry, an entry of another kind and an entry without a session slot are all reported
  // as not loaded.
  auto handle = model_registry::get_model_handle(kRestorationModelId);
  if (!handle || handle->kind != ModelKind::FaceRestoration || !handle->slot) {
    return make_error(kRestorationModelMissingText);
  }
  {
    // Looked up just to fail early with a clear text. This handle is dropped at the end of the
    // block and isn't passed on.
    auto detector = model_registry::get_model_handle(face_cluster::detection::kModelId);
    if (!detector || detector->kind != ModelKind::FaceDetection || !detector->slot) {
      return make_error(kDetectionModelMissingText);
    }
  }
  return std::move(*handle);
}

struct RestorationOpen {
  ModelHandle model;
  DecodedImage photo;
};

// The provider lines, both model checks (before the file is touched), then
// the decode.
Result<RestorationOpen> open_for_restoration(const std::string& input_path, bool use_parse) {
  // Logged before the checks, so the provider lines are there even when a model is missing.
  log_face_restoration_eps(use_parse);
  auto model = restoration_models();
  if (!model) return model.error();
  auto decoded = image_utils::open_image(input_path);
  if (!decoded) return decoded.error();
  return RestorationOpen{std::move(*model), std::move(*decoded)};
}

std::string restoration_size_text(const Rgb8Image& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height);
}

}  // namespace

std::optional<std::pair<uint32_t, uint32_t>> preview_shrink_size(uint32_t width, uint32_t height,
                                                                 std::optional<uint32_t> max_dimension) {
  if (!max_dimension || *max_dimension == 0 || width == 0 || height == 0) return std::nullopt;
  // Held in 64 bits so that the products of a side and the limit below can't overflow.
  const uint64_t n = *max_dimension;
  if (width <= n && height <= n) return std::nullopt;
  uint64_t bw = n, bh = n;
  if (width < height) {
    bw = std::max<uint64_t>(1, uint64_t(width) * n / height);
  } else {
    bh = std::max<uint64_t>(1, uint64_t(height) * n / width);
  }
  // The box side was cut to a whole number, so the smaller ratio decides and the longest side can
  // end just under the limit. 1000 x 667 with a limit of 500 gives a box of 500 x 333, a ratio of
  // 333 / 667, and a result of 499 x 333.
  const double r = std::min(double(bw) / width, double(bh) / height);
  // The floor of 1 keeps very thin pictures alive: 5000 x 1 with a limit of 100 has a ratio of
  // 0.02, and the height would round to 0.
  return std::pair{uint32_t(std::max(1.0, std::round(width * r))), uint32_t(std::max(1.0, std::round(height * r)))};
}

std::string restoration_format_key(const std::string& output_path) {
  return image_utils::output_format_key(output_path);
}

Result<std::string> restore_face_image(const std::string& input_path, const std::string& output_path,
                                       bool center_face_only, bool use_parse, uint32_t quality, float fidelity) {
  const auto total_start = FrClock::now();
  const auto decode_start = FrClock::now();
  auto opened = open_for_restoration(input_path, use_parse);
  if (!opened) return opened.error();
  // Kept in an optional so that the handle can be released midway instead of at the end of the
  // function.
  std::optional<ModelHandle> model = std::move(opened->model);
  std::optional<DecodedImage> decoded = std::move(opened->photo);
  Rgb8Image rgb = to_rgb8(std::move(*decoded));
  const uint64_t decode_ms = fr_ms_since(decode_start);
  ZV_LOG_INFO(kServiceLogTarget, "[fr_perf] decode+rgb8 " + std::to_string(decode_ms) + "ms path=" + input_path);

  const auto process_start = FrClock::now();
  auto restored = restore_faces(*model, std::move(rgb), center_face_only, use_parse, fidelity);
  // Returning here leaves the output path untouched.
  if (!restored) return restored.error();
  const uint64_t process_ms = fr_ms_since(process_start);
  model.reset();  // the handle goes before the file is written

  const auto encode_start = FrClock::now();
  auto written = image_utils::write_png_or_jpeg(restored->image, output_path, quality);
  if (!written) return written.error();
  // The key of the format written, which decides about the EXIF below.
  const std::string key = *written;
  const uint64_t encode_ms = fr_ms_since(encode_start);
  ZV_LOG_INFO(kServiceLogTarget, "[fr_perf] encode+write " + std::to_string(encode_ms) + "ms ext=" + key);
  if (key != "png") {
    // The photo is already on disk at this point, so a failure here is a warning and the operation
    // still reports success.
    if (Status s = image_utils::copy_exif_from_source(input_path, output_path, std::nullopt, std::nullopt); !s.ok()) {
      log::warn(kServiceLogTarget, "写入EXIF元数据失败: " + s.message());
    }
  }
  system::trim_working_set();
  log_fr_perf_summary(input_path + " " + restoration_size_text(restored->image),
                      {{"decode", decode_ms}, {"process", process_ms}, {"encode", encode_ms},
                       {"faces", restored->face_count}},
                      fr_ms_since(total_start));
  ZV_LOG_INFO(kServiceLogTarget, "人脸修复完成: " + input_path + " -> " + output_path);
  return std::string(kRestorationCompletedText);
}

Result<std::vector<uint8_t>> restore_face_preview(const std::string& input_path, bool center_face_only,
                                                  bool use_parse, float fidelity,
                                                  std::optional<uint32_t> max_dimension) {
  const auto total_start = FrClock::now();
  const auto decode_start = FrClock::now();
  auto opened = open_for_restoration(input_path, use_parse);
  if (!opened) return opened.error();
  std::optional<ModelHandle> model = std::move(opened->model);
  std::optional<DecodedImage> decoded = std::move(opened->photo);
  // Shrinks before the restoration, so detection and network work on the smaller photo.
  // restore_faces may enlarge it again: 1280 x 960 with a limit of 600 becomes 600 x 450 and comes
  // back as 683 x 512.
  if (auto box = preview_shrink_size(decoded->width, decoded->height, max_dimension)) {
    *decoded = image_utils::resize(*decoded, box->first, box->second, image_utils::ResizeFilter::Lanczos3);
  }
  Rgb8Image rgb = to_rgb8(std::move(*decoded));
  const uint64_t decode_ms = fr_ms_since(decode_start);

  const auto process_start = FrClock::now();
  auto restored = restore_faces(*model, std::move(rgb), center_face_only, use_parse, fidelity);
  if (!restored) return restored.error();
  const uint64_t process_ms = fr_ms_since(process_start);
  model.reset();

  std::vector<uint8_t> packed = image_utils::pack_rgba(restored->image);
  // Must be taken before the image is emptied two lines down, as the summary needs the restored
  // size.
  const std::string size = restoration_size_text(restored->image);
  const uint32_t faces = restored->face_count;
  // The packed copy is complete, so the RGB pixels are let go before the working set is trimmed
  // rather than at return.
  restored->image = Rgb8Image{};
  system::trim_working_set();
  log_fr_perf_summary("preview " + input_path + " " + size,
                      {{"decode", decode_ms}, {"process", process_ms}, {"faces", faces}}, fr_ms_since(total_start));
  return packed;
}

}  // namespace zv::face_restoration
