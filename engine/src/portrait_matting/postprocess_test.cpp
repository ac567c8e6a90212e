// The matting postprocess: the erosion plan, the box filter and the
// foreground estimate against plain reference loops, and the hair bleed's
// rules.
#include "portrait_matting/postprocess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/log/log_capture.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::portrait_matting {
namespace {

RgbaImage random_cutout(uint32_t w, uint32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  RgbaImage im{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (auto& b : im.data) b = uint8_t(rng() & 0xFF);
  // Runs of fully opaque and fully clear pixels as a real matte has.
  for (size_t i = 0; i < im.pixels(); ++i) {
    const unsigned r = rng() % 4;
    if (r == 0) im.data[i * 4 + 3] = 0;
    if (r == 1) im.data[i * 4 + 3] = 255;
  }
  return im;
}

// The filter as its definition reads: window sums with edge repetition.
std::vector<float> reference_blur(const std::vector<float>& src, int w, int h, int c, int k) {
  const int lo = k % 2 ? (k - 1) / 2 : k / 2 - 1;  // samples left of x
  auto at = [&](const std::vector<float>& p, int x, int y, int ch) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return double(p[(size_t(y) * w + x) * c + ch]);
  };
  std::vector<float> tmp(src.size()), out(src.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < c; ++ch) {
        double s = 0;
        for (int i = x - lo; i < x - lo + k; ++i) s += at(src, i, y, ch);
        tmp[(size_t(y) * w + x) * c + ch] = float(s / k);
      }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < c; ++ch) {
        double s = 0;
        for (int i = y - lo; i < y - lo + k; ++i) s += at(tmp, x, i, ch);
        out[(size_t(y) * w + x) * c + ch] = float(s / k);
      }
  return out;
}

using Blur = std::vector<float> (*)(const std::vector<float>&, int, int, int, int);

// The library's box filter over whole planes.
std::vector<float> whole_plane_blur(const std::vector<float>& src, int w, int h, int c, int k) {
  std::vector<float> out(src.size());
  box_blur(src.data(), uint32_t(w), uint32_t(h), c, k, out.data());
  return out;
}

// Both blur-fusion passes written out per pixel over whole planes.
std::vector<uint8_t> reference_refine(const RgbaImage& cut, Blur blur = reference_blur) {
  const int w = int(cut.width), h = int(cut.height);
  const size_t n = cut.pixels();
  std::vector<float> img(n * 3), alpha(n);
  for (size_t i = 0; i < n; ++i) {
    // Scaled by the reciprocal, as the production pass scales.
    for (int c = 0; c < 3; ++c) img[i * 3 + c] = float(cut.data[i * 4 + c]) * (1.f / 255.f);
    alpha[i] = float(cut.data[i * 4 + 3]) * (1.f / 255.f);
  }
  std::vector<float> f = img, b = img;
  for (int k : {90, 6}) {
    const auto ab = blur(alpha, w, h, 1, k);
    std::vector<float> fa(n * 3), ba(n * 3);
    for (size_t i = 0; i < n * 3; ++i) {
      fa[i] = f[i] * alpha[i / 3];
      ba[i] = b[i] * (1 - alpha[i / 3]);
    }
    fa = blur(fa, w, h, 3, k);
    ba = blur(ba, w, h, 3, k);
    for (size_t i = 0; i < n * 3; ++i) {
      const float inv_f = 1.f / (ab[i / 3] + 0.00001f), inv_b = 1.f / ((1 - ab[i / 3]) + 0.00001f);
      const float a = alpha[i / 3], fb = fa[i] * inv_f, bb = ba[i] * inv_b;
      f[i] = std::clamp(fb + a * (img[i] - a * fb - (1 - a) * bb), 0.f, 1.f);
      b[i] = bb;
    }
  }
  std::vector<uint8_t> out = cut.data;
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = uint8_t(std::clamp(std::round(f[i * 3 + c] * 255.f), 0.f, 255.f));
  return out;
}

TEST(MattingErosion, PassesFollowTheEdgeSettingAndTheShorterSide) {
  struct Case {
    std::optional<float> e;
    uint32_t w, h, passes;
    float fraction;
  } cases[] = {
      {std::nullopt, 4000, 6000, 0, 0.f}, {0.f, 4000, 6000, 0, 0.f},    {-1.f, 4000, 6000, 0, 0.f},
      {0.000001f, 4000, 6000, 0, 0.f},    {1.f, 4000, 6000, 20, 0.f},   {1.f, 10000, 10000, 25, 0.f},
      {1.f, 300, 300, 2, 0.f},            {0.5f, 4000, 6000, 10, 0.5f}, {0.5f, 300, 399, 1, 0.5f},
      {7.f, 4000, 6000, 20, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.e.value_or(-99)) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const ErosionPlan p = erosion_plan(c.e, c.w, c.h);
    EXPECT_EQ(p.passes, c.passes);
    EXPECT_NEAR(p.fraction, c.fraction, 0.0001f);
  }
}

TEST(MattingErosion, OnePassIsTheInsideMinimumAndAHalfPassMixesTwo) {
  RgbaImage im{3, 3, std::vector<uint8_t>(36, 255)};
  im.data[3] = 0;  // top-left corner clear
  const RgbaImage one = erode_alpha(im);
  const uint8_t want[9] = {0, 0, 255, 0, 0, 255, 255, 255, 255};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(one.data[size_t(i) * 4 + 3], want[i]) << i;
  EXPECT_EQ(one.data[0], 255);  // colour unchanged

  // 400 x 300: R = 2, edge 0.5 gives one pass and half of the second.
  RgbaImage cut{400, 300, std::vector<uint8_t>(size_t(400) * 300 * 4, 255)};
  for (uint32_t y = 0; y < 300; ++y)
    for (uint32_t x = 0; x < 100; ++x) cut.data[(size_t(y) * 400 + x) * 4 + 3] = 0;
  const RgbaImage two = erode_alpha(erode_alpha(cut));
  const RgbaImage out = postprocess_matting_output(cut, 0.5f);
  const auto alpha = [](const RgbaImage& i, uint32_t x) { return int(i.data[(size_t(150) * 400 + x) * 4 + 3]); };
  EXPECT_EQ(alpha(two, 100), 0);
  EXPECT_EQ(alpha(two, 101), 0);
  EXPECT_EQ(alpha(out, 100), 0);    // gone in both passes
  EXPECT_EQ(alpha(out, 101), 128);  // 255 after one, 0 after two: 127.5 rounds up
  EXPECT_EQ(alpha(out, 102), 255);
}

TEST(MattingBoxBlur, MatchesTheWindowDefinitionAcrossStripsAndSmallPictures) {
  struct Case {
    int w, h, c, k;
  } cases[] = {{1100, 23, 3, 90}, {1100, 23, 1, 6}, {1030, 40, 3, 5}, {3, 2, 3, 90}, {1, 1, 1, 6}, {257, 9, 1, 1}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " c" + std::to_string(c.c) + " k" +
                 std::to_string(c.k));
    std::vector<float> src(size_t(c.w) * c.h * c.c);
    for (auto& v : src) v = float(rng() % 1000) / 999.f;
    std::vector<float> dst(src.size(), -1.f);
    box_blur(src.data(), uint32_t(c.w), uint32_t(c.h), c.c, c.k, dst.data());
    const auto want = reference_blur(src, c.w, c.h, c.c, c.k);
    for (size_t i = 0; i < dst.size(); ++i) ASSERT_NEAR(dst[i], want[i], 2e-5f) << i;
  }
}

TEST(MattingRefineFg, BothPassesMatchTheReferenceAndOpaquePixelsKeepTheirColour) {
  for (auto [w, h] : {std::pair{1030u, 40u}, std::pair{7u, 5u}, std::pair{1u, 1u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    RgbaImage cut = random_cutout(w, h, w * 31 + h);
    const std::vector<uint8_t> want = reference_refine(cut);
    const RgbaImage before = cut;
    refine_fg(cut);
    int off = 0;
    for (size_t i = 0; i < cut.data.size(); ++i) {
      ASSERT_LE(std::abs(int(cut.data[i]) - int(want[i])), 1) << i;
      off += cut.data[i] != want[i];
      if (i % 4 == 3) {
        ASSERT_EQ(cut.data[i], before.data[i]);  // alpha untouched
      }
      if (i % 4 != 3 && before.data[i / 4 * 4 + 3] == 255) {
        ASSERT_EQ(cut.data[i], before.data[i]);
      }
    }
    EXPECT_LT(off, int(cut.data.size() / 100) + 1);  // rounding ties only
  }
}

// Strips streamed row by row give the bytes whole-plane blurs give, on one
// thread and on the pool, across strip edges, on dark pictures whose tiny
// background estimates make the second pass's sums round, and on a whole
// photo, where the first window's leaving rows are taken off for most rows.
TEST(MattingRefineFg, StreamedStripsGiveTheBytesOfWholePlaneBlursOnAnyThreadCount) {
  struct Case {
    uint32_t w, h;
    bool dark;
  } cases[] = {{1100, 60, false}, {1600, 97, true}, {2100, 30, false}, {513, 140, true}, {7, 5, false}, {1, 1, false},
               {2, 200, true}, {2000, 1333, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.dark ? " dark" : ""));
    RgbaImage cut = random_cutout(c.w, c.h, c.w * 7 + c.h);
    if (c.dark) {
      for (size_t i = 0; i < cut.data.size(); ++i) {
        if (i % 4 != 3) cut.data[i] %= 3;
      }
    }
    const std::vector<uint8_t> want = reference_refine(cut, whole_plane_blur);
    for (int threads : {1, 0}) {
      set_parallel_threads(threads);
      RgbaImage got = cut;
      refine_fg(got);
      EXPECT_TRUE(got.data == want) << "threads " << threads;
    }
  }
}

TEST(MattingRefineFg, AClearPixelTakesTheForegroundColourAroundIt) {
  RgbaImage cut{40, 10, std::vector<uint8_t>(size_t(40) * 10 * 4, 0)};
  for (size_t i = 0; i < cut.pixels(); ++i) {
    const bool subject = i % 40 < 20;
    cut.data[i * 4 + (subject ? 0 : 1)] = 255;  // red subject, green background
    cut.data[i * 4 + 3] = subject ? 255 : 0;
  }
  refine_fg(cut);
  const uint8_t* p = &cut.data[(size_t(5) * 40 + 21) * 4];
  EXPECT_GT(p[0], 200);  // red from the subject
  EXPECT_LT(p[1], 50);   // the old green is gone
}

TEST(MattingHairBleed, OnlyHalfTransparentPixelsTakeTheirMostOpaqueNeighboursColour) {
  // One row: own pixel at x = 2, neighbours at x = 0, 1, 3, 4.
  const auto run = [](std::vector<std::array<uint8_t, 4>> px) {
    RgbaImage im{uint32_t(px.size()), 1, {}};
    for (auto& p : px) im.data.insert(im.data.end(), p.begin(), p.end());
    return hair_bleed(im);
  };
  const float t = std::min(239.f / 255.f * 0.38f, 0.38f);
  const auto out = run({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 16}, {200, 100, 0, 255}, {0, 0, 0, 0}});
  EXPECT_EQ(out.data[8], uint8_t(std::round(200 * t)));
  EXPECT_EQ(out.data[9], uint8_t(std::round(100 * t)));
  EXPECT_EQ(out.data[11], 16);
  for (uint8_t a : {uint8_t(15), uint8_t(240)}) {
    const auto same = run({{0, 0, 0, 0}, {0, 0, 0, 0}, {9, 9, 9, a}, {200, 100, 0, 255}, {0, 0, 0, 0}});
    EXPECT_EQ(same.data[8], 9) << int(a);
  }
  // Equal highest alphas: the first met (leftmost in the row) wins.
  const auto tie = run({{100, 0, 0, 200}, {0, 0, 0, 0}, {0, 0, 0, 100}, {0, 0, 100, 200}, {0, 0, 0, 0}});
  EXPECT_GT(tie.data[8], 0);
  EXPECT_EQ(tie.data[10], 0);
}

TEST(MattingPostprocess, AnEmptyCutOutComesBackEmptyWithAllFourLines) {
  log::testing::ScopedCapture logs;
  const RgbaImage out = postprocess_matting_output(RgbaImage{}, 1.f);
  EXPECT_TRUE(out.data.empty());
  for (const char* line : {"postprocess erode_alpha: ", "postprocess refine_fg(r=90): ", "postprocess hair_bleed: ",
                           "postprocess 合计: "}) {
    EXPECT_EQ(logs.count(log::Level::Info, std::string("[PortraitMatting] ") + line), 1u) << line;
  }
}

}  // namespace
}  // namespace zv::portrait_matting
