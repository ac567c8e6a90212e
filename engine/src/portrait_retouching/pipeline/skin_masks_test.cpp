#include "portrait_retouching/pipeline/skin_masks.hpp"

#include <gtest/gtest.h>

namespace zv::pipeline {
namespace {

// A skin segmentation of shape (1, h, w) whose left half is skin.
FloatTensor left_half_skin(int64_t w, int64_t h) {
  FloatTensor t{{1, h, w}, std::vector<float>(std::size_t(w * h), 0.0f)};
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w / 2; ++x) t.data[std::size_t(y * w + x)] = 1.0f;
  return t;
}

// A hand-made displacement field: each value is read from `dx` columns to
// its left (zero where that falls outside).
PlaneWarp shift_right(std::size_t dx) {
  return [dx](const FloatMask& in) {
    FloatMask out(in.rows, in.cols, 0.0f);
    for (std::size_t y = 0; y < in.rows; ++y)
      for (std::size_t x = dx; x < in.cols; ++x) out.at(y, x) = in.at(y, x - dx);
    return out;
  };
}
PlaneWarp halve() {
  return [](const FloatMask& in) {
    FloatMask out = in;
    for (float& v : out.values) v *= 0.5f;
    return out;
  };
}

TEST(WarpedSkinMask, WithoutReshapingItIsACopyOfTheMaskMadeOnce) {
  std::optional<FloatMask> cache;
  std::optional<FloatTensor> seg = left_half_skin(16, 8);
  auto first = warped_skin_mask(cache, seg, {}, 32, 16);
  ASSERT_TRUE(first.ok()) << first.message();
  ASSERT_TRUE(cache.has_value());
  EXPECT_EQ(*first, *cache);
  EXPECT_EQ(first->rows, 16u);
  EXPECT_EQ(first->cols, 32u);
  // Another segmentation is not looked at again: the cached mask serves.
  seg = FloatTensor{{1, 8, 16}, std::vector<float>(128, 1.0f)};
  auto second = warped_skin_mask(cache, seg, {}, 32, 16);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
}

TEST(WarpedSkinMask, FaceFieldsThenHairFieldsInOrderWhileTheCacheStaysUnwarped) {
  std::optional<FloatMask> cache;
  const std::optional<FloatTensor> seg = left_half_skin(16, 8);
  auto plain = warped_skin_mask(cache, seg, {}, 16, 8);
  ASSERT_TRUE(plain.ok());
  MaskReshaping reshaping;
  reshaping.face_fields = {shift_right(2), PlaneWarp{}};  // the second face has no field
  reshaping.hair_fields = {halve()};
  auto warped = warped_skin_mask(cache, seg, reshaping, 16, 8);
  ASSERT_TRUE(warped.ok());
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 16; ++x) {
      const float want = x < 2 ? 0.0f : 0.5f * plain->at(y, x - 2);
      EXPECT_FLOAT_EQ(warped->at(y, x), want) << x << "," << y;
    }
  EXPECT_EQ(*cache, *plain);
  // Per face: face 0 through its face field and then its hair field.
  const FloatMask one = reshaping.apply_face(0, FloatMask(1, 4, 1.0f));
  EXPECT_EQ(one.values, (std::vector<float>{0, 0, 0.5f, 0.5f}));
  EXPECT_EQ(reshaping.apply_face(1, FloatMask(1, 2, 1.0f)).values, (std::vector<float>{1, 1}));
}

TEST(WarpedSkinMask, WithoutSegmentationEveryCallFails) {
  std::optional<FloatMask> cache;
  for (int i = 0; i < 2; ++i) {
    auto mask = warped_skin_mask(cache, std::nullopt, {}, 8, 8);
    ASSERT_FALSE(mask.ok());
    EXPECT_EQ(mask.message(), "无 skin_mask");
    EXPECT_FALSE(cache.has_value());
  }
}

}  // namespace
}  // namespace zv::pipeline
