/*
 * Corrects lens distortion, vignetting and coloured fringes, each with a prepare step that derives
 * constants from the whole image's size or the strengths. Distortion and vignette work in
 * whole-image coordinates, so a frame may be processed as bands of rows that join without seams.
 * Defringing also needs the largest edge of the whole frame. With the frame at hand defringe finds
 * it first; for bands, DefringeHold collects the pixels that might change and grades them in
 * finish, once that value is known.
 */
#include "portrait_retouching/color_grading/lens.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/hsl_model.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

namespace {
constexpr float kSqrt2 = 1.4142135f;
}  // namespace

DistortionPrepared prepare_distortion(float distortion, bool constrain_crop, uint32_t width, uint32_t height) {
  DistortionPrepared prep;
  prep.active = std::fabs(distortion) > 1e-5f;
  // A positive k samples further out than the output pixel, a negative one further in: -1 gives
  // 0.5 and 1 gives -0.15.
  prep.k = distortion >= 0.0f ? distortion * -0.15f : distortion * -0.5f;
  prep.cx = float(width) * 0.5f;
  prep.cy = float(height) * 0.5f;
  prep.diag = std::sqrt(prep.cx * prep.cx + prep.cy * prep.cy);
  if (prep.k > 1e-6f && constrain_crop) {
    float lo = 0.3f, hi = 1.0f;
    for (int i = 0; i < 30; ++i) {
      const float mid = (lo + hi) * 0.5f;
      // Bisects for the zoom that maps a corner, at radius 1, back onto radius 1. The expression
      // grows with mid for positive k, and keeping lo leaves the result on the side that does not
      // overshoot.
      if (mid * (1.0f + prep.k * mid * mid) > 1.0f) hi = mid;
      else lo = mid;
    }
    prep.zoom = lo;
  }
  return prep;
}

std::vector<float> correct_distortion(const DistortionPrepared& p, std::span<const float> frame, uint32_t width,
                                      uint32_t height) {
  return correct_distortion(p, frame, width, height, {});
}

std::vector<float> correct_distortion(const DistortionPrepared& p, std::span<const float> frame, uint32_t width,
                                      uint32_t height, std::vector<float> storage) {
  return correct_distortion_rows(p, frame, 0, width, height, 0, height, std::move(storage));
}

// Row numbers are those of the whole image; source holds its rows from source_first on and must
// cover the rows that distortion_source_rows reports for this output range. The result starts at
// out_first.
std::vector<float> correct_distortion_rows(const DistortionPrepared& p, std::span<const float> source,
                                           uint32_t source_first, uint32_t width, uint32_t height, uint32_t out_first,
                                           uint32_t out_last, std::vector<float> storage) {
  std::vector<float> out = reuse_buffer(std::move(storage), std::size_t(out_last - out_first) * width * 3);
  if (p.diag <= 0.0f) {
    std::fill(out.begin(), out.end(), 0.0f);
    return out;
  }
  parallel_rows(out_last - out_first, [&](std::size_t r0, std::size_t r1) {
    for (std::size_t y = out_first + r0; y < out_first + r1; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        float* o = out.data() + 3 * ((y - out_first) * width + x);
        const float dx = (float(x) - p.cx) / p.diag * p.zoom;
        const float dy = (float(y) - p.cy) / p.diag * p.zoom;
        const float factor = 1.0f + p.k * (dx * dx + dy * dy);
        const float sx = p.cx + dx * factor * p.diag, sy = p.cy + dy * factor * p.diag;
        // Written as a negated test so that a NaN coordinate also ends up black. The strict upper
        // bounds leave a right and a lower neighbour for the interpolation: at width 40, sx must
        // be below 39.
        if (!(sx >= 0.0f && sy >= 0.0f && sx < float(width - 1) && sy < float(height - 1))) {
          o[0] = o[1] = o[2] = 0.0f;
          continue;
        }
        const std::size_t x0 = std::size_t(sx), y0s = std::size_t(sy);
        const std::size_t x1 = std::min<std::size_t>(x0 + 1, width - 1), y1s = std::min<std::size_t>(y0s + 1, height - 1);
        // Fractions for bilinear weights: sx 10.25 and sy 4.5 weigh the four neighbours 0.375,
        // 0.125, 0.375 and 0.125.
        const float fx = sx - float(x0), fy = sy - float(y0s);
        const float* a = source.data() + 3 * ((y0s - source_first) * width + x0);
        const float* b = source.data() + 3 * ((y0s - source_first) * width + x1);
        const float* c = source.data() + 3 * ((y1s - source_first) * width + x0);
        const float* d = source.data() + 3 * ((y1s - source_first) * width + x1);
        for (int k = 0; k < 3; ++k)
          o[k] = a[k] * (1 - fx) * (1 - fy) + b[k] * fx * (1 - fy) + c[k] * (1 - fx) * fy + d[k] * fx * fy;
      }
  });
  return out;
}

// Returns the half-open range of source rows needed for the given output rows. For a 40 × 30 image
// with k 0.5 and zoom 1, output row 5 samples rows from 1 at column 0 to 4.2 at the centre, and
// the result is 0 to 8.
RowSpan distortion_source_rows(const DistortionPrepared& d, uint32_t width, uint32_t height, uint32_t out_first,
                               uint32_t out_last) {
  if (!d.active || d.diag <= 0.0f || width == 0 || height == 0) return {out_first, out_last};
  // Along a row the source row is affine in dx², so its extremes lie at the
  // column nearest the centre and at the two ends.
  const double right = double(width - 1);
  const double columns[] = {0.0, right, std::clamp(std::floor(double(d.cx)), 0.0, right),
                            std::clamp(std::ceil(double(d.cx)), 0.0, right)};
  double lo = INFINITY, hi = -INFINITY;
  for (uint32_t y = out_first; y < out_last; ++y) {
    const double dy = (double(y) - d.cy) / d.diag * d.zoom;
    for (double x : columns) {
      const double dx = (x - d.cx) / d.diag * d.zoom;
      const double sy = d.cy + dy * (1.0 + d.k * (dx * dx + dy * dy)) * d.diag;
      lo = std::min(lo, sy), hi = std::max(hi, sy);
    }
  }
  // Interpolation reads the row of sy and the next one; the further rows on each side absorb
  // differences between this double arithmetic and the float arithmetic of the resampling. The
  // result holds at least one row: for an empty output range the infinities clamp to the last row.
  const double top = std::clamp(std::floor(lo) - 2.0, 0.0, double(height - 1));
  const double bottom = std::clamp(std::floor(hi) + 4.0, top + 1.0, double(height));
  return {uint32_t(top), uint32_t(bottom)};
}

VignettePrepared prepare_vignette(float amount, float midpoint, uint32_t width, uint32_t height) {
  VignettePrepared prep;
  prep.active = std::fabs(amount) > 1e-5f;
  prep.amount = amount;
  // Keeping the midpoint below 1 keeps span above zero, which vignette_factor divides by.
  const float m = std::clamp(midpoint, 0.01f, 0.99f);
  prep.start = m * kSqrt2;
  prep.span = kSqrt2 - prep.start;
  prep.cx = float(width) * 0.5f;
  prep.cy = float(height) * 0.5f;
  return prep;
}

float vignette_factor(const VignettePrepared& p, float x, float y) {
  // Each axis is scaled by its own half size, so the middle of an edge is at distance 1 and a
  // corner at √2 whatever the aspect ratio.
  const float u = (x - p.cx) / p.cx, v = (y - p.cy) / p.cy;
  const float dist = std::sqrt(u * u + v * v);
  const float t = std::clamp((dist - p.start) / p.span, 0.0f, 1.0f);
  const float f = t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
  // Brightening is linear, darkening is in powers of two and so never reaches zero. With f at 0.5,
  // amount 1 gives 1.275 and amount -1 gives 2^-1.25, about 0.42.
  return p.amount > 0.0f ? 1.0f + p.amount * 0.55f * f : std::exp2(p.amount * 2.5f * f);
}

void apply_vignette(const VignettePrepared& p, std::vector<float>& frame, uint32_t width, uint32_t height,
                    uint32_t first_row) {
  // The frame may be a band, so the count is the smaller of the rows it holds and the rows left in
  // the image. first_row must not exceed height, as the subtraction is unsigned.
  const std::size_t rows = width ? std::min<std::size_t>(frame.size() / 3 / width, height - first_row) : 0;
  parallel_rows(rows, [&](std::size_t y0, std::size_t y1) {
    for (std::size_t y = y0; y < y1; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const float f = vignette_factor(p, float(x), float(first_row + y));
        float* px = frame.data() + 3 * (y * width + x);
        for (int c = 0; c < 3; ++c) px[c] = clamp0(px[c] * f);
      }
  });
}

DefringePrepared prepare_defringe(float purple, float green) {
  DefringePrepared prep;
  prep.purple = purple, prep.green = green;
  prep.active = purple > 1e-5f || green > 1e-5f;
  return prep;
}

namespace {

// Raised cosine: 1 at the centre, 0.5 at half the half-width, and 0 from there outwards once d
// reaches half.
float window_weight(float hue, float centre, float half) {
  const float d = hue_distance(hue, centre);
  return d < half ? (std::cos(kPi * d / half) + 1.0f) / 2.0f : 0.0f;
}

}  // namespace

void defringe(const DefringePrepared& p, std::vector<float>& frame, uint32_t width, uint32_t height) {
  if (width < 3 || height < 3) return;
  // Edges are measured on the untouched frame before any pixel changes; grading in place while
  // measuring would alter the neighbours' gradients.
  const std::vector<float> edge = defringe_edges(frame, width, height);
  defringe_with_edges(p, frame, edge, largest_edge(edge));
}

std::vector<float> defringe_edges(std::span<const float> frame, uint32_t width, uint32_t height) {
  const std::size_t n = std::size_t(width) * height;
  std::vector<float> edge = new_buffer<float>(n);
  if (width < 3 || height < 3) return edge;
  std::vector<float> lum = new_buffer<float>(n);
  // Luminance is filled in completely first, because the parallel rows below read the rows above
  // and below their own.
  for (std::size_t i = 0; i < n; ++i) lum[i] = pp_lum(frame[3 * i], frame[3 * i + 1], frame[3 * i + 2]);
  parallel_rows(height - 2, [&](std::size_t a, std::size_t b) {
    // The worker range counts interior rows from 0, hence the shift by one. The loop skips the
    // one-pixel border, which keeps the values new_buffer gave it.
    for (std::size_t y = a + 1; y < b + 1; ++y)
      for (std::size_t x = 1; x + 1 < width; ++x) {
        auto L = [&](std::size_t xx, std::size_t yy) { return lum[yy * width + xx]; };
        const float gx = (L(x + 1, y - 1) + 2 * L(x + 1, y) + L(x + 1, y + 1)) - (L(x - 1, y - 1) + 2 * L(x - 1, y) + L(x - 1, y + 1));
        const float gy = (L(x - 1, y + 1) + 2 * L(x, y + 1) + L(x + 1, y + 1)) - (L(x - 1, y - 1) + 2 * L(x, y - 1) + L(x + 1, y - 1));
        // Sobel gradient magnitude; a vertical step of height L gives 4L in the columns on both
        // sides of it.
        edge[y * width + x] = std::sqrt(gx * gx + gy * gy);
      }
  });
  return edge;
}

float largest_edge(std::span<const float> edges) {
  return edges.empty() ? 0.0f : *std::max_element(edges.begin(), edges.end());
}

namespace {

struct PixelHsl {
  float hue = 0.0f, s = 0.0f, l = 0.0f;
};

PixelHsl hsl_of(const float* px) {
  const float r = px[0], g = px[1], bl = px[2];
  const float mx = std::max({r, g, bl}), mn = std::min({r, g, bl});
  const float l = (mx + mn) / 2.0f, d = mx - mn;
  PixelHsl out{0.0f, 0.0f, l};
  if (d >= 1e-6f) {
    out.s = l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
    float sector;
    if (std::fabs(r - mx) < 1e-6f) sector = (g - bl) / d + (g < bl ? 6.0f : 0.0f);
    else if (std::fabs(g - mx) < 1e-6f) sector = (bl - r) / d + 2.0f;
    else sector = (r - g) / d + 4.0f;
    out.hue = std::fmod(sector * 60.0f, 360.0f);
    if (out.hue < 0.0f) out.hue += 360.0f;
  }
  return out;
}

// The share of saturation taken at edge strength e (grows with e).
float defringe_share(const DefringePrepared& p, float hue, float e) {
  // Purple covers hues 250 to 350 and green 70 to 180, so at most one term is non-zero. Hue 275 at
  // e 0.8 and strength 0.5 gives 0.5 × 0.8 × 0.5 = 0.2.
  const float wp = p.purple > 1e-5f ? window_weight(hue, 300.0f, 50.0f) * e * p.purple : 0.0f;
  const float wg = p.green > 1e-5f ? window_weight(hue, 125.0f, 55.0f) * e * p.green : 0.0f;
  return std::min(wp + wg, 1.0f);
}

// One pixel at edge strength e (the edge over the frame's largest, at most 1).
void defringe_pixel(const DefringePrepared& p, float e, float* px) {
  if (e < 0.05f) return;
  const PixelHsl hsl = hsl_of(px);
  const float desat = defringe_share(p, hsl.hue, e);
  if (desat < 1e-5f) return;
  const float l = hsl.l, hue = hsl.hue;
  // Only saturation shrinks; hue and lightness are kept, so a full share leaves a grey of the same
  // lightness.
  const float s2 = hsl.s * (1.0f - desat);
  float rgb[3];
  if (std::fabs(s2) < 1e-6f) {
    rgb[0] = rgb[1] = rgb[2] = l;
  } else {
    const float q = l < 0.5f ? l * (1.0f + s2) : l + s2 - l * s2;
    const float p0 = 2.0f * l - q;
    const float h = hue / 360.0f;
    auto wrap = [](float t) { return t - std::floor(t); };
    rgb[0] = hue_to_rgb(p0, q, wrap(h + 1.0f / 3.0f));
    rgb[1] = hue_to_rgb(p0, q, wrap(h));
    rgb[2] = hue_to_rgb(p0, q, wrap(h - 1.0f / 3.0f));
  }
  for (int c = 0; c < 3; ++c) px[c] = clamp0(rgb[c]);
}

// The floor on largest avoids a division by zero in a flat frame, where the shares come out as 0.
float edge_share(float edge, float largest) { return std::min(edge * (1.0f / std::max(largest, 1e-6f)), 1.0f); }

}  // namespace

// Each pixel needs only its own colour and its stored edge, so the frame can be changed in place
// and in parallel.
void defringe_with_edges(const DefringePrepared& p, std::vector<float>& frame, std::span<const float> edge,
                         float largest) {
  const std::size_t n = std::min(frame.size() / 3, edge.size());
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) defringe_pixel(p, edge_share(edge[i], largest), frame.data() + 3 * i);
  }, 4096);
}

DefringeHold::DefringeHold(const DefringePrepared& prep, std::size_t most) : prep_(prep), most_(most) {
  // Reserved, not touched: only the pixels held become resident.
  index_.reserve(most);
  rgb_.reserve(3 * most);
  edge_.reserve(most);
}

// Takes one band whose rows and edges both start at image row first_row, and examines only rows
// keep_first up to, not including, keep_last. After an overflow, later calls do nothing.
void DefringeHold::keep(std::span<const float> rows, std::span<const float> edges, uint32_t width,
                        uint32_t first_row, uint32_t keep_first, uint32_t keep_last) {
  if (overflowed_) return;
  const std::size_t a = std::size_t(keep_first - first_row) * width, b = std::size_t(keep_last - first_row) * width;
  // The maximum is raised over the whole band before any pixel is chosen, which keeps fewer pixels
  // than raising it along the way.
  for (std::size_t i = a; i < b; ++i) largest_ = std::max(largest_, edges[i]);
  // The frame's largest edge is at least the largest so far, so each
  // pixel's final share is at most the one it has now.
  const std::size_t held = index_.size();
  for (std::size_t i = a; i < b; ++i) {
    // Holding too many is harmless: an edge of 0.04 against 0.5 has share 0.08 and is held, but
    // against a final 1.0 it has 0.04 and finish leaves its colour alone.
    const float e = edge_share(edges[i], largest_);
    if (e < 0.05f) continue;
    const float* px = rows.data() + 3 * i;
    if (defringe_share(prep_, hsl_of(px).hue, e) < 1e-5f) continue;
    if (index_.size() >= most_) {
      // The band is graded again with the frame's edge: none of it stays.
      overflowed_ = true;
      // Rolls the three arrays back together to the state before this band, so they stay parallel;
      // earlier bands remain held.
      index_.resize(held), rgb_.resize(3 * held), edge_.resize(held);
      return;
    }
    // Stores the pixel's position in the whole image, since i counts from the band's first row.
    index_.push_back(std::size_t(first_row) * width + i);
    rgb_.insert(rgb_.end(), px, px + 3);
    edge_.push_back(edges[i]);
  }
}

// Call once, after the last keep, as the held colours are moved out. The result is a single row of
// pixels in the order they were held, so entry i belongs at image position index_[i].
WorkingRgb DefringeHold::finish(float largest) {
  WorkingRgb out{std::move(rgb_), uint32_t(index_.size()), 1};
  for (std::size_t i = 0; i < index_.size(); ++i) defringe_pixel(prep_, edge_share(edge_[i], largest), &out.data[3 * i]);
  return out;
}

}  // namespace zv::color_grading
