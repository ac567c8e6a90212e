/*
 * Turns camera RAW files into JPEG, mostly by forwarding to the image_utils decoders. Fetching the
 * embedded preview does more: it checks the path's type and size, opens the file through LibRaw
 * and takes the stored thumbnail. A thumbnail that can't be unpacked or converted leads to a
 * developed preview, while a failure to open is returned as an error.
 */
#include "common/image/operations/raw_ops.hpp"

#include "common/image/image_paths.hpp"
#include "common/image/raw/libraw_helpers.hpp"
#include "common/image/raw/raw_develop.hpp"

namespace zv::image_ops {

Result<std::vector<uint8_t>> extract_camera_raw_embedded_jpeg(const std::string& path) {
  if (!image_utils::is_camera_raw_path(path)) return make_error("非相机 RAW 路径: " + path);
  if (auto size_ok = image_utils::check_raw_file_size(path); !size_ok) return size_ok.error();
  {
    // opened lives only in this block, so it is gone before the fallback works on the same path.
    auto opened = libraw_helpers::open_file(path);
    if (!opened.ok()) return make_error("RAW 打开失败 " + path + ": " + opened.error.text());
    // LibRaw 0.20 exposes only the default thumbnail (no thumbnail list).
    if (libraw_unpack_thumb(opened.handle.get()) == LIBRAW_SUCCESS) {
      if (auto jpeg = image_utils::thumbnail_to_jpeg_bytes(opened.handle.get())) return std::move(*jpeg);
    }
  }
  return image_utils::decode_camera_raw_preview_jpeg(path, 512, 80, 0);
}

Result<std::vector<uint8_t>> decode_camera_raw_preview(const std::string& path, uint32_t max_side,
                                                       uint8_t quality, int32_t preview_color_space) {
  return image_utils::decode_camera_raw_preview_jpeg(path, max_side, quality, preview_color_space);
}

Result<std::pair<uint32_t, uint32_t>> develop_camera_raw(const std::string& raw_path, const std::string& jpeg_path,
                                                         uint8_t quality) {
  return image_utils::develop_raw_to_jpeg_file(raw_path, jpeg_path, quality);
}

}  // namespace zv::image_ops
