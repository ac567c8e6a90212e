/*
 * Checks the parts of photo face detection that need no model: the choice of tiles, the tile grid,
 * the size filter, the detector scale and the file name. The cases sit on or next to the limits,
 * so a change from > to >= or a shifted window shows up here.
 */
#include "optimal_group_photo/photo_face_detection.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::optimal_group_photo {
namespace {

// 6000x2000 is one pixel short on the long side, and 7000x4000 is long enough but has a ratio of
// 1.75. 3000x6001 shows that orientation does not matter, 6001x0 that a zero side is accepted.
TEST(PhotoFaceDetection, HugeWidePhotosTakeTiles) {
  struct Case {
    uint32_t w, h;
    bool tiled;
  } cases[] = {{6000, 2000, false}, {6001, 3000, true}, {7000, 4000, false}, {8000, 6000, false},
               {3000, 6001, true},  {6001, 1000, true}, {6001, 0, true},     {4000, 3000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(takes_tiled_path(c.w, c.h), c.tiled);
  }
}

TEST(PhotoFaceDetection, WidePhotoTilesEndFlushWithTheRightEdge) {
  const auto tiles = detection_tiles(6001, 1000);
  ASSERT_EQ(tiles.size(), 4u);
  // The last start is 6001 - 2048 = 3953 and not 4608, so the last tile keeps its full width and
  // overlaps its neighbour more.
  const uint32_t xs[] = {0, 1536, 3072, 3953};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tiles[i].x, xs[i]);
    EXPECT_EQ(tiles[i].y, 0u);
    EXPECT_EQ(tiles[i].width, 2048u);
    EXPECT_EQ(tiles[i].height, 1000u);
  }
  EXPECT_EQ(tiles.back().x + tiles.back().width, 6001u);
  // Two rows: row by row, each row left to right.
  const auto grid = detection_tiles(6001, 3000);
  ASSERT_EQ(grid.size(), 8u);
  EXPECT_EQ(grid[3].y, 0u);
  EXPECT_EQ(grid[4].x, 0u);
  // The second row ends at the bottom edge in the same way: 3000 - 2048 = 952.
  EXPECT_EQ(grid[4].y, 952u);
}

TEST(PhotoFaceDetection, SizeFilterKeepsFacesWithALargerSideOf48) {
  const float nan = std::nanf("");
  struct Case {
    float w, h;
    bool kept;
  } cases[] = {{47.9f, 60, true}, {47, 47, false}, {48, 10, true}, {nan, 50, true}, {50, nan, true},
               {nan, 47, false},  {nan, nan, false}};
  std::vector<FaceDetection> faces;
  for (size_t i = 0; i < std::size(cases); ++i) {
    FaceDetection f;
    f.box = {0, 0, cases[i].w, cases[i].h};
    f.score = float(i);  // tells the faces apart
    faces.push_back(f);
  }
  const auto kept = keep_large_enough(faces);
  size_t k = 0;
  // Walks the cases and the kept faces side by side; `k` moves on for expected faces alone, so
  // order and count are both checked.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    if (!cases[i].kept) continue;
    ASSERT_LT(k, kept.size());
    EXPECT_EQ(kept[k].score, float(i));
    ++k;
  }
  EXPECT_EQ(k, kept.size());
}

TEST(PhotoFaceDetection, DetectorScaleAndFileNames) {
  EXPECT_FLOAT_EQ(detector_scale_for(6001, 1000, true), 0.3125f);
  EXPECT_FLOAT_EQ(detector_scale_for(4000, 3000, false), 0.16f);
  // An empty size is treated as a long side of 1.
  EXPECT_FLOAT_EQ(detector_scale_for(0, 0, false), 640.0f);
  EXPECT_EQ(file_name_of("D:\\shots\\IMG_0001.JPG"), "IMG_0001.JPG");
  EXPECT_EQ(file_name_of("/a/b/c.jpg"), "c.jpg");
  EXPECT_EQ(file_name_of("plain.jpg"), "plain.jpg");
}

}  // namespace
}  // namespace zv::optimal_group_photo
