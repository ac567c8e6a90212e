#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

struct FaceRoi {
  Rgb8Image image;
  uint32_t x0 = 0;
  uint32_t y0 = 0;
};

struct InpaintRoi {
  Rgb8Image image;
  uint32_t x = 0;
  uint32_t y = 0;
  bool from_jpeg_roi = false;
};

// Whole-file TurboJPEG decode in sRGB, not oriented ("非 JPEG 魔数 <path>").
Result<Rgb8Image> decode_jpeg_file(const std::string& path);

// The square around a face (about 6x the face plus 1024, at least 2048,
// at most 0.98 of the longer side) cut losslessly on MCU blocks and decoded,
// in the file's stored grid. Nothing when the region decode does not apply
// (RAW, no JPEG, lossless, unknown subsampling, size mismatch, centre lost).
// The region is colour managed like the full decode.
Result<std::optional<FaceRoi>> decode_face_roi_for_fusion(const std::string& path, uint32_t expected_width,
                                                          uint32_t expected_height, float box_x, float box_y,
                                                          float box_width, float box_height);

// Exactly width x height pixels of the upright picture at (x, y): through a
// lossless MCU crop when possible, else a full decode. Colour managed and
// oriented like the full decode. Errors: "裁切区域尺寸为 0",
// "解码后图片尺寸为 0", the decoders' texts.
Result<InpaintRoi> decode_jpeg_roi_for_inpaint(const std::string& path, uint32_t x, uint32_t y, uint32_t width,
                                               uint32_t height);

}  // namespace zv::image_utils
