/*
 * Edits and measures a floating-point image under a soft mask. The edits return a new image: each
 * starts from a copy, converts covered pixels to linear sRGB or hands them to a callback, and
 * writes them back, so uncovered pixels stay bit-identical. Boost and whiten share one Lab
 * routine, and together with sharpening they confine their work to a bounding box found first. The
 * statistics decide which pixels count by display luma and combine their hues as unit vectors.
 * Pixels are three interleaved floats, row by row.
 */
#include "common/image/working_rgb_masked.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"

namespace zv::working_rgb {

namespace {

// Edits start at a very faint mask value, so feathered edges are still treated, while the
// statistics need more than 20/255 (about 0.078) and leave those edges out.
constexpr float kMinEditMask = 0.01f;
constexpr float kStatsMask = 20.0f / 255.0f;

// Row-major. The rows add up to 0.9505, 1.0 and about 1.089, so linear white lands on the white
// point that lab_edit divides by and comes out with a and b near 0.
constexpr float kSrgbToXyz[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
// Inverse of the matrix above, rounded to four digits, so a trip there and back is close but not
// bit-exact.
constexpr float kXyzToSrgb[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};

// The cube root gives way to a straight line near black, where its slope would grow without bound.
// Both branches give about 0.2069 at the threshold, which is where lab_f_inv switches back.
float lab_f(float t) { return t > 0.008856452f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f; }
float lab_f_inv(float f) { return f > 0.20689656f ? f * f * f : (f - 0.13793103f) * 0.12841856f; }

// in and out must be different arrays: out[0] is written before in[0] is read for the other two
// rows.
inline void mul3(const float* m, const float* in, float* out) {
  out[0] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2];
  out[1] = m[3] * in[0] + m[4] * in[1] + m[5] * in[2];
  out[2] = m[6] * in[0] + m[7] * in[1] + m[8] * in[2];
}

// All four bounds are inclusive, so one pixel has r0 == r1 and c0 == c1. An empty box cannot be
// expressed, which is why edit_box returns an optional.
struct Box {
  uint32_t r0, r1, c0, c1;
};

// A mask larger than the image is accepted and its surplus ignored; the same row and column
// address both.
bool mask_covers(const WorkingRgb& image, const FloatMaskView& mask) {
  return mask.data != nullptr && mask.rows >= image.height && mask.cols >= image.width;
}

// Bounding box of mask values >= 0.01 within the search rect, clamped to the image.
std::optional<Box> edit_box(const WorkingRgb& image, const FloatMaskView& mask,
                            const std::optional<MaskSearchRect>& search) {
  // The zero checks must come before the "- 1" below, which would wrap around on unsigned sizes.
  if (!mask_covers(image, mask) || image.width == 0 || image.height == 0 || mask.rows == 0 || mask.cols == 0)
    return std::nullopt;
  const uint32_t last_row = uint32_t(mask.rows - 1), last_col = uint32_t(mask.cols - 1);
  uint32_t r0 = 0, r1 = last_row, c0 = 0, c1 = last_col;
  if (search) {
    r0 = std::min(search->first_row, last_row);
    r1 = std::min(search->last_row, last_row);
    c0 = std::min(search->first_col, last_col);
    c1 = std::min(search->last_col, last_col);
    // After the clamping this catches a rectangle whose first row or column lies beyond its last.
    if (r0 > r1 || c0 > c1) return std::nullopt;
  }
  bool found = false;
  Box b{0, 0, 0, 0};
  for (uint32_t r = r0; r <= r1; ++r)
    for (uint32_t c = c0; c <= c1; ++c)
      if (mask.at(r, c) >= kMinEditMask) {
        // The first hit seeds all four bounds; otherwise the minimums would stay at the initial 0.
        if (!found) b = {r, r, c, c};
        b.r0 = std::min(b.r0, r);
        b.r1 = std::max(b.r1, r);
        b.c0 = std::min(b.c0, c);
        b.c1 = std::max(b.c1, c);
        found = true;
      }
  if (!found) return std::nullopt;
  // The scan covers the mask, which may reach past the image. With an image of 4 rows and a single
  // hit in mask row 6, r1 drops to 3 while r0 stays 6, and the next check reports no box.
  b.r1 = std::min(b.r1, image.height - 1);
  b.c1 = std::min(b.c1, image.width - 1);
  if (b.r0 > b.r1 || b.c0 > b.c1) return std::nullopt;
  return b;
}

enum class LabEdit { Boost, Whiten };

// The mask value scales the size of the Lab change instead of blending old and new pixels, so m =
// 0.5 at k = 1 acts like m = 1 at k = 0.5.
WorkingRgb lab_edit(const WorkingRgb& image, const FloatMaskView& mask, float k,
                    const std::optional<MaskSearchRect>& search, LabEdit edit) {
  WorkingRgb out = image;
  const auto box = edit_box(image, mask, search);
  if (!box) return out;
  for (uint32_t y = box->r0; y <= box->r1; ++y)
    for (uint32_t x = box->c0; x <= box->c1; ++x) {
      const float m = mask.at(y, x);
      // The box also encloses pixels below the threshold, so each one is tested again. The negated
      // form rejects NaN too.
      if (!(m >= kMinEditMask)) continue;
      float* p = out.data.data() + (size_t(y) * image.width + x) * 3;
      float lin[3], xyz[3];
      mul(working_to_linear_srgb(), p, lin);
      mul3(kSrgbToXyz, lin, xyz);
      const float fx = lab_f(xyz[0] / 0.95047f), fy = lab_f(xyz[1]), fz = lab_f(xyz[2] / 1.08883f);
      float L = 116.0f * fy - 16.0f, a = 500.0f * (fx - fy), b = 200.0f * (fy - fz);
      if (edit == LabEdit::Boost) {
        // Contrast pivots on L = 50: with k = m = 1, L = 70 becomes 76 and L = 30 becomes 24.
        L = std::clamp((L - 50.0f) * (1.0f + 0.3f * k * m) + 50.0f, 0.0f, 100.0f);
        a *= 1.0f + 0.2f * k * m;
        b *= 1.0f + 0.2f * k * m;
      } else {
        // With k = m = 1, L = 60 becomes 95 and L = 80 stops at 100. Below, a keeps 50% and b 40%,
        // so the blue-yellow axis fades more than the green-red one.
        L = std::min(L + 35.0f * k * m, 100.0f);
        a *= 1.0f - 0.5f * k * m;
        b *= 1.0f - 0.6f * k * m;
      }
      const float fy2 = (L + 16.0f) / 116.0f;
      const float fx2 = fy2 + a / 500.0f, fz2 = fy2 - b / 200.0f;
      const float xyz2[3] = {0.95047f * lab_f_inv(fx2), lab_f_inv(fy2), 1.08883f * lab_f_inv(fz2)};
      float lin2[3];
      mul3(kXyzToSrgb, xyz2, lin2);
      // The Lab change can leave the sRGB range. Clamping here means an edited pixel holds no
      // linear sRGB value outside 0..1, even if it did before.
      for (float& v : lin2) v = std::clamp(v, 0.0f, 1.0f);
      mul(linear_srgb_to_working(), lin2, p);
    }
  return out;
}

// Display values with and without the highlight shoulder, and the hue.
float display_luma(const float* working) {
  float d[3];
  encode_display_pixel(working, d);
  return (0.299f * d[0] + 0.587f * d[1] + 0.114f * d[2]) * 255.0f;
}

float plain_hue(const float* working) {
  float lin[3];
  mul(working_to_linear_srgb(), working, lin);
  float c[3];
  for (int i = 0; i < 3; ++i) c[i] = srgb_encode(std::clamp(lin[i], 0.0f, 1.0f));
  const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  const float delta = mx - mn;
  float hue;
  // Grey has no hue; it reports 0 and avoids a division by zero. Callers still add it to their
  // sums as hue 0.
  if (delta < 0.000001f) hue = 0.0f;
  else if (std::fabs(mx - c[0]) < 0.000001f) hue = 60.0f * std::fmod((c[1] - c[2]) / delta, 6.0f);
  else if (std::fabs(mx - c[1]) < 0.000001f) hue = 60.0f * ((c[2] - c[0]) / delta + 2.0f);
  else hue = 60.0f * ((c[0] - c[1]) / delta + 4.0f);
  // The red branch goes negative when blue exceeds green: encoded (1, 0, 0.5) gives -30, returned
  // as 330.
  return hue < 0.0f ? hue + 360.0f : hue;
}

// Adds each hue as a unit vector so that the wrap at 360 does no harm. For 300 and 20 the sines
// sum to about -0.52 and the cosines to 1.44, giving -20 and so 340, where a plain average would
// say 160.
struct HueSum {
  double s = 0, c = 0;
  uint64_t n = 0;
  void add(float hue) {
    const float rad = hue * 0.017453292f;
    s += std::sin(double(rad));
    c += std::cos(double(rad));
    ++n;
  }
  float mean() const {
    if (n == 0) return 0.0f;
    double deg = std::atan2(s, c) * 57.29577951308232;
    if (deg < 0) deg += 360.0;
    return float(deg);
  }
};

}  // namespace

// (ux, uy) and (vx, vy) must be perpendicular unit vectors: the offset from the centre is split
// along them and put together again, which reproduces the point only for such a pair.
std::array<float, 3> sample_bilinear_scaled(const WorkingRgb& image, float x, float y, float cx, float cy, float ux,
                                            float uy, float vx, float vy, float strength, float weight) {
  if (image.width == 0 || image.height == 0) return {0, 0, 0};
  const float s = std::clamp(1.0f + 0.52f * strength * weight, 0.58f, 1.62f);
  const float dx = x - cx, dy = y - cy;
  const float a = dx * ux + dy * uy;
  // Dividing the sampling offset enlarges the result. With strength and weight 1, s is 1.52, so a
  // point 3.04 from the centre along v reads the image 2 away.
  const float b = (dx * vx + dy * vy) / s;
  // Coordinates place pixel centres at half units, so 0.5 is taken off to get an index: x = 2.0
  // lies midway between columns 1 and 2.
  float xs = cx + a * ux + b * vx - 0.5f;
  float ys = cy + a * uy + b * vy - 0.5f;
  // Points outside repeat the border pixel. The clamp must precede the unsigned conversion, which
  // is undefined for negative values.
  xs = std::clamp(xs, 0.0f, float(image.width - 1));
  ys = std::clamp(ys, 0.0f, float(image.height - 1));
  const uint32_t x0 = uint32_t(std::floor(xs)), y0 = uint32_t(std::floor(ys));
  const uint32_t x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
  const float fx = xs - float(x0), fy = ys - float(y0);
  auto P = [&](uint32_t px, uint32_t py, int c) { return image.data[(size_t(py) * image.width + px) * 3 + c]; };
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c)
    out[c] = (1 - fy) * ((1 - fx) * P(x0, y0, c) + fx * P(x1, y0, c)) + fy * ((1 - fx) * P(x0, y1, c) + fx * P(x1, y1, c));
  return out;
}

WorkingRgb white_balance_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float temperature, float tint,
                                 const WhiteBalanceFn& white_balance) {
  // Neutral settings, an empty callback or a mask smaller than the image give back a plain copy
  // without calling white_balance.
  if ((std::fabs(temperature) < 0.00001f && std::fabs(tint) < 0.00001f) || !white_balance ||
      !mask_covers(image, mask))
    return image;
  WorkingRgb out = image;
  // Each band writes its own rows of out and reads no neighbours, so bands need no locking.
  // white_balance must tolerate calls from several bands at once.
  parallel_rows(image.height, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y)
      for (uint32_t x = 0; x < image.width; ++x) {
        const float m = mask.at(y, x);
        if (!(m >= 5.0f / 255.0f)) continue;
        float* p = out.data.data() + (y * image.width + x) * 3;
        const std::array<float, 3> q = white_balance({p[0], p[1], p[2]}, temperature, tint);
        // Mask values above 1 must not push past the balanced colour. With m = 0.25, 0.4 moving
        // towards 0.8 stops at 0.5.
        const float k = std::min(1.0f, m);
        for (int c = 0; c < 3; ++c) p[c] = p[c] + k * (q[c] - p[c]);
      }
  });
  return out;
}

WorkingRgb boost_chroma_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float strength,
                                const std::optional<MaskSearchRect>& search) {
  return lab_edit(image, mask, strength, search, LabEdit::Boost);
}

WorkingRgb whiten_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float strength,
                          const std::optional<MaskSearchRect>& search) {
  return lab_edit(image, mask, strength, search, LabEdit::Whiten);
}

WorkingRgb sharpen_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float strength,
                           const std::optional<MaskSearchRect>& search) {
  WorkingRgb out = image;
  // An image under 3 pixels either way has no pixel with four neighbours, and the "- 2" below
  // would wrap for a size of 1.
  if (!(strength > 0.0f) || image.width < 3 || image.height < 3) return out;
  auto box = edit_box(image, mask, search);
  if (!box) return out;
  // Drops the outermost rows and columns, since the kernel reads one pixel to every side. A box
  // lying wholly on the border becomes inverted and ends in a copy.
  box->r0 = std::max(box->r0, 1u);
  box->c0 = std::max(box->c0, 1u);
  box->r1 = std::min(box->r1, image.height - 2);
  box->c1 = std::min(box->c1, image.width - 2);
  if (box->r0 > box->r1 || box->c0 > box->c1) return out;
  const size_t w = image.width;
  // Reads from image, not out, so neighbours are still unsharpened and the scan order has no
  // effect.
  auto lin_at = [&](uint32_t x, uint32_t y, float* lin) {
    mul(working_to_linear_srgb(), image.data.data() + (size_t(y) * w + x) * 3, lin);
  };
  for (uint32_t y = box->r0; y <= box->r1; ++y)
    for (uint32_t x = box->c0; x <= box->c1; ++x) {
      const float m = mask.at(y, x);
      if (!(m >= kMinEditMask)) continue;
      float c[3], up[3], down[3], left[3], right[3], res[3];
      lin_at(x, y, c);
      lin_at(x, y - 1, up);
      lin_at(x, y + 1, down);
      lin_at(x - 1, y, left);
      lin_at(x + 1, y, right);
      // Adds the four-neighbour Laplacian: a linear 0.3 among neighbours of 0.1 at strength 0.5
      // and m = 1 gains 0.8 * 0.5 and becomes 0.7. Flat areas gain nothing.
      for (int k = 0; k < 3; ++k)
        res[k] = std::clamp(c[k] + (4 * c[k] - (up[k] + down[k] + left[k] + right[k])) * strength * m, 0.0f, 1.0f);
      mul(linear_srgb_to_working(), res, out.data.data() + (size_t(y) * w + x) * 3);
    }
  return out;
}

// width and height select the top-left part of the image, and the mask has to cover that part
// only. The pixel offset below still uses image.width, the real row length.
float masked_mean_hue(const WorkingRgb& image, const FloatMaskView& mask, float min_luma, uint32_t width,
                      uint32_t height) {
  if (width == 0 || height == 0) return 0.0f;
  width = std::min(width, image.width);
  height = std::min(height, image.height);
  if (mask.rows < height || mask.cols < width) return 0.0f;
  HueSum sum;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      if (!(mask.at(y, x) > kStatsMask)) continue;
      const float* p = image.data.data() + (size_t(y) * image.width + x) * 3;
      if (display_luma(p) < min_luma) continue;
      sum.add(plain_hue(p));
    }
  return sum.mean();
}

void MaskedHueSum::add_rows(const WorkingRgb& band, const FloatMaskView& mask, float min_luma) {
  if (mask.rows < band.height || mask.cols < band.width) return;
  // Resumes the running totals instead of adding a subtotal per band. Full-width bands fed top to
  // bottom are thus summed in the order masked_mean_hue uses, with the same rounding.
  HueSum sum{s_, c_, n_};
  for (uint32_t y = 0; y < band.height; ++y)
    for (uint32_t x = 0; x < band.width; ++x) {
      if (!(mask.at(y, x) > kStatsMask)) continue;
      const float* p = band.data.data() + (size_t(y) * band.width + x) * 3;
      if (display_luma(p) < min_luma) continue;
      sum.add(plain_hue(p));
    }
  s_ = sum.s, c_ = sum.c, n_ = sum.n;
}

float MaskedHueSum::mean() const { return HueSum{s_, c_, n_}.mean(); }

std::optional<MaskedToneStats> masked_tone_stats(const WorkingRgb& image, const FloatMaskView& mask) {
  if (!mask_covers(image, mask) || image.width == 0 || image.height == 0) return std::nullopt;
  bool found = false;
  Box b{0, 0, 0, 0};
  for (uint32_t r = 0; r < image.height; ++r)
    for (uint32_t c = 0; c < image.width; ++c)
      if (mask.at(r, c) > kStatsMask) {
        if (!found) b = {r, r, c, c};
        b.r0 = std::min(b.r0, r);
        b.r1 = std::max(b.r1, r);
        b.c0 = std::min(b.c0, c);
        b.c1 = std::max(b.c1, c);
        found = true;
      }
  if (!found) return std::nullopt;
  uint64_t histogram[256] = {0};
  uint64_t count = 0;
  for (uint32_t y = b.r0; y <= b.r1; ++y)
    for (uint32_t x = b.c0; x <= b.c1; ++x) {
      if (!(mask.at(y, x) > kStatsMask)) continue;
      const float luma = display_luma(image.data.data() + (size_t(y) * image.width + x) * 3);
      // Negative luma is raised to 0 before the unsigned conversion, the fraction is cut off, and
      // 255 and above share the last bin.
      ++histogram[std::min(uint32_t(std::max(luma, 0.0f)), 255u)];
      ++count;
    }
  if (count < 100) return std::nullopt;
  uint64_t running = 0;
  uint32_t median = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    running += histogram[i];
    // Takes the lower middle: with 50 pixels in bin 40 and 50 in bin 200, the median is 40. As
    // count is at least 100 here, the target is never 0 and empty leading bins cannot match.
    if (running >= count / 2) {
      median = i;
      break;
    }
  }
  HueSum sum;
  for (uint32_t y = b.r0; y <= b.r1; ++y)
    for (uint32_t x = b.c0; x <= b.c1; ++x) {
      if (!(mask.at(y, x) > kStatsMask)) continue;
      const float* p = image.data.data() + (size_t(y) * image.width + x) * 3;
      // Keeps the brighter part for the hue. The median is a whole bin number, so a luma of 40.3
      // passes a median of 40, and more than half of the counted pixels contribute.
      if (display_luma(p) < float(median)) continue;
      sum.add(plain_hue(p));
    }
  // The count covers the whole masked area, including pixels too dark for the hue.
  return MaskedToneStats{float(median), sum.mean(), count};
}

}  // namespace zv::working_rgb
