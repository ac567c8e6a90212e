#include "utils/affine_transform.hpp"

#include <gtest/gtest.h>

#include <string>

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

// Only the rectangle the warp reads is handed in, everything else of the
// source unknown: the output is the whole source's, and a matrix that reads
// nothing needs nothing.
TEST(AffineTransform, AWarpOfTheReadRectangleAloneMatchesTheWholeSource) {
  Rgb8Image src{300, 220, std::vector<uint8_t>(300 * 220 * 3)};
  for (size_t i = 0; i < src.data.size(); ++i) src.data[i] = uint8_t((i * 2654435761u) >> 13);
  const Affine cases[] = {{0.5f, 0, -20, 0, 0.5f, -10},          {0.43f, -0.21f, 3.5f, 0.21f, 0.43f, -40.25f},
                          {2.0f, 0.3f, -100, -0.3f, 2.0f, -90},  {1, 0, 0, 0, 1, 0},
                          {1, 0, 500, 0, 1, 0}};
  for (const Affine& m : cases) {
    SCOPED_TRACE(std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]));
    auto whole = warp_affine_rgb8(src, m, 64, 48, {1, 2, 3});
    auto read = warp_affine_source_rect(src.width, src.height, m, 64, 48);
    ASSERT_TRUE(whole.ok());
    ASSERT_TRUE(read);
    ASSERT_LE(read->x + read->width, src.width);
    ASSERT_LE(read->y + read->height, src.height);
    const Rgb8Image window = crop(src, read->x, read->y, read->width, read->height);
    auto part = warp_affine_rgb8_window(window, *read, src.width, src.height, m, 64, 48, {1, 2, 3});
    ASSERT_TRUE(part.ok());
    EXPECT_TRUE(part->data == whole->data);
  }
  EXPECT_EQ(warp_affine_source_rect(300, 220, {1, 0, 500, 0, 1, 0}, 64, 48)->width, 0u);
  EXPECT_EQ(warp_affine_source_rect(300, 220, {1, 2, 0, 2, 4, 0}, 64, 48), std::nullopt);
  EXPECT_EQ(warp_affine_rgb8_window(Rgb8Image{}, {}, 300, 220, {1, 2, 0, 2, 4, 0}, 4, 4, {}).message(),
            "无法创建投影矩阵");
}

}  // namespace
}  // namespace zv::affine_transform
