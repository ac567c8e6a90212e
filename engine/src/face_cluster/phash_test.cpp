#include "face_cluster/phash.hpp"

#include <gtest/gtest.h>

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
