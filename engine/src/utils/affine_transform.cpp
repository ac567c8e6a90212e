#include "utils/affine_transform.hpp"

#include <algorithm>
#include <cmath>

#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::affine_transform {

namespace {

constexpr const char* kLogTarget = "zorvik_ai_native::utils::affine_transform";

}  // namespace

namespace {

// The output-to-source map of a warp, in double as the warp evaluates it.
struct WarpInverse {
  double i00, i01, i02, i10, i11, i12;
};

std::optional<WarpInverse> warp_inverse(const Affine& m) {
  const double det = double(m[0]) * m[4] - double(m[1]) * m[3];
  if (std::fabs(det) < 1e-10) return std::nullopt;
  return WarpInverse{m[4] / det, -m[1] / det, (double(m[1]) * m[5] - double(m[4]) * m[2]) / det,
                     -m[3] / det, m[0] / det, (double(m[3]) * m[2] - double(m[0]) * m[5]) / det};
}

// Where output pixel (x, y) samples the source: the top-left pixel of its
// 2 × 2 neighbourhood and the fractions, or none when that leaves the source.
struct WarpSample {
  int64_t x0 = 0, y0 = 0;
  float fx = 0, fy = 0;
};

inline std::optional<WarpSample> warp_sample(const WarpInverse& inv, uint32_t x, int y, int64_t sw, int64_t sh) {
  const float xs = float(inv.i00 * x + inv.i01 * y + inv.i02);
  const float ys = float(inv.i10 * x + inv.i11 * y + inv.i12);
  const float fx0 = std::floor(xs), fy0 = std::floor(ys);
  if (!(fx0 >= 0.0f) || !(fy0 >= 0.0f) || !(fx0 + 1.0f < float(sw)) || !(fy0 + 1.0f < float(sh))) return std::nullopt;
  return WarpSample{int64_t(fx0), int64_t(fy0), xs - fx0, ys - fy0};
}

// The warp over a source of sw × sh pixels whose pixel (x, y) is at
// pixel(x, y) with the row below `row_bytes` further on.
template <typename PixelAt>
Rgb8Image warp_rgb8(const WarpInverse& inv, int64_t sw, int64_t sh, size_t row_bytes, PixelAt pixel,
                    uint32_t out_width, uint32_t out_height, std::array<uint8_t, 3> fill) {
  Rgb8Image out{out_width, out_height, std::vector<uint8_t>(size_t(out_width) * out_height * 3)};
  parallel_rows(out_height, [&](std::size_t first, std::size_t end) {
    for (int y = int(first); y < int(end); ++y)
      for (uint32_t x = 0; x < out_width; ++x) {
        uint8_t* o = out.data.data() + (size_t(y) * out_width + x) * 3;
        const std::optional<WarpSample> s = warp_sample(inv, x, y, sw, sh);
        if (!s) {
          o[0] = fill[0];
          o[1] = fill[1];
          o[2] = fill[2];
          continue;
        }
        const float fx = s->fx, fy = s->fy;
        const uint8_t* p00 = pixel(s->x0, s->y0);
        const uint8_t* p10 = p00 + 3;
        const uint8_t* p01 = p00 + row_bytes;
        const uint8_t* p11 = p01 + 3;
        for (int c = 0; c < 3; ++c) {
          const float top = std::trunc(std::clamp((1 - fx) * p00[c] + fx * p10[c], 0.0f, 255.0f));
          const float bottom = std::trunc(std::clamp((1 - fx) * p01[c] + fx * p11[c], 0.0f, 255.0f));
          o[c] = uint8_t(std::trunc(std::clamp((1 - fy) * top + fy * bottom, 0.0f, 255.0f)));
        }
      }
  });
  return out;
}

}  // namespace

Result<Rgb8Image> warp_affine_rgb8(const Rgb8Image& source, const Affine& m, uint32_t out_width,
                                   uint32_t out_height, std::array<uint8_t, 3> fill) {
  const std::optional<WarpInverse> inv = warp_inverse(m);
  if (!inv) return make_error("无法创建投影矩阵");
  const size_t row_bytes = size_t(source.width) * 3;
  const auto pixel = [&](int64_t x, int64_t y) { return source.data.data() + size_t(y) * row_bytes + size_t(x) * 3; };
  return warp_rgb8(*inv, source.width, source.height, row_bytes, pixel, out_width, out_height, fill);
}

Rgb8Image warp_rgb8_sampling(const Rgb8Image& source, const Affine& m, uint32_t out_width, uint32_t out_height,
                             std::array<uint8_t, 3> fill) {
  const WarpInverse map{m[0], m[1], m[2], m[3], m[4], m[5]};
  const size_t row_bytes = size_t(source.width) * 3;
  const auto pixel = [&](int64_t x, int64_t y) { return source.data.data() + size_t(y) * row_bytes + size_t(x) * 3; };
  return warp_rgb8(map, source.width, source.height, row_bytes, pixel, out_width, out_height, fill);
}

std::optional<image_utils::PixelRect> warp_affine_source_rect(uint32_t width, uint32_t height, const Affine& m,
                                                              uint32_t out_width, uint32_t out_height) {
  const std::optional<WarpInverse> inv = warp_inverse(m);
  if (!inv) return std::nullopt;
  int64_t x0 = int64_t(width), y0 = int64_t(height), x1 = 0, y1 = 0;
  for (int y = 0; y < int(out_height); ++y)
    for (uint32_t x = 0; x < out_width; ++x)
      if (const std::optional<WarpSample> s = warp_sample(*inv, x, y, width, height)) {
        x0 = std::min(x0, s->x0);
        y0 = std::min(y0, s->y0);
        x1 = std::max(x1, s->x0 + 2);
        y1 = std::max(y1, s->y0 + 2);
      }
  if (x1 <= x0 || y1 <= y0) return image_utils::PixelRect{};
  return image_utils::PixelRect{uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

Result<Rgb8Image> warp_affine_rgb8_window(const Rgb8Image& window, const image_utils::PixelRect& place,
                                          uint32_t width, uint32_t height, const Affine& m, uint32_t out_width,
                                          uint32_t out_height, std::array<uint8_t, 3> fill) {
  const std::optional<WarpInverse> inv = warp_inverse(m);
  if (!inv) return make_error("无法创建投影矩阵");
  const size_t row_bytes = size_t(window.width) * 3;
  const auto pixel = [&](int64_t x, int64_t y) {
    return window.data.data() + size_t(y - place.y) * row_bytes + size_t(x - place.x) * 3;
  };
  return warp_rgb8(*inv, width, height, row_bytes, pixel, out_width, out_height, fill);
}

std::optional<Affine> fit_similarity(const FivePoints& s, Point2f mean, const FivePoints& offsets) {
  float gx = 0, gy = 0;
  for (int i = 0; i < 5; ++i) {
    gx += s[i].x;
    gy += s[i].y;
  }
  gx /= 5;
  gy /= 5;
  float v = 0, num_a = 0, num_b = 0;
  for (int i = 0; i < 5; ++i) {
    const float sx = s[i].x - gx, sy = s[i].y - gy;
    const float dx = offsets[i].x, dy = offsets[i].y;
    v += sx * sx + sy * sy;
    num_a += sx * dx + sy * dy;
    num_b += sx * dy - sy * dx;
  }
  if (std::fabs(v) < 0.000001f) return std::nullopt;
  const float a = num_a / v, b = num_b / v;
  return Affine{a, -b, mean.x - (a * gx - b * gy), b, a, mean.y - (b * gx + a * gy)};
}

Result<AlignedFace> align_face_by_landmarks(const Rgb8Image& source, const std::optional<FivePoints>& landmarks,
                                            const FivePoints& face_template, uint32_t size) {
  if (!landmarks) return make_error("人脸没有关键点信息");
  Point2f mean;
  for (int i = 0; i < 5; ++i) {
    mean.x += face_template[i].x;
    mean.y += face_template[i].y;
  }
  mean.x /= 5;
  mean.y /= 5;
  FivePoints offsets;
  for (int i = 0; i < 5; ++i) offsets[i] = {face_template[i].x - mean.x, face_template[i].y - mean.y};
  const std::optional<Affine> m = fit_similarity(*landmarks, mean, offsets);
  if (!m) return make_error("无法计算仿射变换：源点退化");
  auto crop = warp_affine_rgb8(source, *m, size, size, {0, 0, 0});
  if (!crop) return crop.error();
  return AlignedFace{std::move(*crop), *m};
}

Result<AlignedFace> align_face_256_with_inverse(const Rgb8Image& source, const std::optional<FivePoints>& landmarks) {
  auto aligned = align_face_by_landmarks(source, landmarks, kFaceTemplate256, 256);
  if (!aligned) return aligned.error();
  const Affine& m = aligned->matrix;
  const float det = m[0] * m[4] - m[1] * m[3];
  Affine inverse;
  if (std::fabs(det) < 1e-10f) {
    log::warn(kLogTarget, "仿射变换矩阵接近奇异，使用单位矩阵");
    inverse = {1, 0, 0, 0, 1, 0};
  } else {
    inverse = {m[4] / det, -m[1] / det, (m[1] * m[5] - m[4] * m[2]) / det,
               -m[3] / det, m[0] / det, (m[3] * m[2] - m[0] * m[5]) / det};
  }
  aligned->matrix = inverse;
  return std::move(*aligned);
}

}  // namespace zv::affine_transform
