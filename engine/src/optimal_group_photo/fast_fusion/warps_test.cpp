#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

#include "optimal_group_photo/fast_fusion/bilinear_sampler.hpp"
#include "optimal_group_photo/fast_fusion/delaunay.hpp"
#include "optimal_group_photo/fast_fusion/triangle_affine_warp.hpp"
#include "optimal_group_photo/fast_fusion/row_warps.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"

namespace zv::optimal_group_photo::fast_fusion {
namespace {

using face_testing::synthetic_face;
using face_testing::textured_crop;

cv::Mat as_mat(const Rgb8Image& img) {
  return cv::Mat(int(img.height), int(img.width), CV_8UC3, const_cast<uint8_t*>(img.data.data()));
}

// Largest channel difference over the pixels where `use` holds.
template <typename Use>
int worst_difference(const Rgb8Image& ours, const cv::Mat& theirs, Use use) {
  int worst = 0;
  for (uint32_t y = 0; y < ours.height; ++y)
    for (uint32_t x = 0; x < ours.width; ++x) {
      if (!use(x, y)) continue;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(ours.data[(std::size_t(y) * ours.width + x) * 3 + c]) -
                                         int(theirs.at<cv::Vec3b>(int(y), int(x))[c])));
    }
  return worst;
}

TEST(SampleBilinearRgb, EdgesAndCentres) {
  const Rgb8Image img = textured_crop(10, 8);
  EXPECT_TRUE(sample_bilinear_rgb(img, 10 - 1.001f, 8 - 1.001f).has_value());
  EXPECT_FALSE(sample_bilinear_rgb(img, 9.0f, 3.0f).has_value());  // width − 1 is past the limit
  EXPECT_FALSE(sample_bilinear_rgb(img, 3.0f, 7.0f).has_value());
  EXPECT_FALSE(sample_bilinear_rgb(img, -0.01f, 3.0f).has_value());
  EXPECT_FALSE(sample_bilinear_rgb(img, NAN, 3.0f).has_value());
  EXPECT_FALSE(sample_bilinear_rgb(Rgb8Image{}, 0, 0).has_value());
  // A centre between four pixels is their mean, rounded half away from zero.
  const Rgb8Image four{2, 2, {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}};
  EXPECT_EQ((*sample_bilinear_rgb(four, 0.5f, 0.5f))[0], 1);  // (0 + 1 + 0 + 1) / 4 = 0.5 → 1
}

TEST(Delaunay, TrianglesAreOrientedAndHaveEmptyCircumcircles) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(0, 511);
  std::vector<Point2d> pts;
  for (int i = 0; i < 74; ++i) pts.push_back({d(rng), d(rng)});
  const auto tris = delaunay_triangles(pts);
  // Euler: a triangulation of n points with h on the hull has 2n − 2 − h triangles.
  ASSERT_GT(tris.size(), 74u);
  for (const Triangle& t : tris) {
    const Point2d &a = pts[t[0]], &b = pts[t[1]], &c = pts[t[2]];
    ASSERT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0);
    for (std::size_t p = 0; p < pts.size(); ++p) {
      const double ax = a[0] - pts[p][0], ay = a[1] - pts[p][1], bx = b[0] - pts[p][0], by = b[1] - pts[p][1];
      const double cx = c[0] - pts[p][0], cy = c[1] - pts[p][1];
      const double det = (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
                         (cx * cx + cy * cy) * (ax * by - ay * bx);
      ASSERT_LE(det, 1e-6) << "point " << p << " inside a circumcircle";
    }
  }
  EXPECT_TRUE(delaunay_triangles(std::vector<Point2d>{{0, 0}, {1, 1}}).empty());
}

TEST(PiecewiseAffineWarp, SameLandmarksSamplePixelCentres) {
  const Landmarks106 lm = synthetic_face();
  const Rgb8Image donor = textured_crop(512, 512, 0.0f), target = textured_crop(512, 512, 1.0f);
  auto out = piecewise_affine_warp(donor, target, lm, lm);
  ASSERT_TRUE(out.ok()) << out.message();
  // Every covered pixel is the rounded mean of its 2 × 2 donor block.
  for (uint32_t y : {0u, 100u, 300u, 510u})
    for (uint32_t x : {0u, 57u, 256u, 510u}) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (uint32_t k = 0; k < 4; ++k) sum += donor.data[((y + k / 2) * 512 + x + k % 2) * 3 + c];
        EXPECT_EQ(out->data[(y * 512 + x) * 3 + c], uint8_t(std::floor(sum / 4.0 + 0.5))) << x << "," << y;
      }
    }
  // Column and row 511 (centres at 511.5) lie past the anchors and past
  // donor size − 1.001: the target stays.
  for (uint32_t k = 0; k < 512; k += 37) {
    EXPECT_EQ(out->data[(k * 512 + 511) * 3], target.data[(k * 512 + 511) * 3]);
    EXPECT_EQ(out->data[(511 * 512 + k) * 3 + 1], target.data[(511 * 512 + k) * 3 + 1]);
  }
  // Against OpenCV's remap with the same centre map, inside the covered area.
  cv::Mat mapx(512, 512, CV_32F), mapy(512, 512, CV_32F), theirs;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      mapx.at<float>(y, x) = float(x) + 0.5f;
      mapy.at<float>(y, x) = float(y) + 0.5f;
    }
  cv::remap(as_mat(donor), theirs, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  EXPECT_LE(worst_difference(*out, theirs, [](uint32_t x, uint32_t y) { return x < 511 && y < 511; }), 1);
}

TEST(PiecewiseAffineWarp, MovedDonorLandsOnTheTargetGeometry) {
  // The donor is the target's picture moved by (12, −7) with its landmarks:
  // warping it back must give the target wherever the donor had pixels.
  const Rgb8Image target = textured_crop();
  Rgb8Image donor{512, 512, std::vector<uint8_t>(512 * 512 * 3, 0)};
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const int sx = x - 12, sy = y + 7;
      if (sx < 0 || sy > 511) continue;
      std::copy_n(target.data.begin() + (sy * 512 + sx) * 3, 3, donor.data.begin() + (y * 512 + x) * 3);
    }
  const Landmarks106 lm = synthetic_face();
  auto out = piecewise_affine_warp(donor, Rgb8Image{512, 512, std::vector<uint8_t>(512 * 512 * 3, 0)},
                                   synthetic_face(12, -7), lm);
  ASSERT_TRUE(out.ok());
  const cv::Mat expected = as_mat(target);
  // The centre (x + 0.5, y + 0.5) maps to donor (x + 12.5, y − 6.5): the mean
  // of target pixels (x, y) and (x + 1, y), (x, y + 1), (x + 1, y + 1).
  cv::Mat shifted;
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 0.5, 0, 1, 0.5);
  cv::warpAffine(expected, shifted, m, {512, 512}, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  EXPECT_LE(worst_difference(*out, shifted, [](uint32_t x, uint32_t y) { return x < 490 && y > 10 && y < 500; }), 1);
}

TEST(WarpBlend, MaskLimitsAndAgreementWithWarpAffine) {
  const Rgb8Image dest = textured_crop(512, 512, 2.0f), donor = textured_crop(600, 560, 0.5f);
  const float a = 0.2f, s = 0.9f;
  const Mat3 to_donor = {s * std::cos(a), -s * std::sin(a), 80, s * std::sin(a), s * std::cos(a), 20, 0, 0, 1};
  Plane512 mask;
  for (uint32_t x = 0; x < 512; ++x) {
    mask.at(x, 0) = 0.001f;
    mask.at(x, 1) = 0.5f;
    for (uint32_t y = 2; y < 512; ++y) mask.at(x, y) = 1.0f;
  }
  auto out = warp_blend_512(dest, mask, to_donor, donor);
  ASSERT_TRUE(out.ok());
  for (uint32_t x = 0; x < 512; ++x) EXPECT_EQ(out->data[x * 3], dest.data[x * 3]);  // m = 0.001
  // m = 1 against OpenCV with the centre offset folded into the matrix.
  const cv::Mat m = (cv::Mat_<double>(2, 3) << to_donor[0], to_donor[1],
                     to_donor[2] + 0.5 * (to_donor[0] + to_donor[1]), to_donor[3], to_donor[4],
                     to_donor[5] + 0.5 * (to_donor[3] + to_donor[4]));
  cv::Mat theirs;
  cv::warpAffine(as_mat(donor), theirs, m, {512, 512}, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  const auto inside = [&](uint32_t x, uint32_t y) {
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    const float u = to_donor[0] * cx + to_donor[1] * cy + to_donor[2], v = to_donor[3] * cx + to_donor[4] * cy + to_donor[5];
    return y >= 2 && u >= 0 && v >= 0 && u <= 598.999f && v <= 558.999f;
  };
  EXPECT_LE(worst_difference(*out, theirs, inside), 1);
  // Where the donor has no sample the destination stays, whatever m is.
  std::size_t kept = 0, outside = 0;
  for (uint32_t y = 2; y < 512; ++y)
    for (uint32_t x = 0; x < 512; ++x)
      if (!inside(x, y)) {
        ++outside;
        kept += std::equal(dest.data.begin() + (y * 512 + x) * 3, dest.data.begin() + (y * 512 + x) * 3 + 3,
                           out->data.begin() + (y * 512 + x) * 3);
      }
  EXPECT_GT(outside, 0u);
  EXPECT_EQ(kept, outside);
  // No transform: the destination comes back.
  EXPECT_EQ(warp_blend_512(dest, mask, std::nullopt, donor)->data, dest.data);
  EXPECT_FALSE(warp_blend_512(textured_crop(511, 512), mask, to_donor, donor).ok());
}

TEST(PerspectiveRows, AgreesWithWarpPerspectiveAndSkipsTheDivisionAtWZero) {
  const Rgb8Image src = textured_crop(800, 700, 0.3f);
  const Mat3 h = {1.1f, 0.05f, 40, -0.03f, 0.95f, 60, 0.0002f, 0.0001f, 1};
  auto out = perspective_warp_512(h, src);
  ASSERT_TRUE(out.ok());
  // OpenCV samples at integer positions: move the centre into the matrix.
  const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
  const cv::Mat hm = (cv::Mat_<double>(3, 3) << h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]);
  cv::Mat theirs;
  cv::warpPerspective(as_mat(src), theirs, cv::Mat(hm * shift), {512, 512}, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_CONSTANT);
  const auto inside = [&](uint32_t x, uint32_t y) {
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f, w = h[6] * cx + h[7] * cy + h[8];
    const float u = (h[0] * cx + h[1] * cy + h[2]) / w, v = (h[3] * cx + h[4] * cy + h[5]) / w;
    return u >= 1 && v >= 1 && u <= 798 && v <= 698;
  };
  EXPECT_LE(worst_difference(*out, theirs, inside), 1);

  // W = 0 everywhere: samples at (X, Y) as they are.
  const Mat3 flat = {1, 0, 3, 0, 1, 4, 0, 0, 0};
  auto undivided = perspective_warp_512(flat, src);
  ASSERT_TRUE(undivided.ok());
  const auto want = sample_bilinear_rgb(src, 10.5f + 3, 20.5f + 4);
  ASSERT_TRUE(want.has_value());
  EXPECT_EQ(undivided->data[(20 * 512 + 10) * 3], (*want)[0]);
}

// A window of the picture that covers the crop's samples gives the crop of
// the whole picture byte for byte; one that misses part of it leaves that
// part black.
TEST(PerspectiveRows, AWindowOfThePictureSamplesAsTheWholePicture) {
  const Rgb8Image src = textured_crop(1900, 1500, 0.7f);
  // A turned, scaled crop whose samples stay within about (482..1554, 331..1404).
  const float c = std::cos(0.4f) * 1.6f, s = std::sin(0.4f) * 1.6f;
  const Mat3 m = {c, -s, 800.25f, s, c, 330.5f, 0, 0, 1};
  auto whole = perspective_warp_512(m, src);
  ASSERT_TRUE(whole.ok());
  const struct {
    uint32_t x, y, w, h;
    bool same;
  } windows[] = {{470, 320, 1100, 1100, true}, {0, 0, 1900, 1500, true}, {470, 320, 700, 1100, false}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.w);
    auto part = perspective_warp_512(m, crop(src, w.x, w.y, w.w, w.h), w.x, w.y);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->data == whole->data, w.same);
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo::fast_fusion
