/*
 * Turns brush strokes on a photo into a filled picture, delivered as a file or as packed RGBA
 * pixels. Both ways go through inpaint_strokes and differ in its last flag and in what is done
 * with the image. Saving a preview runs no fill: it only encodes pixels the caller already has.
 * The first failing step returns its error, so a completion line in the log means that the result
 * was made.
 */
#include "inpaint/service.hpp"

#include "common/image/file_replace.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/output_by_extension.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/log/log.hpp"
#include "inpaint/inpaint_log.hpp"
#include "inpaint/lama.hpp"

namespace zv::inpaint {

Status write_inpaint_output(const Rgb8Image& image, const std::string& output_path, uint32_t quality) {
  auto key = image_utils::write_png_or_jpeg(image, output_path, quality, image_utils::JpegWriteFailure::SaveImage);
  if (!key) return key.error();
  return ok_status();
}

Result<std::string> inpaint_image(const std::string& image_path, const std::vector<InpaintStroke>& strokes,
                                  const std::string& output_path, uint32_t quality) {
  auto out = inpaint_strokes(image_path, strokes, false);
  if (!out) return out.error();
  if (Status s = write_inpaint_output(out->image, output_path, quality); !s.ok()) return s.error();
  log::info(kInpaintLogTarget, "涂抹消除完成: " + image_path + " -> " + output_path);
  return std::string(kInpaintCompletedText);
}

Result<std::vector<uint8_t>> inpaint_preview(const std::string& image_path, const std::vector<InpaintStroke>& strokes) {
  auto out = inpaint_strokes(image_path, strokes, true);
  if (!out) return out.error();
  std::vector<uint8_t> packed = image_utils::pack_rgba(out->image);
  log::info(kInpaintLogTarget, "涂抹消除预览完成: " + image_path);
  return packed;
}

Result<std::string> save_preview_rgba(bridge::ArgBytes pixels, uint32_t width, uint32_t height,
                                      const std::string& output_path, uint32_t quality) {
  // 64-bit: width × height × 4 never wraps, so a short buffer is refused.
  const uint64_t count = uint64_t(width) * height;
  // The size is divided rather than the count multiplied, as count × 4 could pass 64 bits. A 2 × 2
  // picture needs 4 whole pixels: 15 bytes give 3 and are refused, 19 give 4 and pass.
  if (count > pixels.size() / 4) return make_error("RGBA 数据大小不匹配");
  Rgb8Image rgb{width, height, std::vector<uint8_t>(count * 3)};
  const uint8_t* src = pixels.data();
  for (uint64_t i = 0; i < count; ++i) {
    rgb.data[i * 3] = src[i * 4];
    rgb.data[i * 3 + 1] = src[i * 4 + 1];
    rgb.data[i * 3 + 2] = src[i * 4 + 2];
  }
  // The RGBA bytes are let go before the encoder runs; src must not be read after this.
  pixels.reset();
  auto jpeg = image_utils::encode_jpeg(rgb, float(image_utils::clamp_quality(quality)), 0);
  if (!jpeg) return jpeg.error();
  if (Status s = image_utils::replace_file_contents(output_path, *jpeg); !s.ok()) {
    return image_utils::save_image_error(output_path, s.message());
  }
  log::info(kInpaintLogTarget, "保存预览为 JPEG: " + output_path);
  return std::string(kSavedText);
}

}  // namespace zv::inpaint
