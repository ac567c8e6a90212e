#pragma once

// The one postprocess every matting path runs on a cut-out before it is
// shown, written or laid over a background: the matte edge eroded by the
// edge setting, the foreground colour re-estimated so the old background
// does not shine through soft edges (two passes of the blur-fusion estimate
// of approximate fast foreground colour estimation, windows 90 and 6), and
// half-transparent strands pulled towards their most opaque neighbour.
//
// Working memory beside the cut-out: the refined cut-out (4 bytes a pixel)
// and, for each strip under way, rows of window sums (a few megabytes).

#include <cstdint>
#include <optional>

#include "portrait_matting/rgba_image.hpp"

namespace zv::portrait_matting {

inline constexpr const char* kServiceLogTarget = "zorvik_ai_native::portrait_matting::service";

// Number of full erosion passes and the share of one more, for an edge
// setting e (absent = 0, clamped to 0..1) on a w x h cut-out: R = min(w, h)
// x 0.005 clamped to 2..25, p = e (R - 1) + 1 clamped to 1..25; no erosion
// at all for e <= 0.000001.
struct ErosionPlan {
  uint32_t passes = 0;
  float fraction = 0.f;
};
ErosionPlan erosion_plan(std::optional<float> edge_adjust, uint32_t width, uint32_t height);

// One pass of the 3 x 3 alpha minimum over the positions inside the image;
// colour unchanged.
RgbaImage erode_alpha(const RgbaImage& image);

// Separable mean of window k (k >= 1) over 1 to 3 interleaved float
// channels: odd k covers x - (k-1)/2 .. x + (k-1)/2, even k x - k/2 + 1 ..
// x + k/2; outside positions take the nearest edge value. dst may not alias
// src.
void box_blur(const float* src, uint32_t width, uint32_t height, int channels, int k, float* dst);

// Replaces R, G, B of the cut-out with the refined foreground; A unchanged.
// Column strips run side by side on the pool; the bytes do not depend on
// the threads.
void refine_fg(RgbaImage& cutout);

// Pixels with 16 <= A <= 239 take up to 0.38 of the colour of their most
// opaque 5 x 5 neighbour (the first met among equals).
RgbaImage hair_bleed(const RgbaImage& refined);

// Erosion, refine_fg and hair_bleed in that order, with the four log lines.
RgbaImage postprocess_matting_output(RgbaImage cutout, std::optional<float> edge_adjust);

}  // namespace zv::portrait_matting
