// The square each face's tile is cut from, as the crop stage and the re-crop
// of gpu enrich see it.

#include <gtest/gtest.h>

#include "face_cluster/face_test_fixtures.hpp"
#include "face_cluster/face_tile_refine.hpp"

namespace zv::optimal_group_photo {
namespace {

// The expected sides follow the box's longer edge plus a margin on both sides of 16 px or half
// that edge, whichever is larger: 20 + 2 × 16 = 52, and 100 + 2 × 50 = 200. The square is centred
// on the box, so the 10 x 20 box with centre (1005, 1010) starts at (979, 984).
TEST(FaceCropSquare, SideMarginAndPlaceInThePhoto) {
  const struct {
    const char* name;
    uint32_t photo_w, photo_h;
    bridge::FaceBox box;
    uint32_t x, y, side;
  } cases[] = {
      {"10 x 20 box", 4000, 3000, {1000, 1000, 10, 20}, 979, 984, 52},
      {"100 x 80 box", 4000, 3000, {1000, 1000, 100, 80}, 950, 940, 200},
      {"20 x 20 box", 4000, 3000, {1000, 1000, 20, 20}, 984, 984, 52},
      {"5 x 5 box: at least 48", 4000, 3000, {1000, 1000, 5, 5}, 979, 979, 48},
      {"top-left corner", 4000, 3000, {0, 0, 20, 20}, 0, 0, 52},
      {"right edge", 1000, 1000, {990, 500, 10, 10}, 952, 481, 48},
      {"photo smaller than the square", 40, 30, {5, 5, 20, 20}, 0, 0, 30},
  };
  // At an edge the square is shifted inwards and keeps its side: the box centre 995 less 24 gives
  // 971, moved to 1000 - 48 = 952.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bridge::FaceDetection face;
    face.box = c.box;
    auto tile = face_cluster::service::crop_square_face_tile(face_testing::solid_rgb8(c.photo_w, c.photo_h, 9, 9, 9),
                                                             face);
    ASSERT_TRUE(tile.ok()) << tile.message();
    EXPECT_EQ(tile->x, c.x);
    EXPECT_EQ(tile->y, c.y);
    EXPECT_EQ(tile->side, c.side);
    EXPECT_EQ(tile->image.width, 1024u);
    EXPECT_EQ(tile->image.height, 1024u);
  }
  bridge::FaceDetection face;
  // An image without pixels has to come back as an error, even with a valid box.
  face.box = {0, 0, 10, 10};
  EXPECT_EQ(face_cluster::service::crop_square_face_tile(Rgb8Image{}, face).message(), "ROI 裁剪参数无效");
}

}  // namespace
}  // namespace zv::optimal_group_photo
