/*
 * Pads photos, averages scores under a mask and cuts quadrilateral boxes out of an image as
 * upright crops. For a cut, the corners are moved into their bounding rectangle,
 * inverse_homography finds the mapping from crop pixels back to that rectangle, and each output
 * pixel is fetched through it from the nearest source pixel. Tall crops are then turned on their
 * side. Pixels without a source stay white, and a batch stops at the first box that fails.
 */
#include "ocr_lite/ocr_utils.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "common/parallel/parallel_rows.hpp"

namespace zv::ocr_utils {
namespace {

constexpr const char* kNoTransform = "Failed to create projection transformation";

uint32_t saturating_u32(float v) {
  // Also catches NaN. Values are bounded first because casting an out-of-range float to an integer
  // is undefined.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

float edge_length(const BoxPoint& a, const BoxPoint& b) {
  // Widened to signed 64 bits, since subtracting unsigned coordinates would wrap when b lies left
  // of or above a.
  const int64_t dx = int64_t(b.x) - int64_t(a.x);
  const int64_t dy = int64_t(b.y) - int64_t(a.y);
  return std::sqrt(float(dx * dx) + float(dy * dy));
}

// The inverse of the homography taking src[k] to dst[k], solved in double
// precision by SVD and used in single precision; none when degenerate.
std::optional<Eigen::Matrix3f> inverse_homography(const std::array<Eigen::Vector2f, 4>& src,
                                                  const std::array<Eigen::Vector2f, 4>& dst) {
  Eigen::Matrix<double, 8, 8> a = Eigen::Matrix<double, 8, 8>::Zero();
  Eigen::Matrix<double, 8, 1> b;
  for (int k = 0; k < 4; ++k) {
    const double x = src[k].x(), y = src[k].y(), u = dst[k].x(), v = dst[k].y();
    // With the ninth coefficient fixed at 1, u * (h6 * x + h7 * y + 1) = h0 * x + h1 * y + h2
    // gives one linear row per coordinate, so four point pairs fill the 8 x 8 system.
    a.row(2 * k) << x, y, 1, 0, 0, 0, -x * u, -y * u;
    a.row(2 * k + 1) << 0, 0, 0, x, y, 1, -x * v, -y * v;
    b(2 * k) = u;
    b(2 * k + 1) = v;
  }
  Eigen::JacobiSVD<Eigen::Matrix<double, 8, 8>> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const auto& s = svd.singularValues();
  Eigen::Matrix<double, 8, 1> h = Eigen::Matrix<double, 8, 1>::Zero();
  const Eigen::Matrix<double, 8, 1> ub = svd.matrixU().transpose() * b;
  for (int i = 0; i < 8; ++i) {
    // Directions with a near-zero singular value are skipped, as dividing by it would blow up the
    // solution.
    if (s(i) > std::ldexp(1.0, -52)) h += svd.matrixV().col(i) * (ub(i) / s(i));
  }
  if (!h.allFinite()) return std::nullopt;
  Eigen::Matrix3f m;
  m << float(h(0)), float(h(1)), float(h(2)), float(h(3)), float(h(4)), float(h(5)), float(h(6)), float(h(7)), 1.0f;
  if (std::fabs(m.determinant()) < 1e-10f) return std::nullopt;
  // A rank-deficient system still "solves": check the fit before use.
  for (int k = 0; k < 4; ++k) {
    const Eigen::Vector3f p = m * Eigen::Vector3f(src[k].x(), src[k].y(), 1.0f);
    // The allowed error is half a pixel per corner; z is tested first because it is the divisor.
    if (std::fabs(p.z()) < 1e-12f || (p.head<2>() / p.z() - dst[k]).norm() > 0.5f) return std::nullopt;
  }
  return m.inverse();
}

}  // namespace

Rgb8Image pad_image(const Rgb8Image& photo) {
  Rgb8Image out;
  out.width = photo.width + 2 * kPadding;
  out.height = photo.height + 2 * kPadding;
  out.data.assign(size_t(out.width) * out.height * 3, 255);
  const size_t row = size_t(photo.width) * 3;
  for (uint32_t y = 0; y < photo.height; ++y) {
    std::memcpy(&out.data[(size_t(y + kPadding) * out.width + kPadding) * 3], &photo.data[y * row], row);
  }
  return out;
}

float masked_mean_score(const float* scores, const uint8_t* mask, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0.0f;
  float sum = 0.0f;
  uint32_t count = 0;
  const size_t n = size_t(width) * height;
  for (size_t i = 0; i < n; ++i) {
    if (mask[i] != 0) {
      sum += scores[i];
      ++count;
    }
  }
  // A mean of nothing is 0, not NaN: the low-score test in boxes_from_map would let NaN pass.
  return count == 0 ? 0.0f : sum / float(count);
}

Result<Rgb8Image> crop_box_image(const Rgb8Image& image, const std::vector<BoxPoint>& corners) {
  if (corners.size() < 4) return make_error(kNoTransform);
  uint32_t min_x = std::numeric_limits<uint32_t>::max(), min_y = min_x, max_x = 0, max_y = 0;
  for (const auto& p : corners) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  // A box wholly to the right of or below the image gets a cut of size 0, and its crop stays
  // white.
  const uint32_t x0 = std::min(min_x, image.width), y0 = std::min(min_y, image.height);
  const uint32_t cut_w = std::min(image.width - x0, max_x - min_x);
  const uint32_t cut_h = std::min(image.height - y0, max_y - min_y);

  std::array<BoxPoint, 4> pts;
  for (int k = 0; k < 4; ++k) pts[k] = {corners[k].x - min_x, corners[k].y - min_y};
  // The top and left edges alone set the crop's size; when one has no length the result is an
  // empty image, not an error.
  const uint32_t out_w = saturating_u32(edge_length(pts[0], pts[1]));
  const uint32_t out_h = saturating_u32(edge_length(pts[0], pts[3]));
  if (out_w == 0 || out_h == 0) return Rgb8Image{};

  const std::array<Eigen::Vector2f, 4> src = {Eigen::Vector2f(float(pts[0].x), float(pts[0].y)),
                                              Eigen::Vector2f(float(pts[1].x), float(pts[1].y)),
                                              Eigen::Vector2f(float(pts[2].x), float(pts[2].y)),
                                              Eigen::Vector2f(float(pts[3].x), float(pts[3].y))};
  const std::array<Eigen::Vector2f, 4> dst = {Eigen::Vector2f(0, 0), Eigen::Vector2f(float(out_w), 0),
                                              Eigen::Vector2f(float(out_w), float(out_h)),
                                              Eigen::Vector2f(0, float(out_h))};
  const auto inv = inverse_homography(src, dst);
  if (!inv) return make_error(kNoTransform);

  Rgb8Image warped;
  warped.width = out_w;
  warped.height = out_h;
  warped.data.assign(size_t(out_w) * out_h * 3, 255);
  // Each pass of the outer loop writes just its own row y, so separate row ranges do not touch
  // each other's output.
  parallel_rows(out_h, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y) {
      for (uint32_t x = 0; x < out_w; ++x) {
        const Eigen::Vector3f p = *inv * Eigen::Vector3f(float(x), float(y), 1.0f);
        const float u = p.x() / p.z(), v = p.y() / p.z();
        // Written so that NaN is skipped too. From -0.5 on, floor(u + 0.5) is at least 0, which
        // the unsigned cast below needs.
        if (!(u >= -0.5f && v >= -0.5f)) continue;
        const float fu = std::floor(u + 0.5f), fv = std::floor(v + 0.5f);
        if (fu >= float(cut_w) || fv >= float(cut_h)) continue;
        const size_t src_i = (size_t(y0 + uint32_t(fv)) * image.width + x0 + uint32_t(fu)) * 3;
        std::memcpy(&warped.data[(y * out_w + x) * 3], &image.data[src_i], 3);
      }
    }
  }, 16);

  // Turned when the height is at least 1.5 times the width, rounded down: 20 x 30 turns, as 30 <
  // 30 fails, while 21 x 30 stays, as 30 < 31 holds.
  if (out_h < ((3 * out_w) >> 1)) return warped;
  // A quarter turn counter-clockwise: (x, y) goes to (y, out_w - 1 - x).
  Rgb8Image turned;
  turned.width = out_h;
  turned.height = out_w;
  turned.data.resize(warped.data.size());
  for (uint32_t y = 0; y < out_h; ++y) {
    for (uint32_t x = 0; x < out_w; ++x) {
      // In a 20 x 30 crop the top-right pixel (19, 0) goes to row 0, column 0.
      std::memcpy(&turned.data[(size_t(out_w - 1 - x) * out_h + y) * 3], &warped.data[(size_t(y) * out_w + x) * 3], 3);
    }
  }
  return turned;
}

Result<std::vector<Rgb8Image>> crop_box_images(const Rgb8Image& image,
                                               const std::vector<std::vector<BoxPoint>>& boxes) {
  std::vector<Rgb8Image> crops;
  crops.reserve(boxes.size());
  for (const auto& box : boxes) {
    auto crop = crop_box_image(image, box);
    if (!crop.ok()) return crop.error();
    crops.push_back(std::move(crop).value());
  }
  return crops;
}

}  // namespace zv::ocr_utils
