#pragma once

// Small images and flows for the warp tests: 8-bit pictures whose values stay
// below the working image's highlight roll-off, so they survive the round
// trip through the float image unchanged.

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"

namespace zv::warp::testing {

// Values 10..200, varying in both directions and by channel.
inline Rgb8Image pattern_rgb8(std::uint32_t width, std::uint32_t height) {
  Rgb8Image img{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t c = 0; c < 3; ++c)
        img.data[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t(10 + (x * 37 + y * 23 + c * 61 + x * y) % 191);
  return img;
}

// Displacement in 1/32 steps (the sub-pixel grid of cv::remap, so both sides
// use the same weights), reaching up to 3 pixels past every edge.
inline float grid_step(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  return float(int((x * 7 + y * 13 + salt * 5) % 225) - 112) / 32.0f;
}

// cv::remap of `src` by the backward map (x + dx, y + dy), bilinear with a
// replicated border.
inline Rgb8Image remap_reference(const Rgb8Image& src, const std::vector<float>& dx, const std::vector<float>& dy) {
  cv::Mat in(int(src.height), int(src.width), CV_8UC3, const_cast<std::uint8_t*>(src.data.data()));
  cv::Mat map_x(int(src.height), int(src.width), CV_32FC1), map_y(int(src.height), int(src.width), CV_32FC1);
  for (int y = 0; y < int(src.height); ++y)
    for (int x = 0; x < int(src.width); ++x) {
      map_x.at<float>(y, x) = float(x) + dx[std::size_t(y) * src.width + x];
      map_y.at<float>(y, x) = float(y) + dy[std::size_t(y) * src.width + x];
    }
  cv::Mat out;
  cv::remap(in, out, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  Rgb8Image result{src.width, src.height, {}};
  result.data.assign(out.data, out.data + out.total() * 3);
  return result;
}

inline int max_level_difference(const Rgb8Image& a, const Rgb8Image& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.data.size() && i < b.data.size(); ++i)
    worst = std::max(worst, std::abs(int(a.data[i]) - int(b.data[i])));
  return a.data.size() == b.data.size() ? worst : 256;
}

}  // namespace zv::warp::testing

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::warp::testing {

// A field over (x0, y0, width, height) whose displacement at ROI column k,
// row j is d(k, j).
template <typename D>
face_slimming::FaceDisplacementField make_field(std::int32_t x0, std::int32_t y0, std::uint32_t width,
                                                std::uint32_t height, D d) {
  face_slimming::FaceDisplacementField f;
  f.x0 = x0, f.y0 = y0, f.width = width, f.height = height;
  for (std::uint32_t j = 0; j < height; ++j)
    for (std::uint32_t k = 0; k < width; ++k) {
      const auto [dx, dy] = d(k, j);
      f.dx.push_back(dx);
      f.dy.push_back(dy);
    }
  return f;
}

inline face_slimming::FaceDisplacementField constant_field(std::int32_t x0, std::int32_t y0, std::uint32_t width,
                                                           std::uint32_t height, float dx, float dy) {
  return make_field(x0, y0, width, height, [&](std::uint32_t, std::uint32_t) { return std::pair{dx, dy}; });
}

// The whole-image displacement planes of `fields` summed (zero elsewhere).
inline std::pair<std::vector<float>, std::vector<float>> summed_planes(
    std::uint32_t width, std::uint32_t height, std::initializer_list<const face_slimming::FaceDisplacementField*> fields) {
  std::vector<float> dx(std::size_t(width) * height, 0.0f), dy(dx.size(), 0.0f);
  for (const auto* f : fields)
    for (std::uint32_t j = 0; j < f->height; ++j)
      for (std::uint32_t k = 0; k < f->width; ++k) {
        const std::int64_t x = f->x0 + std::int64_t(k), y = f->y0 + std::int64_t(j);
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        dx[std::size_t(y) * width + std::size_t(x)] += f->dx[std::size_t(j) * f->width + k];
        dy[std::size_t(y) * width + std::size_t(x)] += f->dy[std::size_t(j) * f->width + k];
      }
  return {dx, dy};
}

}  // namespace zv::warp::testing
