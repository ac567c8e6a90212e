#pragma once

// Lens corrections, in this order: one-parameter radial distortion (with
// an optional zoom that keeps pincushion corners inside), an elliptical
// vignette, and defringing of purple and green hues near strong edges.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"

namespace zv::color_grading {

struct DistortionPrepared {
  uint32_t active = 0;  // |distortion| > 1e-5
  float cx = 0, cy = 0, diag = 1;
  float k = 0.0f;     // distortion × −0.15 (>= 0) or × −0.5 (< 0)
  float zoom = 1.0f;  // bisection result when k > 1e-6 and the crop is constrained
};
DistortionPrepared prepare_distortion(float distortion, bool constrain_crop, uint32_t width, uint32_t height);
// Resamples into a new zero-filled frame (bilinear; outside is black).
std::vector<float> correct_distortion(const DistortionPrepared& prep, std::span<const float> frame, uint32_t width,
                                      uint32_t height);
// The same into `storage`'s memory when it is large enough (every value is
// written, so its contents do not matter).
std::vector<float> correct_distortion(const DistortionPrepared& prep, std::span<const float> frame, uint32_t width,
                                      uint32_t height, std::vector<float> storage);
// Rows out_first … out_last − 1 of the width × height frame's correction
// from `source`, the frame's rows from source_first on (those
// distortion_source_rows names at least).
std::vector<float> correct_distortion_rows(const DistortionPrepared& prep, std::span<const float> source,
                                           uint32_t source_first, uint32_t width, uint32_t height, uint32_t out_first,
                                           uint32_t out_last, std::vector<float> storage);
// The rows [first, last) of the frame the distortion's output rows
// [out_first, out_last) read (those rows themselves when it does not run),
// with a margin of two rows for rounding.
struct RowSpan {
  uint32_t first = 0, last = 0;
};
RowSpan distortion_source_rows(const DistortionPrepared& prep, uint32_t width, uint32_t height, uint32_t out_first,
                               uint32_t out_last);

struct VignettePrepared {
  uint32_t active = 0;  // |amount| > 1e-5
  float amount = 0.0f;
  float start = 0.0f;  // midpoint (clamped to 0.01 … 0.99) × √2
  float span = 0.0f;   // √2 − start
  float cx = 0, cy = 0;
};
VignettePrepared prepare_vignette(float amount, float midpoint, uint32_t width, uint32_t height);
float vignette_factor(const VignettePrepared& prep, float x, float y);
// Over the frame's rows from first_row on that `frame` holds (all of it by default).
void apply_vignette(const VignettePrepared& prep, std::vector<float>& frame, uint32_t width, uint32_t height,
                    uint32_t first_row = 0);

struct DefringePrepared {
  uint32_t active = 0;  // either amount > 1e-5
  float purple = 0.0f;
  float green = 0.0f;
};
DefringePrepared prepare_defringe(float purple, float green);
// In place; needs width >= 3 and height >= 3 (smaller frames are left alone).
void defringe(const DefringePrepared& prep, std::vector<float>& frame, uint32_t width, uint32_t height);
// Its two pieces. The edge strength of each pixel's luminance (zero on the
// border of `rows` rows): on rows of a larger frame with a row above and
// below, the inner rows' edges are the frame's.
std::vector<float> defringe_edges(std::span<const float> frame, uint32_t width, uint32_t rows);
float largest_edge(std::span<const float> edges);
// Defringes with edges scaled by the frame's largest edge.
void defringe_with_edges(const DefringePrepared& prep, std::vector<float>& frame, std::span<const float> edges,
                         float largest);

// The pixels the defringing may change, held from bands of a frame too
// large to hold while its largest edge is not yet known: each band's are
// chosen by the largest edge seen so far (never more than the frame's, so
// none is missed), and defringed once all bands are seen. Holds at most
// `most` pixels: past that it stops and says so.
class DefringeHold {
 public:
  DefringeHold(const DefringePrepared& prep, std::size_t most);
  // A band's rows and their edges (frame rows first_row on): its rows
  // keep_first … keep_last − 1, whose edges are the frame's.
  void keep(std::span<const float> rows, std::span<const float> edges, uint32_t width, uint32_t first_row,
            uint32_t keep_first, uint32_t keep_last);
  bool overflowed() const { return overflowed_; }
  float largest() const { return largest_; }
  // The frame pixel index of each pixel held.
  const std::vector<std::size_t>& pixels() const { return index_; }
  // The held pixels defringed with the frame's largest edge, in the order
  // of pixels(), as one row.
  WorkingRgb finish(float largest);

 private:
  DefringePrepared prep_;
  std::size_t most_;
  bool overflowed_ = false;
  float largest_ = 0.0f;
  std::vector<std::size_t> index_;
  std::vector<float> rgb_, edge_;
};

}  // namespace zv::color_grading
