#include "face_cluster/phash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "face_cluster/face_test_fixtures.hpp"

namespace zv::face_cluster::phash {
namespace {

using face_testing::fill_rect;
using face_testing::solid_rgb8;

TEST(Phash, HalfBlackHalfWhiteSetsTheRightColumnsOnBothRoutes) {
  // 512 x 512 is on the direct route, 256 x 256 on the shared resampler.
  for (uint32_t side : {512u, 256u, 16u}) {
    Rgb8Image img = solid_rgb8(side, side, 0, 0, 0);
    fill_rect(img, side / 2, 0, side / 2, side, 255);
    const Hash h = compute_phash(img);
    for (uint64_t w : h) EXPECT_EQ(w, 0x00FF00FF00FF00FFull) << side;
  }
}

TEST(Phash, UniformGreyGivesNoBits) {
  EXPECT_EQ(compute_phash(solid_rgb8(300, 1000, 128, 128, 128)), (Hash{0, 0, 0, 0}));
  EXPECT_EQ(compute_phash(solid_rgb8(40, 30, 7, 7, 7)), (Hash{0, 0, 0, 0}));
}

TEST(Phash, SixteenSquareIsUsedAsItIsAndGreyTruncates) {
  Rgb8Image img = solid_rgb8(16, 16, 0, 0, 1);  // grey (0*299 + 0*587 + 1*114) / 1000 = 0
  img.data[0] = img.data[1] = img.data[2] = 1;  // (299 + 587 + 114) / 1000 = 1
  img.data[3 * 17 + 0] = 200;                   // pixel (1, 1): 200 * 299 / 1000 = 59
  const auto g = grey_grid(img);
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[1], 0);
  EXPECT_EQ(g[17], 59);
  // Mean floor(60 / 256) = 0: only the two non-zero pixels are set.
  const Hash h = compute_phash(img);
  EXPECT_EQ(h[0], (1ull << 63) | (1ull << (63 - 17)));
  EXPECT_EQ(h[1] | h[2] | h[3], 0u);
}

// The grid as the triangle filter defines it: each output row the weighted
// sum of its own taps' rows, read row by row, then each cell of its columns.
std::array<uint8_t, 256> reference_grid(const Rgb8Image& image) {
  struct Taps {
    size_t left;
    std::vector<float> w;
  };
  const auto taps = [](uint32_t n) {
    std::vector<Taps> out;
    const float ratio = float(n) / 16.0f, support = std::max(ratio, 1.0f);
    for (uint32_t o = 0; o < 16; ++o) {
      const float centre = (float(o) + 0.5f) * ratio;
      const int64_t left = std::max<int64_t>(int64_t(std::floor(centre - support)), 0);
      const int64_t right = std::clamp<int64_t>(int64_t(std::ceil(centre + support)), left + 1, int64_t(n));
      Taps t{size_t(left), {}};
      float sum = 0;
      for (int64_t i = left; i < right; ++i) {
        t.w.push_back(std::max(0.0f, 1.0f - std::fabs((float(i) - (centre - 0.5f)) / support)));
        sum += t.w.back();
      }
      for (float& w : t.w) w /= sum;
      out.push_back(t);
    }
    return out;
  };
  const auto vt = taps(image.height), ht = taps(image.width);
  const size_t row = size_t(image.width) * 3;
  std::array<uint8_t, 256> grid{};
  for (uint32_t y = 0; y < 16; ++y) {
    std::vector<float> line(row, 0.0f);
    for (size_t k = 0; k < vt[y].w.size(); ++k)
      for (size_t i = 0; i < row; ++i) line[i] += vt[y].w[k] * float(image.data[(vt[y].left + k) * row + i]);
    for (uint32_t x = 0; x < 16; ++x) {
      float acc[3] = {0, 0, 0};
      for (size_t k = 0; k < ht[x].w.size(); ++k)
        for (int c = 0; c < 3; ++c) acc[c] += ht[x].w[k] * line[(ht[x].left + k) * 3 + c];
      uint32_t v[3];
      for (int c = 0; c < 3; ++c) v[c] = uint32_t(std::clamp(std::round(acc[c]), 0.0f, 255.0f));
      grid[y * 16 + x] = uint8_t((299 * v[0] + 587 * v[1] + 114 * v[2]) / 1000);
    }
  }
  return grid;
}

TEST(Phash, TheDirectRouteGivesTheTriangleFiltersGridOnPhotosOfEveryShape) {
  // A camera's frame, portrait and landscape, a panorama, a tall strip, and
  // sides that leave the taps' ends uneven; noise over a gradient, so that
  // each row's weight shows in the grid.
  const struct {
    uint32_t w, h;
  } shapes[] = {{6000, 4000}, {4000, 6000}, {9001, 1200}, {600, 5003}, {1021, 769}, {513, 512}};
  std::mt19937 random(7);
  for (const auto& s : shapes) {
    Rgb8Image img = solid_rgb8(s.w, s.h, 0, 0, 0);
    for (size_t i = 0; i < img.data.size(); ++i)
      img.data[i] = uint8_t((i / 3 / s.w * 200 / s.h + random() % 56) & 0xff);
    EXPECT_EQ(grey_grid(img), reference_grid(img)) << s.w << "x" << s.h;
  }
}

TEST(Phash, DirectAndSharedRoutesAgreeOnARealPhoto) {
  auto photo = face_testing::sample_photo(face_testing::kAstronaut);
  if (!photo) GTEST_SKIP() << "python3-skimage not installed";
  const Hash big = compute_phash(*photo);  // 512 x 512: direct route
  EXPECT_EQ(compute_phash(*photo), big);
  // A copy one row short takes the shared resampler; a near-identical photo
  // differs in few bits.
  Rgb8Image shorter = crop(*photo, 0, 0, photo->width, photo->height - 1);
  const Hash h = compute_phash(shorter);
  int differing = 0;
  for (size_t i = 0; i < 4; ++i) differing += __builtin_popcountll(h[i] ^ big[i]);
  EXPECT_LT(differing, 12);
  EXPECT_NE(big, (Hash{0, 0, 0, 0}));
}

}  // namespace
}  // namespace zv::face_cluster::phash
