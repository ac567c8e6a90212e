// Operation 47: a preview's RGBA pixels written as a JPEG file.

#include <cstdint>
#include <string>
#include <vector>

#include "api/operation_registry.hpp"
#include "common/image/decoded_image.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/jpeg_encode.hpp"

namespace zv::inpaint {

namespace {

// TurboJPEG's 4:2:0, as a photo viewer's own previews.
constexpr uint32_t kPreviewSubsampling = 2;

// Bytes beyond width × height × 4 are ignored; alpha is dropped. The file is
// replaced whole, so a reader never sees half a preview.
Result<std::string> save_preview_rgba(std::vector<uint8_t> pixels, uint32_t width, uint32_t height,
                                      std::string output_path, uint32_t quality) {
  const uint64_t count = uint64_t(width) * height;
  if (pixels.size() < count * 4) return make_error("RGBA 数据大小不匹配");
  Rgb8Image rgb;
  rgb.width = width;
  rgb.height = height;
  rgb.data.resize(count * 3);
  for (uint64_t i = 0; i < count; ++i) {
    rgb.data[i * 3] = pixels[i * 4];
    rgb.data[i * 3 + 1] = pixels[i * 4 + 1];
    rgb.data[i * 3 + 2] = pixels[i * 4 + 2];
  }
  std::vector<uint8_t>().swap(pixels);
  auto jpeg = image_utils::encode_jpeg(rgb, float(image_utils::clamp_quality(quality)), kPreviewSubsampling);
  if (!jpeg) return make_error("保存预览为 JPEG: " + output_path + ": " + jpeg.message());
  auto written = image_utils::replace_file_contents(output_path, *jpeg);
  if (!written) return make_error("保存预览为 JPEG: " + output_path + ": " + written.message());
  return std::string("Saved");
}

}  // namespace

}  // namespace zv::inpaint

ZV_OPERATION_WORK(inpaint_save_preview_rgba, zv::inpaint::save_preview_rgba);
