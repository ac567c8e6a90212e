// Bridge entries of the image utility operations; the results are turned
// into the bridge's records here.

#include "api/operation_registry.hpp"
#include "common/image/operations/crop_ops.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/operations/raw_ops.hpp"

namespace {

using zv::bridge::GprCropRegionJpegResult;
using zv::bridge::ImageDimensions;

// Turns the bare pair, width first, into the bridge's record. A failure passes through with its
// error unchanged.
zv::Result<ImageDimensions> as_dimensions(const zv::Result<std::pair<uint32_t, uint32_t>>& size) {
  if (!size) return size.error();
  return ImageDimensions{size->first, size->second};
}

// The record is filled by position, so its field order must match this list. The area comes from
// the result and not from the arguments, because a JPEG crop can be widened: a request for 33.5,
// 20, 50 x 40 may report 32, 16, 64 x 48.
zv::Result<GprCropRegionJpegResult> crop_region(std::string path, float x, float y, float w, float h,
                                                std::string output, uint8_t quality) {
  auto r = zv::image_ops::crop_image_region_to_jpeg(path, x, y, w, h, output, quality);
  if (!r) return r.error();
  return GprCropRegionJpegResult{r->x, r->y, r->width, r->height, r->jpeg_width, r->jpeg_height};
}

zv::Result<ImageDimensions> dimensions(std::string path) {
  return as_dimensions(zv::image_ops::get_image_dimensions(path));
}

// Shares the conversion with dimensions; the pair here comes from the developed photo.
zv::Result<ImageDimensions> develop_raw(std::string raw, std::string jpeg, uint8_t quality) {
  return as_dimensions(zv::image_ops::develop_camera_raw(raw, jpeg, quality));
}

}  // namespace

// Operations are given directly where no bridge record has to be built; crop_region, dimensions
// and develop_raw step in where one does. The names share no single prefix, so a search for
// image_utils_ misses create_hard_link and ogp_develop_camera_raw.
ZV_OPERATION_WORK(image_utils_copy_exif_to_jpeg_from_source, zv::image_ops::copy_exif_to_jpeg_from_source);
ZV_OPERATION_WORK(create_hard_link, zv::image_ops::create_hard_link);
ZV_OPERATION_WORK(image_utils_crop_image_region_to_jpeg, crop_region);
ZV_OPERATION_WORK(image_utils_decode_camera_raw_preview_jpeg, zv::image_ops::decode_camera_raw_preview);
ZV_OPERATION_WORK(image_utils_extract_camera_raw_embedded_jpeg, zv::image_ops::extract_camera_raw_embedded_jpeg);
ZV_OPERATION_WORK(image_utils_generate_center_crop_thumbnail, zv::image_ops::generate_center_crop_thumbnail);
ZV_OPERATION_WORK(image_utils_get_image_dimensions, dimensions);
ZV_OPERATION_WORK(ogp_develop_camera_raw, develop_raw);
ZV_OPERATION_WORK(image_utils_resize_image, zv::image_ops::resize_image);
