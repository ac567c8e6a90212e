/*
 * Checks the CPU body flow against values worked out by hand, then against plane_by_plane, a plain
 * reference that holds each intermediate image in full. uniform_model supplies a constant flow, or
 * a crop whose flow the test then fills with random values. The placement tests pass no_pose and
 * leave `extra` off, so they see the model's part alone; the last test turns the slimming flow on.
 */
#include "portrait_retouching/body/ai_body_flow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace zv::fbbr {
namespace {

// The padding is a twentieth of the box on each side, rounded down: a box of 30 gets 1 and a
// padded crop of 32. Sampling a constant flow gives the constant back, so expected values depend
// on the scale, the fade and the filter but not on the interpolation.
FbbrFlowResult uniform_model(float dx, float dy, uint32_t left, uint32_t top, uint32_t w, uint32_t h, uint32_t img_w,
                             uint32_t img_h) {
  FbbrFlowResult m;
  m.flow.resize(256 * 256 * 2);
  for (std::size_t i = 0; i < m.flow.size(); i += 2) m.flow[i] = dx, m.flow[i + 1] = dy;
  m.crop.left = left, m.crop.top = top, m.crop.width = w, m.crop.height = h;
  m.crop.pad_x = w / 20, m.crop.pad_y = h / 20;
  m.crop.padded_width = w + 2 * m.crop.pad_x, m.crop.padded_height = h + 2 * m.crop.pad_y;
  m.img_w = img_w, m.img_h = img_h;
  return m;
}

BodyPose no_pose() { return {std::vector<std::pair<float, float>>(17, {0, 0}), std::vector<float>(17, 0.0f)}; }

TEST(AiBodyFlowGeometry, ScaleAndDiffuseFrame) {
  FbbrCrop c;
  c.width = 546, c.height = 819, c.padded_width = 600, c.padded_height = 900;
  const DiffuseGeometry g = diffuse_geometry(c, 0.5f);
  // 600 × 0.2 × 0.5; the scale follows the padded size, while the frame below follows the box
  // itself.
  EXPECT_FLOAT_EQ(g.scale_x, 60.0f);
  EXPECT_FLOAT_EQ(g.scale_y, 90.0f);
  EXPECT_EQ(g.diffuse_w, 182u);
  EXPECT_EQ(g.diffuse_h, 273u);
  // 2 / 3 is 0 in whole numbers and is raised to 1; 5 / 3 is already 1.
  c.width = 2, c.height = 5;
  EXPECT_EQ(diffuse_geometry(c, 1.0f).diffuse_w, 1u);
  EXPECT_EQ(diffuse_geometry(c, 1.0f).diffuse_h, 1u);
}

TEST(AiBodyFlowFilter, VectorsLoseThreePixels) {
  struct Case {
    float dx, dy, want_x, want_y;
  };
  // A length of exactly 3 vanishes too, and (−5, 0) keeps its sign: the direction survives, only
  // the length drops.
  for (const Case& c : {Case{3, 0, 0, 0}, Case{0, -2.5f, 0, 0}, Case{3, 4, 1.2f, 1.6f}, Case{-5, 0, -2, 0},
                        Case{0, 0, 0, 0}}) {
    float v[2] = {c.dx, c.dy};
    filter_flow_by_magnitude(v, 1);
    EXPECT_NEAR(v[0], c.want_x, 1e-5) << c.dx << "," << c.dy;
    EXPECT_NEAR(v[1], c.want_y, 1e-5) << c.dx << "," << c.dy;
  }
}

TEST(AiBodyFlowPlacement, BoxKeepsTheFlowAndTheFrameFadesIt) {
  // Box 30 × 30 at (20, 10), frame 10 wide; padded crop 32, scale 32 × 0.2 × 2.5 = 16:
  // 0.5 model units are 8 pixels, 5 after the filter.
  const FbbrFlowResult m = uniform_model(0.5f, 0.0f, 20, 10, 30, 30, 100, 80);
  const auto flow = ai_body_flow_cpu(m, 2.5f, no_pose(), {0, 0, 0, 0}, nullptr, false);
  ASSERT_EQ(flow.size(), 100u * 80u * 2u);
  auto dx = [&](uint32_t x, uint32_t y) { return flow[(std::size_t(y) * 100 + x) * 2]; };
  struct Case {
    uint32_t x, y;
    float want;
  };
  // The fade at x = 15 comes from frame column 15 + 10 − 20 = 5, so 5 / 10 of 8 pixels. At y = 40
  // the frame row is 40 + 10 − 10 = 40, the first past the box, with weight 0.9.
  for (const Case& c : {Case{35, 25, 5.0f},   // inside the box
                        Case{15, 25, 1.0f},   // halfway into the frame: 4 px, 1 after the filter
                        Case{12, 25, 0.0f},   // 1.6 px faded: at most 3 px vanish
                        Case{10, 25, 0.0f},   // first frame column: ramp 0
                        Case{59, 25, 0.0f},   // last frame column: ramp 0
                        Case{60, 25, 0.0f},   // beyond the frame
                        Case{35, 40, 4.2f},   // first row below the box: 0.9 × 8 − 3
                        Case{90, 70, 0.0f}}) {
    EXPECT_NEAR(dx(c.x, c.y), c.want, 1e-4) << c.x << "," << c.y;
  }
}

TEST(AiBodyFlowPlacement, BoxAtTheImageCornerKeepsThePastedPart) {
  // The frame starts at −10 on both axes, so its upper and left parts fall off the image. It ends
  // at 39, where frame column 49 has weight 0.
  const FbbrFlowResult m = uniform_model(0.5f, 0.0f, 0, 0, 30, 30, 40, 40);
  const auto flow = ai_body_flow_cpu(m, 2.5f, no_pose(), {0, 0, 0, 0}, nullptr, false);
  EXPECT_NEAR(flow[0], 5.0f, 1e-4);                            // (0, 0) lies inside the box
  EXPECT_NEAR(flow[(std::size_t(39) * 40 + 39) * 2], 0.0f, 1e-6);  // far corner of the frame
}

TEST(AiBodyFlowPlacement, StrengthZeroGivesNothing) {
  const FbbrFlowResult m = uniform_model(0.5f, 0.3f, 20, 10, 30, 30, 100, 80);
  const auto flow = ai_body_flow_cpu(m, 0.0f, no_pose(), {0, 0, 0, 0}, nullptr, false);
  // Exact comparison holds because the filter writes a plain 0 for vectors that vanish.
  EXPECT_EQ(flow, std::vector<float>(flow.size(), 0.0f));
}

// The chain written out plane by plane: crop flow, scale, box, frame,
// canvas with margins, result, filter.
std::vector<float> plane_by_plane(const FbbrFlowResult& m, float strength) {
  const FbbrCrop& c = m.crop;
  const DiffuseGeometry g = diffuse_geometry(c, strength);
  const uint32_t pw = c.padded_width, ph = c.padded_height;
  std::vector<float> crop(std::size_t(pw) * ph * 2);
  for (uint32_t y = 0; y < ph; ++y)
    for (uint32_t x = 0; x < pw; ++x) {
      const float sx = std::max((x + 0.5f) * 256.0f / float(pw) - 0.5f, 0.0f);
      const float sy = std::max((y + 0.5f) * 256.0f / float(ph) - 0.5f, 0.0f);
      // No upper clamp is needed here while the padded crop is at most 256 wide and high: its last
      // pixel maps to 255.5 − 128 / pw, which is 255 at most. The largest padded side in the cases
      // is 132.
      const uint32_t x0 = uint32_t(std::floor(sx)), y0 = uint32_t(std::floor(sy));
      const uint32_t x1 = std::min(x0 + 1, 255u), y1 = std::min(y0 + 1, 255u);
      const float fx = sx - float(x0), fy = sy - float(y0);
      for (uint32_t k = 0; k < 2; ++k) {
        auto at = [&](uint32_t xx, uint32_t yy) { return m.flow[yy * 512 + xx * 2 + k]; };
        crop[(std::size_t(y) * pw + x) * 2 + k] = (at(x0, y0) * (1 - fx) * (1 - fy) + at(x1, y0) * fx * (1 - fy) +
                                                   at(x0, y1) * (1 - fx) * fy + at(x1, y1) * fx * fy) *
                                                  (k == 0 ? g.scale_x : g.scale_y);
      }
    }
  const uint32_t fw = c.width + 2 * g.diffuse_w, fh = c.height + 2 * g.diffuse_h;
  std::vector<float> frame(std::size_t(fw) * fh * 2);
  auto ramp = [](int64_t i, int64_t d, int64_t n) {
    return i < d ? float(i) / float(d) : i >= d + n ? 1.0f - float(i - d - n + 1) / float(d) : 1.0f;
  };
  for (uint32_t gy = 0; gy < fh; ++gy)
    for (uint32_t i = 0; i < fw; ++i) {
      const int64_t bx = std::clamp<int64_t>(int64_t(i) - g.diffuse_w, 0, c.width - 1);
      const int64_t by = std::clamp<int64_t>(int64_t(gy) - g.diffuse_h, 0, c.height - 1);
      // The weight is applied before the filter, the same order as in the code under test.
      const float w = std::max(ramp(i, g.diffuse_w, c.width) * ramp(gy, g.diffuse_h, c.height), 0.0f);
      for (int k = 0; k < 2; ++k)
        frame[(std::size_t(gy) * fw + i) * 2 + k] =
            crop[(std::size_t(by + c.pad_y) * pw + std::size_t(bx + c.pad_x)) * 2 + k] * w;
    }
  // The canvas is the image with a margin of one frame width on each side. A frame pasted at
  // (left, top) therefore starts at image position left − diffuse_w without a negative index.
  const uint32_t cw = m.img_w + 2 * g.diffuse_w, chh = m.img_h + 2 * g.diffuse_h;
  std::vector<float> canvas(std::size_t(cw) * chh * 2, 0.0f);
  // The frame may run past the canvas: in the third case it ends at row 70 + 101 = 171 while the
  // canvas has 170 rows, so the last one is dropped.
  for (uint32_t r = c.top; r < c.top + fh && r < chh; ++r) {
    const uint32_t n = std::min(cw - c.left, fw);
    std::copy_n(&frame[std::size_t(r - c.top) * fw * 2], n * 2, &canvas[(std::size_t(r) * cw + c.left) * 2]);
  }
  std::vector<float> out(std::size_t(m.img_w) * m.img_h * 2);
  for (uint32_t y = 0; y < m.img_h; ++y) {
    // Skips the margins, so canvas position (diffuse_w, diffuse_h) becomes image pixel (0, 0).
    std::copy_n(&canvas[(std::size_t(y + g.diffuse_h) * cw + g.diffuse_w) * 2], m.img_w * 2,
                &out[std::size_t(y) * m.img_w * 2]);
    filter_flow_by_magnitude(&out[std::size_t(y) * m.img_w * 2], m.img_w);
  }
  return out;
}

TEST(AiBodyFlowPlacement, MatchesThePlaneByPlaneChain) {
  // The fixed seed repeats the same flow on each run.
  std::mt19937 rng(5);
  // In the first case the scales are 98 × 0.16 = 15.68 and 132 × 0.16 = 21.12, so the components
  // reach at most about 3.1 and 4.2 pixels, around the filter's limit of 3.
  std::uniform_real_distribution<float> value(-0.2f, 0.2f);
  struct Case {
    uint32_t left, top, w, h, img_w, img_h;
  };
  // A box well inside the image, one that fills it, and one whose last row lies just below the
  // image's bottom edge.
  for (const Case& c : {Case{30, 20, 90, 120, 200, 180}, Case{0, 0, 60, 50, 60, 50}, Case{100, 70, 97, 61, 200, 130}}) {
    FbbrFlowResult m = uniform_model(0, 0, c.left, c.top, c.w, c.h, c.img_w, c.img_h);
    for (float& v : m.flow) v = value(rng);
    const auto got = ai_body_flow_cpu(m, 0.8f, no_pose(), {0, 0, 0, 0}, nullptr, false);
    const auto want = plane_by_plane(m, 0.8f);
    ASSERT_EQ(got.size(), want.size());
    float worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
    EXPECT_LT(worst, 1e-5f) << c.left << "," << c.top;
  }
}

TEST(AiBodyFlowExtra, SlimmingFlowIsAddedOnlyWhenAskedFor) {
  BodyPose pose = no_pose();
  const std::pair<int, std::pair<float, float>> points[] = {{5, {70, 40}}, {6, {30, 40}}, {11, {65, 90}}, {12, {35, 90}}};
  // The other points keep score 0, so these four are the ones with a score to build the slimming
  // flow from.
  for (const auto& [k, p] : points) pose.points[std::size_t(k)] = p, pose.scores[std::size_t(k)] = 0.9f;
  const FbbrFlowResult m = uniform_model(0.5f, 0.0f, 20, 10, 30, 30, 100, 120);
  const SlimmingStrengths waist{0, 0, 1, 0};
  const auto plain = ai_body_flow_cpu(m, 2.5f, pose, waist, nullptr, false);
  const auto with = ai_body_flow_cpu(m, 2.5f, pose, waist, nullptr, true);
  const auto extra = gather_extra_body_flow(pose, 100, 120, waist, nullptr);
  // With an all-zero slimming flow the sums below would hold even if nothing were added.
  ASSERT_NE(extra, std::vector<float>(extra.size(), 0.0f));
  // The plain sum also shows that the slimming part does not pass through the 3-pixel filter.
  for (std::size_t i = 0; i < with.size(); ++i) ASSERT_FLOAT_EQ(with[i], plain[i] + extra[i]) << i;
}

}  // namespace
}  // namespace zv::fbbr
