#include "face_cluster/face_chip.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/resample.hpp"

namespace zv::face_cluster {

namespace face_chip {

namespace {

uint32_t sat_u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return 4294967295u;
  return uint32_t(v);
}

}  // namespace

Error size_error(uint32_t width, uint32_t height) {
  return make_error("图片尺寸非法: " + std::to_string(width) + "x" + std::to_string(height));
}

CropRect box_crop(const FaceBox& box, uint32_t photo_width, uint32_t photo_height) {
  CropRect r;
  r.x = std::min(sat_u32(std::floor(std::max(box.x, 0.0f))), photo_width - 1);
  r.y = std::min(sat_u32(std::floor(std::max(box.y, 0.0f))), photo_height - 1);
  // std::max keeps 1 for a NaN size as the first argument wins on NaN.
  const uint32_t cw = sat_u32(std::ceil(std::isnan(box.width) ? 1.0f : std::max(box.width, 1.0f)));
  const uint32_t ch = sat_u32(std::ceil(std::isnan(box.height) ? 1.0f : std::max(box.height, 1.0f)));
  r.width = std::min(cw, photo_width - r.x);
  r.height = std::min(ch, photo_height - r.y);
  return r;
}

Result<face_align::Similarity> chip_transform(const face_align::FivePoints& landmarks) {
  const auto forward = face_align::estimate_similarity(landmarks, face_align::kChipTemplate112);
  if (!forward) return make_error(kDegenerateText);
  const auto inverse = forward->inverse();
  if (!inverse) return make_error(kDegenerateText);
  return *inverse;
}

Rgba32fImage warp_chip(const Rgba32fImage& source, const face_align::Similarity& chip_to_photo, double origin_x,
                       double origin_y) {
  Rgba32fImage chip(kChipSide, kChipSide, 0.0f);
  for (uint32_t i = 0; i < kChipSide; ++i) {
    for (uint32_t j = 0; j < kChipSide; ++j) {
      const auto [px, py] = chip_to_photo.apply(double(j), double(i));
      const double x = std::trunc(px) - origin_x;
      const double y = std::trunc(py) - origin_y;
      if (!(x >= 0 && y >= 0 && x < double(source.width) && y < double(source.height))) continue;
      std::copy_n(source.pixel(uint32_t(x), uint32_t(y)), 4, chip.pixel(j, i));
    }
  }
  return chip;
}

}  // namespace face_chip

namespace recognition {

Result<Rgba32fImage> make_face_chip(const Rgba32fImage& photo, const FaceBox& box,
                                    const std::optional<face_align::FivePoints>& landmarks) {
  using namespace face_chip;
  if (photo.width == 0 || photo.height == 0) return size_error(photo.width, photo.height);
  if (landmarks) {
    auto fit = chip_transform(*landmarks);
    if (!fit.ok()) return fit.error();
    return warp_chip(photo, *fit, 0.0, 0.0);
  }
  const CropRect r = box_crop(box, photo.width, photo.height);
  std::vector<float> crop(size_t(r.width) * r.height * 4);
  for (uint32_t y = 0; y < r.height; ++y) {
    std::copy_n(photo.pixel(r.x, r.y + y), size_t(r.width) * 4, crop.data() + size_t(y) * r.width * 4);
  }
  Rgba32fImage chip;
  chip.width = chip.height = kChipSide;
  chip.data = image_utils::resize_f32(crop.data(), r.width, r.height, 4, kChipSide, kChipSide,
                                      image_utils::ResizeFilter::Lanczos3);
  return chip;
}

FloatTensor chips_to_batch(const Rgba32fImage& chip) {
  const size_t plane = size_t(chip.width) * chip.height;
  FloatTensor t{{1, 3, int64_t(chip.height), int64_t(chip.width)}, std::vector<float>(plane * 3)};
  for (size_t p = 0; p < plane; ++p) {
    for (size_t c = 0; c < 3; ++c) t.data[c * plane + p] = (chip.data[p * 4 + c] - 0.5f) * 2.0f;
  }
  return t;
}

}  // namespace recognition

}  // namespace zv::face_cluster
