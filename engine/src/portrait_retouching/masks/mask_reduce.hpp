#pragma once

// Model outputs to masks: reduction of (H, W), (H, W, 1), (1, H, W) and
// (N, C, H, W) arrays to a FloatMask, smoothing and resampling to the image
// size, reduced copies of at most 1024 pixels a side, and the bounding box
// of the selected pixels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv {
struct FloatTensor;
}  // namespace zv

namespace zv::mask_utils {

// An n-dimensional f32 array as inference returns it. `length` is the number
// of floats behind `data`; element offsets are Σ index·stride (strides in
// elements). Empty strides mean row-major.
struct ModelArray {
  const float* data = nullptr;
  std::size_t length = 0;
  std::vector<std::size_t> shape;
  std::vector<std::ptrdiff_t> strides;
};

// A model's output tensor seen as such an array (row-major; unknown
// dimensions as 0). It must outlive the array.
ModelArray model_array(const FloatTensor& tensor);

// Element (y, x) of a 2-, 3- or 4-dimensional model mask (leading unit
// dimensions), a value above 1 divided by 255. Only for arrays that
// mask_to_2d accepts and positions inside them.
float mask_value_at(const ModelArray& array, std::size_t y, std::size_t x);

// A standard-layout copy of the mask plane. Errors: "不支持的mask形状: [a, b]"
// for any other shape; "mask_to_2d: 数据长度不足" when the strides reach past
// `length`.
Result<FloatMask> mask_to_2d(const ModelArray& array);

// mask_to_2d, box_blur_3pass(7) at the model's size, then — unless the size
// already matches, when the smoothed mask returns as it is — bilinear
// resampling to target_height × target_width with values clamped to 0..1.
// A target of 0 along an axis gives an empty mask of that shape.
Result<FloatMask> mask_to_image_size(const ModelArray& array, std::uint32_t target_width,
                                     std::uint32_t target_height);

// mask_to_image_size a band of rows at a time: the smoothed model mask is
// kept, and rows(first, last) gives rows first … last − 1 of the image-size
// mask, the same values as the whole one holds there.
class ImageSizeMaskRows {
 public:
  static Result<ImageSizeMaskRows> make(const ModelArray& array, std::uint32_t target_width,
                                        std::uint32_t target_height);
  FloatMask rows(std::uint32_t first, std::uint32_t last) const;

 private:
  FloatMask smooth_;
  std::uint32_t width_ = 0, height_ = 0;
};

// A copy when the longer side is at most 1024; otherwise nearest-neighbour
// to round(1024/M · side) (at least 1) on each axis.
FloatMask downscale_mask_1024(const FloatMaskView& mask);

struct MaskExtents {
  std::size_t top = 0, bottom = 0, left = 0, right = 0;  // inclusive
  friend bool operator==(const MaskExtents&, const MaskExtents&) = default;
};
inline constexpr float kSelectionThreshold = 20.0f / 255.0f;

// Box of the pixels strictly above 20/255; none when there is no such pixel.
std::optional<MaskExtents> mask_row_extents(const FloatMaskView& mask);

}  // namespace zv::mask_utils
