/*
 * Opens a photo, paints strokes on it and hands it back either as a JPEG file or as packed pixels.
 * Both operations start with open_stroke_canvas, which checks the stroke list, decodes the photo
 * and loads the original only when needed. They differ in scale: apply maps strokes from preview
 * size, while preview takes them as they are. The first error ends the operation and is returned,
 * so nothing is written after a failed load.
 */
#include "optimal_group_photo/clone_stamp_ops.hpp"

#include <optional>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/packed_rgba.hpp"
#include "optimal_group_photo/clone_stamp.hpp"
#include "optimal_group_photo/result_files.hpp"

namespace zv::optimal_group_photo {

namespace {

// The tests encode their expected file with the same value and compare bytes, so a change here
// must be made there too.
constexpr uint32_t kSubsampling420 = 2;

// `original`, when set, has exactly the size of `image`, as restoring reads both at the same
// coordinates.
struct StrokeCanvas {
  Rgb8Image image;
  std::optional<Rgb8Image> original;
};

// The photo to paint and, only when a restore stroke needs it, the original.
Result<StrokeCanvas> open_stroke_canvas(const std::string& source_path, const std::string& original_path,
                                        const std::vector<bridge::OgpCloneStampStroke>& strokes) {
  // Checked before a file is opened, so an empty list gives this error even when the paths are
  // bad.
  if (strokes.empty()) return make_error("未提供修图笔触");
  Result<DecodedImage> decoded = image_utils::open_image(source_path);
  if (!decoded) return decoded.error();
  StrokeCanvas c;
  c.image = to_rgb8(*decoded);
  // Drops the decoded source, already converted above, before a second photo may be loaded.
  decoded = make_error("");
  if (clone_stamp::needs_original(strokes)) {
    Result<Rgb8Image> original = clone_stamp::open_original_for_restore(original_path, c.image.width, c.image.height);
    if (!original) return original.error();
    c.original = std::move(*original);
  }
  return c;
}

}  // namespace

Result<std::string> clone_stamp_apply(std::string source_path, std::string original_path,
                                      std::vector<bridge::OgpCloneStampStroke> strokes, std::string output_path,
                                      uint32_t jpeg_quality, float preview_width, float preview_height) {
  Result<StrokeCanvas> canvas = open_stroke_canvas(source_path, original_path, strokes);
  if (!canvas) return canvas.error();
  clone_stamp::apply_strokes_scaled(canvas->image, canvas->original ? &*canvas->original : nullptr, strokes,
                                    preview_width, preview_height);
  // The original is no longer needed once the strokes are painted, so its pixels are released
  // before the encoding.
  canvas->original.reset();
  Result<std::string> written =
      save_result_jpeg(canvas->image, output_path, std::nullopt, jpeg_quality, original_path, kSubsampling420);
  if (!written) return written.error();
  return output_path;
}

Result<bridge::Bytes> clone_stamp_preview(std::string source_path, std::string original_path,
                                          std::vector<bridge::OgpCloneStampStroke> strokes) {
  Result<StrokeCanvas> canvas = open_stroke_canvas(source_path, original_path, strokes);
  if (!canvas) return canvas.error();
  // Scale 1 because the strokes are already in image pixels; no preview size is involved.
  clone_stamp::apply_clone_stamp_ops(canvas->image, canvas->original ? &*canvas->original : nullptr, strokes, 1.0f);
  return image_utils::pack_rgba(canvas->image);
}

}  // namespace zv::optimal_group_photo

// The registrations stand outside the namespace, hence the fully qualified function names.
ZV_OPERATION_WORK(optimal_group_photo_clone_stamp_apply, zv::optimal_group_photo::clone_stamp_apply);
ZV_OPERATION_WORK(optimal_group_photo_clone_stamp_preview, zv::optimal_group_photo::clone_stamp_preview);
