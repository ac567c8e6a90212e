// Detection post-processing, crops and line decoding of the text
// recognition, on generated maps and images.
#include <gtest/gtest.h>

#include <cmath>

#include "ocr_lite/crnn_net.hpp"
#include "ocr_lite/db_net.hpp"
#include "ocr_lite/ocr_utils.hpp"

namespace zv {
namespace {

// Map and source have the same size, so box coordinates can be read as map pixels.
db_net::DetScale identity_scale(uint32_t cols, uint32_t rows) { return {cols, rows, cols, rows, 1.0f, 1.0f}; }

struct Blob {
  uint32_t x, y, w, h;
  float value;
};

// Paints the blobs in list order over zeros, so a later one overwrites an earlier one: a faint
// background first, then a stroke on it. Blobs have to lie inside the map, as indices are not
// checked.
std::vector<float> map_with(uint32_t cols, uint32_t rows, std::initializer_list<Blob> blobs) {
  std::vector<float> map(size_t(cols) * rows, 0.0f);
  for (const auto& b : blobs) {
    for (uint32_t y = b.y; y < b.y + b.h; ++y) {
      for (uint32_t x = b.x; x < b.x + b.w; ++x) map[size_t(y) * cols + x] = b.value;
    }
  }
  return map;
}

// Runs whole maps through threshold, size filter, scoring and growth, and checks the count, then
// order and score for the two-blob map.
TEST(DetectionMap, BlobsBecomeOrderedBoxesAndThinOrWeakOnesDrop) {
  struct Case {
    const char* name;
    std::vector<float> map;
    size_t boxes;
  };
  // 0.29 quantises to 73 and stays below the level. Dilated strokes of height 1 and 2 have border
  // pixels 2 and 3 rows apart, on either side of the short-side limit of 3. The thin stroke would
  // score (30 + 66 * 0.29) / 96 = 0.51, so size alone drops it.
  const std::vector<Case> cases = {
      {"nothing above 76/255", map_with(64, 48, {{10, 10, 30, 10, 0.29f}}), 0},
      // Faint probability around the strokes keeps their score up; only
      // the short side decides.
      {"one pixel high stroke", map_with(64, 48, {{0, 0, 64, 48, 0.29f}, {10, 20, 30, 1, 1.0f}}), 0},
      {"two pixel high stroke", map_with(64, 48, {{0, 0, 64, 48, 0.29f}, {10, 20, 30, 2, 1.0f}}), 1},
      {"two blobs", map_with(64, 48, {{30, 5, 20, 8, 0.9f}, {5, 25, 20, 8, 0.9f}}), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db_net::boxes_from_map(c.map, 48, 64, identity_scale(64, 48)).size(), c.boxes);
  }
  // The higher blob comes first whatever its column; corners go clockwise
  // from the top left.
  const auto boxes = db_net::boxes_from_map(cases[3].map, 48, 64, identity_scale(64, 48));
  ASSERT_EQ(boxes.size(), 2u);
  // The right-hand blob starts at row 4 after dilation, the left-hand one at row 24.
  EXPECT_LT(boxes[0].points[0].y, boxes[1].points[0].y);
  for (const auto& b : boxes) {
    EXPECT_LT(b.points[0].x, b.points[1].x);
    EXPECT_EQ(b.points[0].y, b.points[1].y);
    EXPECT_LT(b.points[1].y, b.points[2].y);
    EXPECT_EQ(b.points[3].x, b.points[0].x);
    // The region is the dilated blob: its one-pixel ring holds no text.
    EXPECT_FLOAT_EQ(b.score, 0.9f * 160.0f / 220.0f);
  }
}

// Pins the score limit at exactly 0.5, and the clamping of corners that growth pushes over the
// map's edges.
TEST(DetectionMap, ScoreThresholdIsInclusiveAndEdgeBlobsClampToTheImage) {
  // Dilation grows a 3 x 10 blob to a 5 x 12 region: with ones inside, the
  // region's mean is exactly 0.5.
  auto scored = [](float inside) {
    return db_net::boxes_from_map(map_with(40, 40, {{10, 10, 3, 10, inside}}), 40, 40, identity_scale(40, 40));
  };
  const auto exact = scored(1.0f);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0].score, 0.5f);
  // 30 * 0.98 / 60 = 0.49, just under the limit.
  EXPECT_TRUE(scored(0.98f).empty());

  const auto edge = db_net::boxes_from_map(map_with(64, 48, {{0, 0, 20, 10, 1.0f}, {44, 38, 20, 10, 1.0f}}), 48, 64,
                                           identity_scale(64, 48));
  ASSERT_EQ(edge.size(), 2u);
  // Growth takes this corner to about -5 on both axes, which saturates to 0.
  EXPECT_EQ(edge[0].points[0].x, 0u);
  EXPECT_EQ(edge[0].points[0].y, 0u);
  // This blob's border ends at column 63 and row 47; growing it by about 5 passes both edges.
  EXPECT_EQ(edge[1].points[2].x, 64u);  // may lie on x = src_width
  EXPECT_EQ(edge[1].points[2].y, 48u);
}

// With ratios of 0.5 the source is twice the map, so map coordinates double on their way into the
// box.
TEST(DetectionMap, BoxesScaleBackToTheSource) {
  db_net::DetScale scale{128, 96, 64, 48, 0.5f, 0.5f};
  // The dilated region's border pixels span columns 19 to 40 and rows 19 to 26, so it grows by 147
  // * 1.6 / 56 = 4.2, to about 15 and 44 before doubling.
  const auto boxes = db_net::boxes_from_map(map_with(64, 48, {{20, 20, 20, 6, 1.0f}}), 48, 64, scale);
  ASSERT_EQ(boxes.size(), 1u);
  // The unclip grows the box by area * 1.6 / perimeter around 22 x 8.
  EXPECT_NEAR(double(boxes[0].points[0].x), 2.0 * 16, 4.0);
  EXPECT_NEAR(double(boxes[0].points[2].x), 2.0 * 45, 4.0);
}

TEST(MinAreaBox, CornerOrderAndOutwardRounding) {
  // The inner point (7, 5) must not affect the rectangle.
  const auto [upright, side] = db_net::min_area_box({{2, 3}, {12, 3}, {12, 8}, {2, 8}, {7, 5}});
  EXPECT_FLOAT_EQ(side, 5.0f);
  const std::array<db_net::PointF, 4> expect = {{{2, 3}, {12, 3}, {12, 8}, {2, 8}}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(upright[k].x, expect[k].x) << k;
    EXPECT_FLOAT_EQ(upright[k].y, expect[k].y) << k;
  }
  // A diamond: the rounding only ever grows the sides.
  const auto [diamond, dside] = db_net::min_area_box({{0, 5}, {5, 0}, {10, 5}, {5, 10}});
  // The tightest rectangle is the tilted square with side sqrt(50) = 7.07; the upper bound leaves
  // room for float noise that floor and ceil turn into a whole pixel.
  EXPECT_GE(dside, 7.07f);
  EXPECT_LE(dside, 9.0f);
  EXPECT_LE(diamond[0].x, diamond[1].x);
}

TEST(Unclip, GrowsByAreaOverPerimeterAndRefusesDegenerateBoxes) {
  // Both sides are 0.5, under the limit of 1.001, so no polygon comes back.
  EXPECT_TRUE(db_net::unclip_box({{{5, 5}, {5.5f, 5}, {5.5f, 5.5f}, {5, 5.5f}}}).empty());
  // 20 x 10: distance = 200 * 1.6 / 60 = 5.33 on every side.
  const auto grown = db_net::unclip_box({{{10, 10}, {30, 10}, {30, 20}, {10, 20}}});
  ASSERT_FALSE(grown.empty());
  int32_t min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000;
  for (const auto& [x, y] : grown) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  // 10 - 5.33 = 4.67 and 30 + 5.33 = 35.33; the tolerance of 1 covers the rounding to integers.
  EXPECT_NEAR(min_x, 5, 1);
  EXPECT_NEAR(max_x, 35, 1);
  EXPECT_NEAR(min_y, 5, 1);
  EXPECT_NEAR(max_y, 25, 1);
}

TEST(MaskedMean, CountsMarkedPixelsOnly) {
  const float scores[] = {0.2f, 0.9f, 0.4f, 0.7f};
  const uint8_t diagonal[] = {1, 0, 0, 255};
  const uint8_t none[] = {0, 0, 0, 0};
  const uint8_t all[] = {9, 9, 9, 9};
  // (0.2 + 0.7) / 2: mask bytes 1 and 255 weigh the same, as any non-zero byte counts its pixel
  // once.
  EXPECT_FLOAT_EQ(ocr_utils::masked_mean_score(scores, diagonal, 2, 2), 0.45f);
  EXPECT_EQ(ocr_utils::masked_mean_score(scores, none, 2, 2), 0.0f);
  EXPECT_FLOAT_EQ(ocr_utils::masked_mean_score(scores, all, 2, 2), 0.55f);
  EXPECT_EQ(ocr_utils::masked_mean_score(scores, all, 0, 2), 0.0f);
}

// Red holds the column, green the row and blue a constant 7, so a copied pixel tells where it came
// from and cannot be taken for the white fill. Coordinates are cut to a byte, so sizes up to 256
// keep them unique.
Rgb8Image gradient(uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 7;
    }
  }
  return img;
}

// Corners run clockwise from the top left, the order crop_box_image works with; the far edges are
// exclusive, so w and h become the crop's size.
std::vector<ocr_utils::BoxPoint> rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

TEST(BoxCrop, PaddingAndAxisAlignedCutsAreExact) {
  // 50 pixels are added on each side: 64 + 100 and 48 + 100.
  const Rgb8Image padded = ocr_utils::pad_image(gradient(64, 48));
  EXPECT_EQ(padded.width, 164u);
  EXPECT_EQ(padded.height, 148u);
  EXPECT_EQ(padded.data[0], 255);
  // The photo's first pixel, checked in blue because red and green are 0 there.
  EXPECT_EQ(padded.data[(50 * 164 + 50) * 3 + 2], 7);

  const Rgb8Image photo = gradient(200, 100);
  auto crop = ocr_utils::crop_box_image(photo, rect(10, 20, 100, 30));
  ASSERT_TRUE(crop.ok());
  ASSERT_EQ(crop->width, 100u);
  ASSERT_EQ(crop->height, 30u);
  // Strides 7 and 9 sample the crop; an upright box has to copy pixels exactly, without blending.
  for (uint32_t y = 0; y < 30; y += 7) {
    for (uint32_t x = 0; x < 100; x += 9) {
      EXPECT_EQ(crop->data[(y * 100 + x) * 3], uint8_t(10 + x));
      EXPECT_EQ(crop->data[(y * 100 + x) * 3 + 1], uint8_t(20 + y));
    }
  }
}

TEST(BoxCrop, QuarterTurnRuleAndWhiteOutsideTheImage) {
  struct Case {
    uint32_t w, h;
    bool turned;
  };
  // The limits are 30, 31 and 31: width 21 gives 63 >> 1 = 31, so a height of 31 turns and 30 does
  // not.
  for (const Case& c : {Case{20, 30, true}, Case{21, 31, true}, Case{21, 30, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto crop = ocr_utils::crop_box_image(gradient(100, 100), rect(5, 5, c.w, c.h));
    ASSERT_TRUE(crop.ok());
    EXPECT_EQ(crop->width, c.turned ? c.h : c.w);
    EXPECT_EQ(crop->height, c.turned ? c.w : c.h);
  }
  // Counter-clockwise: the box's top-right pixel lands at the top left.
  auto turned = ocr_utils::crop_box_image(gradient(100, 100), rect(5, 5, 20, 30));
  // The box starts at column 5 and is 20 wide, so its last column is 24.
  EXPECT_EQ(turned->data[0], 5 + 19);
  EXPECT_EQ(turned->data[1], 5);

  // Columns 40 to 59 of a photo 50 wide: ten exist, the other ten stay white.
  auto past = ocr_utils::crop_box_image(gradient(50, 50), rect(40, 10, 20, 10));
  ASSERT_TRUE(past.ok());
  EXPECT_EQ(past->data[(5 * 20 + 2) * 3], 42);     // inside the photo
  EXPECT_EQ(past->data[(5 * 20 + 15) * 3 + 2], 255);  // beyond its right edge
}

TEST(BoxCrop, SlantedBoxesStraightenAndDegenerateOnesFail) {
  // A parallelogram leaning right by 10 pixels over its 20-pixel height.
  auto slanted = ocr_utils::crop_box_image(gradient(120, 60), {{20, 10}, {80, 10}, {90, 30}, {30, 30}});
  ASSERT_TRUE(slanted.ok());
  EXPECT_EQ(slanted->width, 60u);
  EXPECT_EQ(slanted->height, 22u);  // sqrt(10^2 + 20^2) = 22.36, truncated
  // The box's own top-left corner, at column 20, has to land at the crop's origin.
  EXPECT_EQ(slanted->data[0], 20);

  // The four points lie on one line, so the edges have a length yet no homography fits.
  auto collinear = ocr_utils::crop_box_image(gradient(50, 50), {{0, 0}, {10, 10}, {20, 20}, {30, 30}});
  ASSERT_FALSE(collinear.ok());
  EXPECT_EQ(collinear.message(), "Failed to create projection transformation");
  auto list = ocr_utils::crop_box_images(gradient(50, 50), {});
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->empty());
}

TEST(LineDecoding, InputWidths) {
  struct Case {
    uint32_t w, h, width;
  };
  // 33 * 48 / 47 = 33.7 and 7 * 0.48 = 3.36 are truncated; a crop already 48 high keeps its width.
  for (const Case& c : {Case{100, 10, 480}, Case{33, 47, 33}, Case{7, 100, 3}, Case{200, 48, 200}}) {
    EXPECT_EQ(crnn_net::input_width(c.w, c.h), c.width) << c.w << "x" << c.h;
  }
}

TEST(LineDecoding, GreedyCtcCases) {
  const std::vector<std::string> table = {"#", "张", "三", "李", " "};
  // Builds one row of six scores per step, 0.8 for the chosen class. The table has five entries,
  // so class 5 is the one beyond it.
  auto steps = [](std::initializer_list<size_t> best) {
    std::vector<float> scores;
    for (size_t k : best) {
      for (size_t c = 0; c < 6; ++c) scores.push_back(c == k ? 0.8f : 0.04f);
    }
    return scores;
  };
  struct Case {
    const char* name;
    std::vector<float> scores;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"repeat merges", steps({1, 1, 2}), "张三"},
      {"blank between repeats", steps({1, 0, 1}), "张张"},
      {"beyond the table between repeats", steps({1, 5, 1}), "张张"},
      {"beyond the table never appended", steps({5, 3, 5}), "李"},
      {"space entry", steps({1, 4, 2}), "张 三"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = crnn_net::ctc_decode(c.scores, c.scores.size() / 6, 6, table);
    EXPECT_EQ(line.text, c.text);
    // Just the kept steps enter the mean, and each has a maximum of 0.8.
    EXPECT_FLOAT_EQ(line.text_score, 0.8f);
  }
  const auto blank = crnn_net::ctc_decode(steps({0, 0}), 2, 6, table);
  EXPECT_EQ(blank.text, "");
  EXPECT_TRUE(std::isnan(blank.text_score));
  // Tied maxima take the lower class.
  const auto tie = crnn_net::ctc_decode({0.1f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f}, 1, 6, table);
  EXPECT_EQ(tie.text, "张");
}

// The session check comes before any work on the image, so valid pictures fail too; an empty list
// never reaches it and succeeds.
TEST(LineDecoding, NetsWithoutSessionsFail) {
  OcrNet net;
  EXPECT_EQ(crnn_net::recognize_line(net, gradient(10, 10)).message(), "Session not initialized");
  EXPECT_EQ(db_net::detect_text_boxes(net, gradient(32, 32), identity_scale(32, 32)).message(),
            "Session not initialized");
  auto none = crnn_net::recognize_lines(net, {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace zv
