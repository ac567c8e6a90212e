// The third colour kernel (HSL, colour editor, grading wheels) in the
// colour pipe against the CPU pipeline, with the twins' documented
// differences: the CPU smooths the HSL offsets over 5 × 5 pixels and fades
// the lightness offset twice, and the wheels' crossover weights are a
// quintic smoothstep on the CPU and a cubic one on the GPU.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image/file_bytes.hpp"
#include "common/image/png_decode.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/grading_wheels.hpp"
#include "portrait_retouching/color_grading/hsl_model.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using color_grading::ColorGradeParams;
using gpu::testing::worst_difference;
using gpu::testing::worst_relative_difference;

constexpr const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

class ColorGradeHsl : public gpu::testing::InstalledLiveContextTest {};

void put_hsl(float* px, float hue, float s, float l, float scale) {
  color_grading::hsl_to_rgb(hue, s, l, px);
  for (int k = 0; k < 3; ++k) px[k] *= scale;
}

// Hue 0 … 360 along x; down y the lightness rises from 0.03 to 0.95 while
// the saturation cycles through 1, 0.6, 0.25, 0.05 and 0, and every third
// row is scaled by 1.4 (values above white).
WorkingRgb hue_ramp(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  const float sats[5] = {1.0f, 0.6f, 0.25f, 0.05f, 0.0f};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      put_hsl(img.data.data() + 3 * (size_t(y) * w + x), 360.0f * float(x) / float(w), sats[y % 5],
              0.03f + 0.92f * float(y) / float(h - 1), y % 3 == 0 ? 1.4f : 1.0f);
  return img;
}

// Uniform tiles of kTile × kTile pixels: 48 hues (every 7.5 degrees, shifted
// by 2.9 on odd tile rows) across, one (saturation, lightness, scale) per
// tile row down. At a tile's centre the CPU's 5 × 5 smoothing of the HSL
// offsets sees only the tile, so the twins can be compared there.
constexpr uint32_t kTile = 5;
struct TileShade {
  float s, l, scale;
};
WorkingRgb hue_tiles(std::span<const TileShade> shades) {
  const uint32_t w = 48 * kTile, h = uint32_t(shades.size()) * kTile;
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t row = y / kTile;
      const TileShade& t = shades[row];
      put_hsl(img.data.data() + 3 * (size_t(y) * w + x), 7.5f * float(x / kTile) + (row % 2 ? 2.9f : 0.0f), t.s, t.l,
              t.scale);
    }
  return img;
}

// Every tile's centre pixel; with `min_chroma`, only tiles whose chroma in
// `source` reaches it.
std::vector<float> tile_centres(const WorkingRgb& img, const WorkingRgb* source = nullptr, float min_chroma = 0) {
  std::vector<float> out;
  for (uint32_t y = kTile / 2; y < img.height; y += kTile)
    for (uint32_t x = kTile / 2; x < img.width; x += kTile) {
      const size_t i = 3 * (size_t(y) * img.width + x);
      if (source && color_grading::rgb_to_hsl(source->data[i], source->data[i + 1], source->data[i + 2]).chroma <
                        min_chroma)
        continue;
      for (int k = 0; k < 3; ++k) out.push_back(img.data[i + k]);
    }
  return out;
}

// Every step-th pixel of `src`, each repeated as a kTile × kTile tile.
WorkingRgb tiled_samples(const WorkingRgb& src, uint32_t step) {
  const uint32_t w = src.width / step * kTile, h = src.height / step * kTile;
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        img.data[3 * (size_t(y) * w + x) + k] =
            src.data[3 * (size_t(y / kTile * step) * src.width + x / kTile * step) + k];
  return img;
}

Result<WorkingRgb> load_photo() {
  auto bytes = image_utils::read_file_bytes(kAstronaut);
  if (!bytes) return bytes.error();
  auto rgb8 = image_utils::decode_png_rgb8(*bytes);
  if (!rgb8) return rgb8.error();
  return working_rgb::from_srgb8(*rgb8);
}

WorkingRgb graded_on_gpu(const WorkingRgb& img, const ColorGradeParams& p) {
  auto gpu = grade_colors_gpu(img, p);
  EXPECT_TRUE(gpu.ok()) << gpu.message();
  return gpu.ok() ? *gpu : WorkingRgb{};
}

// Tolerance 1e-5 relative to the CPU value (at least 1) at the tile
// centres; lavapipe gave about 1e-6. Cosines, the hue arithmetic and the
// back conversion differ only in rounding there.
TEST_F(ColorGradeHsl, EachHueZoneMatchesTheCpuAtTileCentresWithinTheStatedTolerance) {
  const TileShade shades[] = {{1.0f, 0.5f, 1.0f}, {0.6f, 0.3f, 1.0f}, {0.8f, 0.7f, 1.5f}, {0.35f, 0.45f, 1.0f}};
  const WorkingRgb img = hue_tiles(shades);
  const char* zones[8] = {"red", "orange", "yellow", "green", "aqua", "blue", "purple", "magenta"};
  const char* parts[3] = {"hue", "sat", "lum"};
  for (int z = 0; z < 8; ++z)
    for (int c = 0; c < 3; ++c) {
      const std::string name = std::string(zones[z]) + " " + parts[c];
      SCOPED_TRACE(name);
      ColorGradeParams p;
      p.hsl[3 * z + c] = z % 2 ? -0.8f : 0.9f;
      const WorkingRgb gpu = graded_on_gpu(img, p);
      const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
      const float seen = worst_relative_difference(tile_centres(gpu), tile_centres(cpu));
      EXPECT_LT(seen, 1e-5f);
      EXPECT_GT(worst_difference(tile_centres(cpu), tile_centres(img)), 1e-2f);  // the zone did change tiles
      RecordProperty(name, ::testing::PrintToString(seen));
    }
  SCOPED_TRACE("all 24 values");
  ColorGradeParams p;
  for (int k = 0; k < 24; ++k) p.hsl[k] = std::sin(1.7f * float(k + 1));
  const WorkingRgb gpu = graded_on_gpu(img, p);
  EXPECT_LT(worst_relative_difference(tile_centres(gpu), tile_centres(*color_grading::grade_colors_cpu(img, p))),
            1e-5f);
}

// The colour editor works per pixel on both twins, so every pixel of the
// ramp is compared. Tolerance 2e-5 relative (at least 1); lavapipe gave
// about 2e-6. The lightness power and the cosine shoulder differ in their
// last bits.
TEST_F(ColorGradeHsl, ColourEditorMatchesTheCpuOnEveryPixelWithinTheStatedTolerance) {
  struct Case {
    const char* name;
    float centre, range, smoothness, hue, sat, lum, grain;
  } cases[] = {
      {"reds turned", 0, 30, 0.5f, 1.0f, 0, 0, 0},
      {"greens greyed, hard band", 120, 60, 0, 0, -0.8f, 0, 0},
      {"cyans saturated, soft band", 200, 90, 1, 0, 0.7f, 0, 0},
      {"magentas lightened across 0", 350, 30, 0.5f, 0, 0, 1.0f, 0},
      {"blues darkened", 240, 20, 0.3f, 0, 0, -1.0f, 0},
      {"hue turned below 0", 10, 40, 0.5f, -1.0f, 0, 0, 0},
      {"widest band, every shift", 45, 180, 1, 0.6f, -0.4f, 0.5f, 0},
      {"then grain", 30, 60, 0.5f, 0.5f, 0.3f, -0.3f, 0.6f},
  };
  const WorkingRgb img = hue_ramp(360, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    p.ce_hue_center = c.centre, p.ce_hue_range = c.range, p.ce_smoothness = c.smoothness;
    p.ce_hue_shift = c.hue, p.ce_sat_shift = c.sat, p.ce_lum_shift = c.lum;
    p.grain_amount = c.grain;
    const WorkingRgb gpu = graded_on_gpu(img, p);
    const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
    const float seen = worst_relative_difference(gpu.data, cpu.data);
    EXPECT_LT(seen, 2e-5f);
    EXPECT_GT(worst_difference(cpu.data, img.data), 1e-2f);
    RecordProperty(c.name, ::testing::PrintToString(seen));
  }
}

// The wheels as the kernel weighs them, built from the CPU's own tint step:
// cubic smoothstep weights, always divided by their total, and the
// luminance offsets added in every case.
void wheels_with_cubic_weights(const color_grading::WheelsPrepared& w, float* px) {
  const float t = std::clamp((color_grading::pp_lum(px[0], px[1], px[2]) - w.lo) / w.span, 0.0f, 1.0f);
  float hw = t * t * (3.0f - 2.0f * t), sw = 1.0f - hw, mw = 4.0f * sw * hw;
  const float total = sw + mw + hw;
  sw /= total, mw /= total, hw /= total;
  const float weight[4] = {sw, mw, hw, 1.0f};
  for (int k = 0; k < 4; ++k) color_grading::apply_tint_grading(px, w.tint[k], w.sat[k], weight[k]);
  const float delta = (w.lum[0] * sw + w.lum[1] * mw + w.lum[2] * hw + w.lum[3]) * 0.2f;
  for (int k = 0; k < 3; ++k) px[k] = color_grading::clamp0(px[k] + delta);
}

// Per pixel: outside the crossover (both weightings give pure shadow or
// pure highlight) the GPU must match the CPU pipeline; inside it, the CPU
// tint with the cubic weights. Returns the worst relative difference of
// each, and how many pixels lay outside.
struct WheelComparison {
  float outside = 0, inside = 0;
  size_t outside_pixels = 0;
};
WheelComparison compare_wheels(const WorkingRgb& img, const ColorGradeParams& p, const WorkingRgb& gpu,
                               const WorkingRgb& cpu) {
  ColorGradeParams sanitized = p;
  color_grading::sanitize(sanitized);
  const color_grading::WheelsPrepared w = color_grading::prepare_wheels(sanitized);
  WheelComparison r;
  for (size_t i = 0; i < img.data.size(); i += 3) {
    const float y = color_grading::pp_lum(img.data[i], img.data[i + 1], img.data[i + 2]);
    const std::span<const float> got(gpu.data.data() + i, 3);
    if (y <= w.lo || y >= w.lo + w.span) {
      r.outside = std::max(r.outside, worst_relative_difference(got, std::span(cpu.data.data() + i, 3)));
      ++r.outside_pixels;
    } else {
      float want[3] = {img.data[i], img.data[i + 1], img.data[i + 2]};
      wheels_with_cubic_weights(w, want);
      r.inside = std::max(r.inside, worst_relative_difference(got, want));
    }
  }
  return r;
}

// Tolerance 1e-5 relative (at least 1) on both sides of the crossover;
// lavapipe gave about 1e-6.
TEST_F(ColorGradeHsl, GradingWheelsMatchTheCpuOutsideTheCrossoverAndTheCubicWeightsInside) {
  struct Case {
    const char* name;
    void (*set)(ColorGradeParams&);
  } cases[] = {
      {"shadows", [](ColorGradeParams& p) { p.cg_shadow_hue = 200, p.cg_shadow_sat = 0.8f; }},
      {"midtones", [](ColorGradeParams& p) { p.cg_midtone_hue = 30, p.cg_midtone_sat = 1, p.cg_midtone_lum = 0.5f; }},
      {"highlights",
       [](ColorGradeParams& p) { p.cg_highlight_hue = 60, p.cg_highlight_sat = 0.6f, p.cg_highlight_lum = -0.4f; }},
      {"global tint", [](ColorGradeParams& p) { p.cg_global_hue = 0, p.cg_global_sat = 1; }},
      {"global luminance only", [](ColorGradeParams& p) { p.cg_global_lum = 1; }},
      {"shadow luminance only", [](ColorGradeParams& p) { p.cg_shadow_lum = -0.7f; }},
      {"balance 1, blending 0",
       [](ColorGradeParams& p) {
         p.cg_balance = 1, p.cg_blending = 0;
         p.cg_shadow_hue = 240, p.cg_shadow_sat = 0.7f, p.cg_highlight_hue = 40, p.cg_highlight_sat = 0.7f;
       }},
      {"balance -1, blending 1",
       [](ColorGradeParams& p) {
         p.cg_balance = -1, p.cg_blending = 1;
         p.cg_midtone_hue = 300, p.cg_midtone_sat = 0.9f, p.cg_midtone_lum = -0.3f;
       }},
      {"all four",
       [](ColorGradeParams& p) {
         p.cg_shadow_hue = 180, p.cg_shadow_sat = 0.5f, p.cg_shadow_lum = 0.2f;
         p.cg_midtone_hue = 90, p.cg_midtone_sat = 0.4f, p.cg_midtone_lum = -0.2f;
         p.cg_highlight_hue = 20, p.cg_highlight_sat = 0.3f, p.cg_highlight_lum = 0.3f;
         p.cg_global_hue = 270, p.cg_global_sat = 0.2f, p.cg_global_lum = -0.1f;
         p.cg_balance = 0.3f, p.cg_blending = 0.7f;
       }},
  };
  const WorkingRgb img = hue_ramp(360, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    c.set(p);
    const WorkingRgb gpu = graded_on_gpu(img, p);
    const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
    const WheelComparison r = compare_wheels(img, p, gpu, cpu);
    EXPECT_LT(r.outside, 1e-5f);
    EXPECT_LT(r.inside, 1e-5f);
    EXPECT_GT(r.outside_pixels, img.data.size() / 30);  // both sides are exercised
    EXPECT_GT(worst_difference(cpu.data, img.data), 1e-2f);
    RecordProperty(c.name, ::testing::PrintToString(std::max(r.outside, r.inside)));
  }
}

// All three stages on a real photo. The colour editor is compared on every
// pixel within 5e-5 (lavapipe gave 3.1e-5): the GPU's conversion takes the
// red branch of the hue when red lies within 1e-5 of the maximum, the
// CPU's within 1e-6, which moves the hue of photo pixels whose red and
// green nearly tie by up to 0.02 degrees. The wheels are compared as on the
// ramp (1e-5). The HSL offsets are smoothed on the CPU only, so the photo's
// HSL is compared at 1e-5 on tiles of its pixels as on the hue tiles (for a
// lightness offset only where the chroma reaches 0.06, below which the CPU
// fades it twice), and on the photo itself only in bulk: a mean difference
// below 8e-3 and 99% of the samples within 6e-2 (lavapipe gave at most
// 4.8e-3 and 3.9e-2, for the lightness offsets).
TEST_F(ColorGradeHsl, ARealPhotoMatchesTheCpuWithinTheStatedTolerances) {
  if (!std::filesystem::exists(kAstronaut)) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  auto photo = load_photo();
  ASSERT_TRUE(photo.ok()) << photo.message();
  {
    SCOPED_TRACE("colour editor");
    ColorGradeParams p;
    p.ce_hue_center = 20, p.ce_hue_range = 40, p.ce_hue_shift = 0.4f, p.ce_sat_shift = -0.3f, p.ce_lum_shift = 0.4f;
    const WorkingRgb cpu = *color_grading::grade_colors_cpu(*photo, p);
    EXPECT_LT(worst_relative_difference(graded_on_gpu(*photo, p).data, cpu.data), 5e-5f);
    EXPECT_GT(worst_difference(cpu.data, photo->data), 1e-2f);
  }
  {
    SCOPED_TRACE("wheels");
    ColorGradeParams p;
    p.cg_shadow_hue = 220, p.cg_shadow_sat = 0.6f, p.cg_highlight_hue = 45, p.cg_highlight_sat = 0.5f;
    p.cg_midtone_lum = 0.3f, p.cg_global_hue = 10, p.cg_global_sat = 0.2f;
    const WorkingRgb cpu = *color_grading::grade_colors_cpu(*photo, p);
    const WheelComparison r = compare_wheels(*photo, p, graded_on_gpu(*photo, p), cpu);
    EXPECT_LT(r.outside, 1e-5f);
    EXPECT_LT(r.inside, 1e-5f);
    EXPECT_GT(r.outside_pixels, 1000u);
  }
  const WorkingRgb tiles = tiled_samples(*photo, 4);
  struct HslCase {
    const char* name;
    std::vector<std::pair<int, float>> values;
    float min_chroma;
  } hsl_cases[] = {
      {"hsl hue and saturation", {{0, 0.5f}, {4, -0.6f}, {3, 0.8f}, {16, 0.7f}, {22, -0.5f}}, 0},
      {"hsl lightness", {{2, 0.9f}, {5, -0.7f}, {8, 0.6f}, {23, -0.5f}}, 0.06f},
  };
  for (const HslCase& c : hsl_cases) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    for (auto [k, v] : c.values) p.hsl[k] = v;
    const WorkingRgb cpu = *color_grading::grade_colors_cpu(tiles, p);
    const std::vector<float> want = tile_centres(cpu, &tiles, c.min_chroma);
    EXPECT_LT(worst_relative_difference(tile_centres(graded_on_gpu(tiles, p), &tiles, c.min_chroma), want), 1e-5f);
    EXPECT_GT(worst_difference(want, tile_centres(tiles, &tiles, c.min_chroma)), 1e-2f);
    EXPECT_GT(want.size(), tiles.data.size() / 25 / 4);  // a quarter of the tiles at least

    const WorkingRgb native_cpu = *color_grading::grade_colors_cpu(*photo, p);
    const WorkingRgb native_gpu = graded_on_gpu(*photo, p);
    ASSERT_EQ(native_gpu.data.size(), native_cpu.data.size());
    std::vector<float> diff(native_cpu.data.size());
    double sum = 0;
    for (size_t i = 0; i < diff.size(); ++i) sum += diff[i] = std::abs(native_gpu.data[i] - native_cpu.data[i]);
    std::nth_element(diff.begin(), diff.begin() + diff.size() * 99 / 100, diff.end());
    const double mean = sum / double(diff.size());
    EXPECT_LT(mean, 8e-3);
    EXPECT_LT(diff[diff.size() * 99 / 100], 6e-2f);
    RecordProperty(std::string(c.name) + " photo mean", std::to_string(mean));
    RecordProperty(std::string(c.name) + " photo p99", std::to_string(diff[diff.size() * 99 / 100]));
  }
}

// The hue of a pixel's output, from the CPU's model.
float hue_of(const WorkingRgb& img, size_t pixel) {
  return color_grading::rgb_to_hsl(img.data[3 * pixel], img.data[3 * pixel + 1], img.data[3 * pixel + 2]).hue;
}

WorkingRgb uniform(uint32_t w, uint32_t h, float r, float g, float b) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (size_t i = 0; i < img.data.size(); i += 3) img.data[i] = r, img.data[i + 1] = g, img.data[i + 2] = b;
  return img;
}

TEST_F(ColorGradeHsl, DocumentedDifferencesFromTheCpu) {
  ColorGradeParams red_hue;
  red_hue.hsl[0] = 1.0f;
  {
    SCOPED_TRACE("a lone red pixel turns by 1.2 degrees on the CPU, 30 on the GPU");
    WorkingRgb img = uniform(9, 9, 0.4f, 0.4f, 0.4f);
    const size_t centre = 4 * 9 + 4;
    img.data[3 * centre] = 1, img.data[3 * centre + 1] = 0, img.data[3 * centre + 2] = 0;
    EXPECT_NEAR(hue_of(*color_grading::grade_colors_cpu(img, red_hue), centre), 1.2f, 1e-3f);
    const WorkingRgb gpu = graded_on_gpu(img, red_hue);
    EXPECT_NEAR(hue_of(gpu, centre), 30.0f, 1e-3f);
    for (size_t i = 0; i < img.data.size(); ++i) {  // the greys around it are untouched
      if (i / 3 != centre) {
        ASSERT_EQ(gpu.data[i], img.data[i]) << i;
      }
    }
  }
  {
    SCOPED_TRACE("a uniformly red frame turns by 30 degrees on both");
    const WorkingRgb img = uniform(7, 6, 1, 0, 0);
    EXPECT_NEAR(hue_of(graded_on_gpu(img, red_hue), 20), 30.0f, 1e-3f);
    EXPECT_NEAR(hue_of(*color_grading::grade_colors_cpu(img, red_hue), 20), 30.0f, 1e-3f);
  }
  {
    SCOPED_TRACE("below a chroma of 0.06 the CPU fades the lightness offset twice");
    // Chroma 0.03: fade 0.5. A lightness offset of 1 moves l by 0.125 · 0.5
    // on the GPU and 0.125 · 0.25 on the CPU; hue offsets agree.
    const WorkingRgb img = uniform(7, 7, 0.53f, 0.5f, 0.5f);
    const float l = 0.515f;
    ColorGradeParams lum;
    lum.hsl[2] = 1.0f;
    const auto light = [](const WorkingRgb& out) {
      return color_grading::rgb_to_hsl(out.data[0], out.data[1], out.data[2]).l;
    };
    EXPECT_NEAR(light(graded_on_gpu(img, lum)), l * (1 + 0.125f * 0.5f), 1e-5f);
    EXPECT_NEAR(light(*color_grading::grade_colors_cpu(img, lum)), l * (1 + 0.125f * 0.25f), 1e-5f);
    const WorkingRgb gpu = graded_on_gpu(img, red_hue), cpu = *color_grading::grade_colors_cpu(img, red_hue);
    EXPECT_LT(worst_relative_difference(gpu.data, cpu.data), 1e-5f);
    EXPECT_NEAR(hue_of(gpu, 0), 15.0f, 1e-2f);
  }
  {
    SCOPED_TRACE("crossover weights at Y = 0.35: quintic on the CPU, cubic on the GPU");
    // Luminance offsets alone show each wheel's weight: Δ = 0.2 · weight.
    const WorkingRgb img = uniform(4, 4, 0.35f, 0.35f, 0.35f);
    const float y = color_grading::pp_lum(0.35f, 0.35f, 0.35f);
    const struct {
      float ColorGradeParams::*lum;
      float cpu, gpu;
    } wheels[] = {{&ColorGradeParams::cg_shadow_lum, 0.6538f, 0.5524f},
                  {&ColorGradeParams::cg_midtone_lum, 0.2707f, 0.3453f},
                  {&ColorGradeParams::cg_highlight_lum, 0.0755f, 0.1023f}};
    for (const auto& w : wheels) {
      ColorGradeParams p;
      p.*w.lum = 1.0f;
      EXPECT_NEAR(graded_on_gpu(img, p).data[5] - y, 0.2f * w.gpu, 1e-4f);
      EXPECT_NEAR(color_grading::grade_colors_cpu(img, p)->data[5] - y, 0.2f * w.cpu, 1e-4f);
    }
  }
}

// A neutral panel leaves the frame bit for bit, and so does a stage that
// runs but whose band no pixel falls in: negatives and values above 1 are
// kept where the CPU keeps them.
TEST_F(ColorGradeHsl, NeutralValuesAndUntouchedPixelsKeepTheirBits) {
  const WorkingRgb img = gpu::testing::noisy_frame(67, 19);
  auto same_bits = [](const WorkingRgb& a, const WorkingRgb& b) {
    return a.data.size() == b.data.size() && std::memcmp(a.data.data(), b.data.data(), a.data.size() * 4) == 0;
  };
  struct Case {
    const char* name;
    void (*set)(ColorGradeParams&);
  } cases[] = {
      {"hues, band and crossover set, every amount 0",
       [](ColorGradeParams& p) {
         p.cg_shadow_hue = 120, p.cg_global_hue = 300, p.cg_blending = 0.9f, p.cg_balance = -0.4f;
         p.ce_hue_center = 200, p.ce_hue_range = 90, p.ce_smoothness = 1;
       }},
      {"colour editor on a zero-width band no hue meets",
       [](ColorGradeParams& p) { p.ce_hue_center = 123.456f, p.ce_hue_range = 0, p.ce_sat_shift = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    c.set(p);
    EXPECT_TRUE(same_bits(graded_on_gpu(img, p), img));
    EXPECT_TRUE(same_bits(*color_grading::grade_colors_cpu(img, p), img));
  }
  // The wheels clamp every pixel at 0 when they run, on both twins, and
  // keep values above 1.
  ColorGradeParams p;
  p.cg_global_lum = -0.5f;
  const WorkingRgb gpu = graded_on_gpu(img, p);
  EXPECT_EQ(*std::min_element(gpu.data.begin(), gpu.data.end()), 0.0f);
  EXPECT_GT(*std::max_element(gpu.data.begin(), gpu.data.end()), 1.4f);
  EXPECT_LT(worst_relative_difference(gpu.data, color_grading::grade_colors_cpu(img, p)->data), 1e-6f);
}

}  // namespace
}  // namespace zv::gpu::ops
