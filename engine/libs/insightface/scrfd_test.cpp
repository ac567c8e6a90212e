/*
 * Checks the decoding and suppression steps on hand-made tensors, without a session or a model.
 * The outputs helper builds a complete, valid set in which nothing scores above the fill value;
 * tests then overwrite single scores or shapes, so each expected candidate or exception comes from
 * one known change. Boxes for the suppression cases are built directly, already in descending
 * score order as nms needs.
 */
#include "insightface/scrfd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zv::insightface {
namespace {

// Nine outputs with every score at `fill`, boxes and key points at zero.
std::vector<FloatTensor> outputs(float fill) {
  // Width is the outer loop and stride the inner one, which gives the order decode_outputs
  // indexes: scores at 0 to 2, boxes at 3 to 5, key points at 6 to 8.
  std::vector<FloatTensor> out;
  for (size_t per_row : {1, 4, 10}) {
    for (int stride : kStrides) {
      const int64_t rows = int64_t(anchor_count(stride));
      out.push_back({{rows, int64_t(per_row)}, std::vector<float>(size_t(rows) * per_row, per_row == 1 ? fill : 0.0f)});
    }
  }
  return out;
}

ScrfdCandidate box(float x1, float y1, float x2, float y2, float score) {
  ScrfdCandidate c;
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.score = score;
  return c;
}

TEST(ScrfdDecode, AnchorCentresAreCellCornersSharedByBothAnchors) {
  const float zero[10] = {};
  struct Case {
    size_t anchor;
    int stride;
    float cx, cy;
  };
  // Anchors 159 and 160 straddle the end of the first row at stride 8: cell 79 gives x = 632, cell
  // 80 wraps to x = 0, y = 8.
  for (const Case& c : {Case{0, 8, 0, 0}, Case{1, 8, 0, 0}, Case{2, 8, 8, 0}, Case{159, 8, 632, 0},
                        Case{160, 8, 0, 8}, Case{12799, 8, 632, 632}, Case{81, 16, 0, 16}, Case{799, 32, 608, 608}}) {
    const Corners b = decode_box(c.anchor, c.stride, zero);
    EXPECT_EQ(b.x1, c.cx) << c.anchor << "/" << c.stride;
    EXPECT_EQ(b.y1, c.cy) << c.anchor << "/" << c.stride;
  }
  const float d[4] = {1, 2, 3, 4};
  // Each distance is scaled by 16: y1 = 0 - 2 * 16 = -32, which also shows that corners are not
  // clipped at 0.
  const Corners b = decode_box(2, 16, d);  // centre (16, 0)
  EXPECT_EQ(b.x1, 0.0f);
  EXPECT_EQ(b.y1, -32.0f);
  EXPECT_EQ(b.x2, 64.0f);
  EXPECT_EQ(b.y2, 64.0f);
  const float k[10] = {0.5f, 1, 0, 0, -1, 0, 0, 2, 1, 1};
  const auto p = decode_keypoints(162, 8, k);  // cell 81: centre (8, 8)
  EXPECT_EQ(p[0][0], 12.0f);
  EXPECT_EQ(p[0][1], 16.0f);
  EXPECT_EQ(p[2][0], 0.0f);
  EXPECT_EQ(p[3][1], 24.0f);
  EXPECT_EQ(p[4][0], 16.0f);
}

// Anchors 10 to 12 differ only in score, so a single survivor proves that both the equal and the
// NaN score were dropped.
TEST(ScrfdDecode, ThresholdIsExclusiveAndNanIsNoCandidate) {
  auto out = outputs(0.0f);
  out[0].data[10] = 0.5f;                                    // equal: skipped
  out[0].data[11] = std::numeric_limits<float>::quiet_NaN();  // skipped
  out[0].data[12] = 0.5001f;
  const auto found = decode_outputs(out, 0.5f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FLOAT_EQ(found[0].score, 0.5001f);
}

TEST(ScrfdDecode, EqualScoresKeepStrideThenAnchorOrderThroughSortAndSuppression) {
  auto out = outputs(0.0f);
  // Scores are set in the reverse of the expected order; position in the tensors decides, not the
  // order of assignment.
  out[2].data[5] = 0.9f;    // stride 32
  out[1].data[7] = 0.9f;    // stride 16
  out[0].data[300] = 0.9f;  // stride 8, later anchor
  out[0].data[40] = 0.9f;   // stride 8, earlier anchor
  out[0].data[1000] = 0.95f;
  const auto found = decode_outputs(out, 0.5f);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].score, 0.95f);
  // Zero distances: every box is a point at its centre, so none overlaps.
  const auto kept = nms(found);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[1].x1, float((40 / 2 * 8) % 640));   // stride 8, anchor 40
  EXPECT_EQ(kept[2].x1, float((300 / 2 * 8) % 640));  // stride 8, anchor 300
  EXPECT_EQ(kept[3].x1, float((7 / 2 * 16) % 640));   // stride 16
  EXPECT_EQ(kept[4].x1, float((5 / 2 * 32) % 640));   // stride 32
}

TEST(ScrfdDecode, LongCandidateListsSortStablyByMerge) {
  auto out = outputs(0.0f);
  // Forty entries exceed the limit of 20 for insertion sort. Even anchors take one per cell, all
  // in the first grid row, so x rises by 8 with i and records the original order within each
  // score.
  for (size_t i = 0; i < 40; ++i) out[0].data[i * 2] = i % 2 ? 0.7f : 0.8f;
  const auto found = decode_outputs(out, 0.5f);
  ASSERT_EQ(found.size(), 40u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(found[i].score, 0.8f);
  for (size_t i = 1; i < 40; ++i) {
    if (found[i].score == found[i - 1].score) {
      EXPECT_LT(found[i - 1].x1, found[i].x1);  // same row, earlier anchor first
    }
  }
}

TEST(ScrfdNms, IouAtLimitKeepsAboveRemoves) {
  // With the +1 convention a is 10 x 10 = 100; b inside it.
  struct Case {
    float b_x2;
    size_t kept;
  };
  // In the last case b starts at 15 while a ends at 9, so the overlap width 9 - 15 + 1 is clamped
  // to 0.
  for (const Case& c : {Case{3, 2}, Case{4, 1}, Case{20, 2}}) {
    // b 4 wide: IoU 40 / 100 = 0.4 kept; 5 wide: 0.5 removed; far box kept.
    const float x1 = c.b_x2 == 20 ? 15.0f : 0.0f;
    const auto kept = nms({box(0, 0, 9, 9, 0.9f), box(x1, 0, c.b_x2, 9, 0.8f)});
    EXPECT_EQ(kept.size(), c.kept) << c.b_x2;
    EXPECT_EQ(kept[0].score, 0.9f);
  }
  EXPECT_EQ(nms({box(5, 5, 6, 6, 0.3f)}).size(), 1u);
  EXPECT_TRUE(nms({}).empty());
}

TEST(ScrfdDecode, MissingOrShortOutputsThrow) {
  auto out = outputs(0.0f);
  // Drops output 8, the key points of stride 32, which is looked up only after the other two
  // strides have decoded.
  out.pop_back();
  EXPECT_THROW(decode_outputs(out, 0.5f), std::runtime_error);
  out = outputs(0.0f);
  // Box rows of three values are too narrow even though the data matches the shape.
  out[4].shape = {3200, 3};
  out[4].data.resize(3200 * 3);
  EXPECT_THROW(decode_outputs(out, 0.5f), std::runtime_error);
  out = outputs(0.0f);
  // The data is untouched here; the extra leading dimension alone must be refused.
  out[6].shape = {1, 12800, 10};
  EXPECT_THROW(decode_outputs(out, 0.5f), std::runtime_error);
}

}  // namespace
}  // namespace zv::insightface
