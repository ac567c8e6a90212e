#include "utils/affine_transform.hpp"

#include <gtest/gtest.h>

namespace zv::affine_transform {
namespace {

Rgb8Image ramp(uint32_t n) {
  Rgb8Image img{n, n, std::vector<uint8_t>(size_t(n) * n * 3)};
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      uint8_t* p = &img.data[(size_t(y) * n + x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 77;
    }
  return img;
}

TEST(AffineTransform, TemplatePointsGiveTheIdentity) {
  const Rgb8Image src = ramp(256);
  auto aligned = align_face_by_landmarks(src, kFaceTemplate256, kFaceTemplate256, 256);
  ASSERT_TRUE(aligned.ok()) << aligned.message();
  const Affine& m = aligned->matrix;
  EXPECT_NEAR(m[0], 1, 1e-5);
  EXPECT_NEAR(m[1], 0, 1e-5);
  EXPECT_NEAR(m[2], 0, 1e-3);
  EXPECT_NEAR(m[4], 1, 1e-5);
  // Inside, the crop is the source; its last row and column take the fill.
  EXPECT_EQ(aligned->crop.data[(10 * 256 + 20) * 3], 20);
  EXPECT_EQ(aligned->crop.data[(10 * 256 + 255) * 3 + 2], 0);
  EXPECT_EQ(aligned->crop.data[(255 * 256 + 3) * 3 + 2], 0);
}

TEST(AffineTransform, ScaleAndFailures) {
  const Rgb8Image src = ramp(64);
  FivePoints doubled = kFaceTemplate256;
  for (auto& p : doubled) {
    p.x *= 2;
    p.y *= 2;
  }
  auto half = align_face_by_landmarks(src, doubled, kFaceTemplate256, 32);
  ASSERT_TRUE(half.ok());
  EXPECT_NEAR(half->matrix[0], 0.5f, 1e-5);
  EXPECT_NEAR(half->matrix[3], 0.0f, 1e-5);
  EXPECT_EQ(align_face_by_landmarks(src, std::nullopt, kFaceTemplate256, 32).message(), "人脸没有关键点信息");
  FivePoints same{};
  for (auto& p : same) p = {5, 5};
  EXPECT_EQ(align_face_by_landmarks(src, same, kFaceTemplate256, 32).message(), "无法计算仿射变换：源点退化");
  EXPECT_EQ(align_face_by_landmarks(src, kFaceTemplate256, same, 32).message(), "无法创建投影矩阵");
}

TEST(AffineTransform, WarpFillsBeyondTheLastPixelAndInverseMapsBack) {
  const Rgb8Image src = ramp(8);
  auto shifted = warp_affine_rgb8(src, {1, 0, -7, 0, 1, 0}, 2, 2, {9, 9, 9});
  ASSERT_TRUE(shifted.ok());
  EXPECT_EQ(shifted->data[0], 9);  // xs = 7 = width - 1: fill
  auto inside = warp_affine_rgb8(src, {1, 0, -6.5f, 0, 1, 0}, 1, 1, {9, 9, 9});
  EXPECT_EQ(inside->data[0], 6);  // 6.5 truncated
  auto with_inverse = align_face_256_with_inverse(ramp(300), kFaceTemplate256);
  ASSERT_TRUE(with_inverse.ok());
  EXPECT_NEAR(with_inverse->matrix[0], 1.0f, 1e-5);
  EXPECT_NEAR(with_inverse->matrix[2], 0.0f, 1e-3);
}

}  // namespace
}  // namespace zv::affine_transform
