// A blemish's mask grows to the spot's soft rim as the photo shows it, and
// no further: not onto the skin past the rim, nor onto barred pixels, nor
// into a neighbour, nor about a flag that stands off nothing.
#include "portrait_retouching/skin/flaw_rim.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <vector>

namespace zv::flaw_removal {
namespace {

constexpr uint32_t kSide = 120;
constexpr uint8_t kSkin[3] = {200, 150, 130};

struct SoftSpot {
  float x, y, radius;
};

// Dark brown at alpha 0.9 inside 0.6 of the radius, fading to nothing at
// the radius, as a user's spot is.
void paint(Rgb8Image& image, const SoftSpot& s) {
  static constexpr float kKeep[3] = {0.42f, 0.35f, 0.32f};
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const float d = std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y);
      const float a = 0.9f * std::clamp((s.radius - d) / (0.4f * s.radius), 0.0f, 1.0f);
      uint8_t* p = &image.data[(std::size_t(y) * image.width + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(float(p[c]) * (1 - a + a * kKeep[c])));
    }
}

float distance(uint32_t x, uint32_t y, const SoftSpot& s) {
  return std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y);
}

TEST(FlawRim, AMaskGrowsToItsSpotsSoftRimAndNoFurther) {
  struct Case {
    const char* name;
    std::vector<SoftSpot> spots;
    float flagged_share;  // of each spot's radius, the detector's disc
    std::function<bool(uint32_t x, uint32_t y)> barred;
    bool grows;
  };
  const auto none = [](uint32_t, uint32_t) { return false; };
  const Case cases[] = {
      {"a soft spot flagged to 0.6 of its radius", {{60, 60, 9}}, 0.6f, none, true},
      {"a small soft spot flagged to its core", {{60, 60, 4}}, 0.6f, none, true},
      {"its right half barred", {{60, 60, 9}}, 0.6f, [](uint32_t x, uint32_t) { return x >= 62; }, true},
      {"two spots whose rims touch", {{50, 60, 8}, {67, 60, 8}}, 0.65f, none, true},
      {"a flag on plain skin", {{60, 60, 0}}, 0.0f, none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb8Image image{kSide, kSide, std::vector<uint8_t>(std::size_t(kSide) * kSide * 3)};
    for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i) std::copy_n(kSkin, 3, &image.data[i * 3]);
    cv::Mat mask(static_cast<int>(kSide), static_cast<int>(kSide), CV_8U, cv::Scalar(0));
    std::vector<uint8_t> barred(std::size_t(kSide) * kSide, 0);
    for (const SoftSpot& s : c.spots) {
      paint(image, s);
      cv::circle(mask, cv::Point(int(s.x), int(s.y)), std::max(2, int(c.flagged_share * s.radius)), cv::Scalar(1),
                 cv::FILLED);
    }
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) barred[std::size_t(y) * kSide + x] = c.barred(x, y) ? 1 : 0;
    const cv::Mat grown = grow_to_soft_rims(mask, image, barred, 64);
    std::size_t rim = 0, rim_taken = 0, grown_pixels = 0;
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        const bool g = grown.at<uint8_t>(int(y), int(x)) != 0;
        grown_pixels += g ? 1 : 0;
        if (!g) continue;
        EXPECT_EQ(mask.at<uint8_t>(int(y), int(x)), 0) << "a flagged pixel counted as grown at " << x << ", " << y;
        EXPECT_EQ(barred[std::size_t(y) * kSide + x], 0) << "grown onto a barred pixel at " << x << ", " << y;
        float nearest = 1e9f;
        for (const SoftSpot& s : c.spots) nearest = std::min(nearest, distance(x, y, s) - s.radius);
        EXPECT_LE(nearest, 1.5f) << "grown past the rim at " << x << ", " << y;
      }
    for (const SoftSpot& s : c.spots) {
      // The rim the eye sees: darkened by 12 levels or more of red, not
      // flagged nor barred.
      for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
          if (mask.at<uint8_t>(int(y), int(x)) != 0 || barred[std::size_t(y) * kSide + x] != 0) continue;
          if (distance(x, y, s) > s.radius) continue;
          if (image.data[(std::size_t(y) * kSide + x) * 3] > kSkin[0] - 12) continue;
          ++rim;
          rim_taken += grown.at<uint8_t>(int(y), int(x)) != 0 ? 1 : 0;
        }
    }
    if (!c.grows) {
      EXPECT_EQ(grown_pixels, 0u);
      continue;
    }
    ASSERT_GT(rim, 0u);
    // Where two rims meet, each stops a pixel short of the other's.
    EXPECT_GE(double(rim_taken), (c.spots.size() > 1 ? 0.85 : 0.97) * double(rim));
    if (c.spots.size() > 1) {
      cv::Mat all = (mask != 0) | (grown != 0), labels;
      EXPECT_EQ(cv::connectedComponents(all, labels, 8), 3) << "the two spots were joined";
    }
  }
}

TEST(FlawRim, ALongBlobOrASpotWithoutSkinAboutItGrowsNothing) {
  Rgb8Image image{kSide, kSide, std::vector<uint8_t>(std::size_t(kSide) * kSide * 3)};
  for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i) std::copy_n(kSkin, 3, &image.data[i * 3]);
  paint(image, {60, 60, 9});
  cv::Mat mask(static_cast<int>(kSide), static_cast<int>(kSide), CV_8U, cv::Scalar(0));
  cv::circle(mask, cv::Point(60, 60), 4, cv::Scalar(1), cv::FILLED);
  // Longer than the longest blemish asked for.
  EXPECT_EQ(cv::countNonZero(grow_to_soft_rims(mask, image, {}, 8)), 0);
  // A fold's flags: as dark along it, and no blemish by their shape.
  Rgb8Image fold = image;
  cv::Mat along(static_cast<int>(kSide), static_cast<int>(kSide), CV_8U, cv::Scalar(0));
  for (uint32_t y = 20; y < 100; ++y)
    for (uint32_t x = 20; x < 30; ++x) {
      uint8_t* p = &fold.data[(std::size_t(y) * kSide + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * 0.6f);
      if (x >= 23 && x < 27 && y >= 30 && y < 90) along.at<uint8_t>(int(y), int(x)) = 1;
    }
  EXPECT_EQ(cv::countNonZero(grow_to_soft_rims(along, fold, {}, 64)), 0);
  // Everything about the flag barred: no skin to measure the rim against.
  EXPECT_EQ(cv::countNonZero(grow_to_soft_rims(mask, image, std::vector<uint8_t>(std::size_t(kSide) * kSide, 1), 64)), 0);
  EXPECT_GT(cv::countNonZero(grow_to_soft_rims(mask, image, {}, 64)), 0);
}

TEST(FlawRim, OnlyKeptSpotsWithARimLeftAreFilledAgain) {
  // The first fill took a soft spot's core (within 0.6 of its radius) and
  // a hard-edged square whole; only the spot, with its rim, is a hole.
  Rgb8Image crop{kSide, kSide, std::vector<uint8_t>(std::size_t(kSide) * kSide * 3)};
  for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i) std::copy_n(kSkin, 3, &crop.data[i * 3]);
  const SoftSpot spot{40, 60, 9};
  paint(crop, spot);
  for (uint32_t y = 50; y < 60; ++y)
    for (uint32_t x = 90; x < 100; ++x) std::fill_n(&crop.data[(std::size_t(y) * kSide + x) * 3], 3, uint8_t(90));
  Rgb8Image cleaned = crop;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x)
      if (distance(x, y, spot) < 0.6f * spot.radius || (y >= 50 && y < 60 && x >= 90 && x < 100))
        std::copy_n(kSkin, 3, &cleaned.data[(std::size_t(y) * kSide + x) * 3]);
  const std::vector<uint8_t> holes = holes_with_rims(cleaned, crop, {}, 64);
  ASSERT_EQ(holes.size(), std::size_t(kSide) * kSide);
  std::size_t rim = 0, rim_in = 0, square_in = 0, past = 0;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const bool in = holes[std::size_t(y) * kSide + x] != 0;
      const float d = distance(x, y, spot);
      if (d < 0.6f * spot.radius) {
        EXPECT_TRUE(in) << "the spot's core left out at " << x << ", " << y;
      }
      if (d >= 0.6f * spot.radius && d < spot.radius - 1) ++rim, rim_in += in ? 1 : 0;
      past += in && d > spot.radius + 1.5f && x < 80 ? 1 : 0;
      square_in += in && x >= 80 ? 1 : 0;
    }
  EXPECT_EQ(rim_in, rim);
  EXPECT_EQ(past, 0u);
  EXPECT_EQ(square_in, 0u);
  // The refill's bytes land on the holes only.
  FlawPixels refill(kSide, kSide);
  const uint8_t grey[3] = {7, 7, 7};
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) refill.add_run(y, x, grey, 1);
  Rgb8Image taken = cleaned;
  take_refill(taken, refill, holes);
  for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i)
    ASSERT_EQ(taken.data[i * 3], holes[i] != 0 ? 7 : cleaned.data[i * 3]) << "pixel " << i;
}

}  // namespace
}  // namespace zv::flaw_removal
