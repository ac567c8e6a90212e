#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::image_ops {

// The area of the source (logical pixels) that a region-crop JPEG shows,
// and the JPEG's pixel size.
struct CropRegionResult {
  double x = 0, y = 0, width = 0, height = 0;
  uint32_t jpeg_width = 0, jpeg_height = 0;
};

// Centre of the picture cut to aspect_width:aspect_height, at most `size`
// on the longer side, as JPEG (4:2:0). JPEG files are cut losslessly on MCU
// blocks and decoded at a reduced scale. Errors: "invalid image dimensions",
// "JPEG 中心裁块失败: …", "列表封面 ROI 解压失败: …", "列表封面 ROI RGB 尺寸不匹配",
// the decoders' and encoder's texts; a size of 0 is refused.
Result<std::vector<uint8_t>> generate_center_crop_thumbnail(const std::string& path, uint32_t aspect_width,
                                                            uint32_t aspect_height, uint32_t size,
                                                            uint8_t quality);

// Writes the region (logical pixels) to a JPEG file and reports the area the
// file shows (MCU-aligned on the JPEG path). Errors: "裁切宽高无效",
// "图片尺寸无效", "JPEG 框选裁块失败: …", "框选 ROI 解压失败: …",
// "框选 ROI RGB 尺寸不匹配", "解码后图片尺寸为 0", decoder, encoder and file texts.
Result<CropRegionResult> crop_image_region_to_jpeg(const std::string& path, float x, float y, float width,
                                                   float height, const std::string& output_path,
                                                   uint8_t quality);

}  // namespace zv::image_ops
