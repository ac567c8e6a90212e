// Bridge entries of the image utility operations: arguments decoded in wire
// order on the calling thread, the work on a job thread.

#include "api/operation_registry.hpp"
#include "bridge/bridge_records.hpp"
#include "common/image/operations/crop_ops.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/operations/raw_ops.hpp"

namespace {

using zv::bridge::ArgReader;
using zv::bridge::Work;
namespace codec = zv::bridge_codec;

zv::Result<zv::bridge::ImageDimensions> as_dimensions(const zv::Result<std::pair<uint32_t, uint32_t>>& size) {
  if (!size) return size.error();
  return zv::bridge::ImageDimensions{size->first, size->second};
}

Work decode_copy_exif(ArgReader& in) {
  std::string source = in.string();
  std::string jpeg = in.string();
  auto width = in.optional([&] { return in.u32(); });
  auto height = in.optional([&] { return in.u32(); });
  return [source = std::move(source), jpeg = std::move(jpeg), width, height] {
    return codec::encode_result_unit(zv::image_ops::copy_exif_to_jpeg_from_source(source, jpeg, width, height));
  };
}

Work decode_create_hard_link(ArgReader& in) {
  std::string existing = in.string();
  std::string link = in.string();
  return [existing = std::move(existing), link = std::move(link)] {
    return codec::encode_result_unit(zv::image_ops::create_hard_link(existing, link));
  };
}

Work decode_crop_region(ArgReader& in) {
  std::string path = in.string();
  const float x = in.f32(), y = in.f32(), w = in.f32(), h = in.f32();
  std::string output = in.string();
  const uint8_t quality = in.u8();
  return [path = std::move(path), x, y, w, h, output = std::move(output), quality] {
    auto r = zv::image_ops::crop_image_region_to_jpeg(path, x, y, w, h, output, quality);
    zv::Result<zv::bridge::GprCropRegionJpegResult> out =
        r ? zv::Result<zv::bridge::GprCropRegionJpegResult>(
                zv::bridge::GprCropRegionJpegResult{r->x, r->y, r->width, r->height, r->jpeg_width, r->jpeg_height})
          : zv::Result<zv::bridge::GprCropRegionJpegResult>(r.error());
    return codec::encode_result_gpr_crop_region_jpeg_result(out);
  };
}

Work decode_raw_preview(ArgReader& in) {
  std::string path = in.string();
  const uint32_t max_side = in.u32();
  const uint8_t quality = in.u8();
  const int32_t color_space = in.i32();
  return [path = std::move(path), max_side, quality, color_space] {
    return codec::encode_result_string(
        zv::image_ops::decode_camera_raw_preview(path, max_side, quality, color_space));
  };
}

Work decode_raw_embedded(ArgReader& in) {
  std::string path = in.string();
  return [path = std::move(path)] {
    return codec::encode_result_string(zv::image_ops::extract_camera_raw_embedded_jpeg(path));
  };
}

Work decode_centre_thumbnail(ArgReader& in) {
  std::string path = in.string();
  const uint32_t aw = in.u32(), ah = in.u32(), size = in.u32();
  const uint8_t quality = in.u8();
  return [path = std::move(path), aw, ah, size, quality] {
    return codec::encode_result_string(
        zv::image_ops::generate_center_crop_thumbnail(path, aw, ah, size, quality));
  };
}

Work decode_dimensions(ArgReader& in) {
  std::string path = in.string();
  return [path = std::move(path)] {
    return codec::encode_result_image_dimensions(as_dimensions(zv::image_ops::get_image_dimensions(path)));
  };
}

Work decode_develop_raw(ArgReader& in) {
  std::string raw = in.string();
  std::string jpeg = in.string();
  const uint8_t quality = in.u8();
  return [raw = std::move(raw), jpeg = std::move(jpeg), quality] {
    return codec::encode_result_image_dimensions(
        as_dimensions(zv::image_ops::develop_camera_raw(raw, jpeg, quality)));
  };
}

Work decode_resize(ArgReader& in) {
  std::string path = in.string();
  const uint32_t max_side = in.u32();
  const uint8_t quality = in.u8();
  return [path = std::move(path), max_side, quality] {
    return codec::encode_result_string(zv::image_ops::resize_image(path, max_side, quality));
  };
}

}  // namespace

ZV_REGISTER_OPERATION(image_utils_copy_exif_to_jpeg_from_source, decode_copy_exif);
ZV_REGISTER_OPERATION(create_hard_link, decode_create_hard_link);
ZV_REGISTER_OPERATION(image_utils_crop_image_region_to_jpeg, decode_crop_region);
ZV_REGISTER_OPERATION(image_utils_decode_camera_raw_preview_jpeg, decode_raw_preview);
ZV_REGISTER_OPERATION(image_utils_extract_camera_raw_embedded_jpeg, decode_raw_embedded);
ZV_REGISTER_OPERATION(image_utils_generate_center_crop_thumbnail, decode_centre_thumbnail);
ZV_REGISTER_OPERATION(image_utils_get_image_dimensions, decode_dimensions);
ZV_REGISTER_OPERATION(ogp_develop_camera_raw, decode_develop_raw);
ZV_REGISTER_OPERATION(image_utils_resize_image, decode_resize);
