/*
 * Lays a cut-out subject over a solid, linear or radial colour background and reduces the result
 * to 8 bits with dithering. composite_rgb leads the work: it fills a float plane with the
 * background, blends the subject into it, directly or through a shift and scale, and then dithers.
 * The plane holds three sRGB values from 0 to 1 per pixel, row by row, and must have the cut-out's
 * size. Filling gradients, blending and hash dithering treat rows independently, whereas error
 * diffusion passes values from row to row and so runs its own threads in step.
 */
#include "portrait_matting/background.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "common/parallel/parallel_rows.hpp"
#include "common/system/system_info.hpp"

namespace zv::portrait_matting {

namespace {

constexpr uint32_t kGridPrime = 198491317u;

float srgb_to_linear(float v) { return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float linear_to_srgb(float l) { return l < 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1.f / 2.4f) - 0.055f; }

// Converting a float outside the integer's range is undefined in C++, so negatives and NaN become
// 0 and large values the maximum. The limit tested is the largest float below 2^32.
uint32_t saturate_u32(float v) {
  if (!(v > 0.f)) return 0;
  if (v > 4294967040.f) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

uint8_t to_byte(float v) { return uint8_t(std::clamp(std::round(v), 0.f, 255.f)); }

// Rows of the plane cut across the pool; body(y) fills row y.
template <typename F>
void each_row(uint32_t h, F&& body) {
  // Different rows may run at the same time, so a body may write to its own row but must not touch
  // another.
  parallel_rows(
      h,
      [&](size_t begin, size_t end) {
        for (size_t y = begin; y < end; ++y) body(uint32_t(y));
      },
      4);
}

bool second_colour(const MattingBackground& bg) { return bg.r2 && bg.g2 && bg.b2; }

// Radial, linear or solid, whatever the first colour.
BackgroundKind gradient_kind(const MattingBackground& bg) {
  // What counts is whether a value is present, so a second colour of 0, 0, 0 is still a colour. An
  // angle takes precedence over a complete radial description, and without a full second colour
  // the result is Solid whatever else is set.
  if (second_colour(bg) && bg.center_x && bg.center_y && bg.radius && !bg.linear_angle) return BackgroundKind::Radial;
  if (second_colour(bg) && bg.linear_angle) return BackgroundKind::Linear;
  return BackgroundKind::Solid;
}

// Mixes of c1 and c2 with the two ends exact.
struct ColourPair {
  Rgb c1, c2;
  float lin1[3], lin2[3];
  // The linear values are worked out once here, so that put needs just one conversion per channel
  // and pixel.
  ColourPair(const Rgb& a, const Rgb& b) : c1(a), c2(b) {
    for (int i = 0; i < 3; ++i) {
      lin1[i] = srgb_to_linear(float(a[i]) / 255.f);
      lin2[i] = srgb_to_linear(float(b[i]) / 255.f);
    }
  }
  // Mixing happens in linear light: halfway from black to white gives about 0.735 in sRGB, not
  // 0.5. The ends bypass the conversion, whose rounding could shift them slightly.
  void put(float t, float* out) const {
    for (int i = 0; i < 3; ++i) {
      if (t <= 0.f) {
        out[i] = float(c1[i]) / 255.f;
      } else if (t >= 1.f) {
        out[i] = float(c2[i]) / 255.f;
      } else {
        out[i] = std::clamp(linear_to_srgb(lin1[i] + (lin2[i] - lin1[i]) * t), 0.f, 1.f);
      }
    }
  }
};

void blend_pixel(float* bg, float a, const float fg[3]) {
  // Besides normal alpha blending, a translucent pixel's own colour is pulled towards the
  // background, more so the lower its alpha. At alpha 0.5 k is 0.1625, so white over black gives
  // about 0.42 instead of 0.5. At alpha 1 k is 0 and the subject's colour stays as it is. The
  // foreground must not be premultiplied, since alpha is applied here.
  const float k = std::clamp(0.65f * (1.f - a) * (1.f - a), 0.f, 1.f);
  for (int c = 0; c < 3; ++c) bg[c] = (1.f - a) * bg[c] + a * (k * bg[c] + (1.f - k) * fg[c]);
}

// Where output pixel (x, y) comes from in the cut-out; false outside it.
bool source_of(const SubjectTransform& t, uint32_t w, uint32_t h, uint32_t x, uint32_t y, float& sx, float& sy) {
  // Inverse of scaling about the image centre and then shifting. With width 100, scale 2 and dx
  // 10, output x 60 reads source x 50. The lower bound on the scale prevents division by zero.
  const float s = t.scale > 0.000001f ? t.scale : 0.000001f;
  const float half_w = float(w) / 2.f, half_h = float(h) / 2.f;
  sx = (float(x) - (t.dx + half_w)) / s + half_w;
  sy = (float(y) - (t.dy + half_h)) / s + half_h;
  return sx >= 0.f && sx < float(w) && sy >= 0.f && sy < float(h);
}

}  // namespace

BackgroundKind background_kind(const MattingBackground& bg) {
  if (!(bg.r && bg.g && bg.b)) return BackgroundKind::None;
  return gradient_kind(bg);
}

// Skips the check on the first colour, which fill_background takes as a separate argument.
BackgroundKind painted_kind(const MattingBackground& bg) { return gradient_kind(bg); }

bool SubjectTransform::identity() const {
  return std::abs(dx) < 0.0001f && std::abs(dy) < 0.0001f && std::abs(scale - 1.f) < 0.0001f;
}

SubjectTransform subject_transform(std::optional<float> dx, std::optional<float> dy, std::optional<float> scale) {
  // The argument order matters for NaN: std::max returns its first argument then, so a NaN scale
  // becomes 0.05, where std::clamp would let it through.
  return {dx.value_or(0.f), dy.value_or(0.f), std::min(4.f, std::max(0.05f, scale.value_or(1.f)))};
}

std::array<float, 3> mix_colours(const Rgb& c1, const Rgb& c2, float t) {
  std::array<float, 3> out{};
  ColourPair(c1, c2).put(t, out.data());
  return out;
}

// Maps a number to a repeatable value from -1 to 1. The product wraps modulo 2^32 by design of
// unsigned arithmetic, and 16 of its middle bits are kept: 0 gives -1 and 65535 gives 1.
float hash_noise(uint32_t m) {
  const uint32_t h = ((m * (m + 1u)) >> 8) & 0xFFFFu;
  return float(h) / 32767.5f - 1.f;
}

// Depends on the pixel position alone, so the noise is the same however the rows are shared among
// threads. The final sum may wrap.
uint32_t position_hash(uint32_t x, uint32_t y) {
  const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
  const uint32_t u = saturate_u32(std::floor((cx * 0.314159274f + cy * 0.0271828f + 100.f) * 256.f));
  const uint32_t v = saturate_u32(std::floor((cx * 0.018281f + cy * 0.0415926501f + 100.f) * 256.f));
  return v * kGridPrime + u;
}

void fill_solid(std::vector<float>& plane, uint32_t w, uint32_t h, const Rgb& colour) {
  const float c[3] = {float(colour[0]) / 255.f, float(colour[1]) / 255.f, float(colour[2]) / 255.f};
  for (size_t i = 0, n = size_t(w) * h; i < n; ++i) std::copy(c, c + 3, plane.data() + i * 3);
}

void fill_linear_gradient(std::vector<float>& plane, uint32_t w, uint32_t h, const Rgb& c1, const Rgb& c2,
                          float angle) {
  const float theta = angle * 0.017453292f;
  const float s = std::sin(theta), c = std::cos(theta);
  // Projections of the unit square's four corners on the gradient direction. Their extremes become
  // t 0 and 1, so the gradient just spans the image. At angle 0 the first colour is at the bottom
  // and the second at the top; at 90 they run from left to right.
  const float corners[4] = {0.f, s, -c, s - c};
  const float lo = *std::min_element(corners, corners + 4), hi = *std::max_element(corners, corners + 4);
  float span = hi - lo;
  if (std::abs(span) < 0.000001f) span = 1.f;
  const ColourPair pair(c1, c2);
  each_row(h, [&](uint32_t y) {
    const float yn = (float(y) + 0.5f) / float(h);
    for (uint32_t x = 0; x < w; ++x) {
      const float xn = (float(x) + 0.5f) / float(w);
      const float p = xn * s - yn * c;
      // The noise moves t by up to about 0.012 before the clamp, which scatters the borders
      // between neighbouring shades.
      const float t = std::clamp((p - lo) / span + hash_noise(y * kGridPrime + x) * 0.011764706f, 0.f, 1.f);
      pair.put(t, plane.data() + (size_t(y) * w + x) * 3);
    }
  });
}

// Centre and radius are fractions of the image's width and height, so on an image that is not
// square the rings are ellipses. Beyond the radius the second colour continues: with centre 0.5,
// 0.5 and radius 0.5 a corner lies at about 1.41 and is clamped to 1. A radius that is not
// positive counts as 1.
void fill_radial_gradient(std::vector<float>& plane, uint32_t w, uint32_t h, const Rgb& c1, const Rgb& c2, float cx,
                          float cy, float radius) {
  const float r = radius > 0.f ? radius : 1.f;
  const ColourPair pair(c1, c2);
  each_row(h, [&](uint32_t y) {
    const float dy = (float(y) + 0.5f) / float(h) - cy;
    for (uint32_t x = 0; x < w; ++x) {
      const float dx = (float(x) + 0.5f) / float(w) - cx;
      const float d = std::sqrt(std::fma(dx, dx, dy * dy));
      const float t = std::clamp(d / r + hash_noise(position_hash(x, y)) * 0.03137255f, 0.f, 1.f);
      pair.put(t, plane.data() + (size_t(y) * w + x) * 3);
    }
  });
}

void fill_background(std::vector<float>& plane, uint32_t w, uint32_t h, BackgroundKind kind, const Rgb& first,
                     const MattingBackground& bg) {
  const Rgb second{bg.r2.value_or(0), bg.g2.value_or(0), bg.b2.value_or(0)};
  switch (kind) {
    case BackgroundKind::Radial:
      // The optionals are read unchecked, here and for the angle below, so kind must have been
      // derived from this same bg. Any kind other than these two is painted solid.
      fill_radial_gradient(plane, w, h, first, second, *bg.center_x, *bg.center_y, *bg.radius);
      break;
    case BackgroundKind::Linear:
      fill_linear_gradient(plane, w, h, first, second, *bg.linear_angle);
      break;
    default:
      fill_solid(plane, w, h, first);
  }
}

void blend_over_background(RgbaView cut, std::vector<float>& plane, uint32_t w, uint32_t h) {
  each_row(h, [&](uint32_t y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      // Indexed with the plane's width, so the cut-out must be tightly packed and of the same
      // size.
      const uint8_t* p = cut.data + i * 4;
      const float fg[3] = {float(p[0]) / 255.f, float(p[1]) / 255.f, float(p[2]) / 255.f};
      blend_pixel(plane.data() + i * 3, float(p[3]) / 255.f, fg);
    }
  });
}

void blend_transformed_over_background(RgbaView cut, std::vector<float>& plane, uint32_t w, uint32_t h,
                                       const SubjectTransform& t) {
  each_row(h, [&](uint32_t y) {
    for (uint32_t x = 0; x < w; ++x) {
      float sx = 0, sy = 0;
      // Pixels the moved subject does not reach keep the plain background.
      if (!source_of(t, w, h, x, y, sx, sy)) continue;
      const auto s = sample_bilinear_rgba(cut, sx, sy);
      if (s[3] > 0.f) blend_pixel(plane.data() + (size_t(y) * w + x) * 3, s[3], s.data());
    }
  });
}

// Keeps the canvas size, so parts moved beyond the edge are lost. Pixels without a source, or with
// a sampled alpha of 0, stay zero in all four channels.
RgbaImage transform_subject(RgbaView cut, const SubjectTransform& t) {
  const uint32_t w = cut.width, h = cut.height;
  RgbaImage out{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
  each_row(h, [&](uint32_t y) {
    for (uint32_t x = 0; x < w; ++x) {
      float sx = 0, sy = 0;
      if (!source_of(t, w, h, x, y, sx, sy)) continue;
      const auto s = sample_bilinear_rgba(cut, sx, sy);
      if (!(s[3] > 0.f)) continue;
      uint8_t* d = out.data.data() + (size_t(y) * w + x) * 4;
      for (int c = 0; c < 4; ++c) d[c] = to_byte(s[size_t(c)] * 255.f);
    }
  });
  return out;
}

// Weighs the four neighbours by distance: x 2.25 takes three quarters of column 2 and one quarter
// of column 3. At the right and bottom edges the missing neighbour is the edge pixel itself. The
// image must not be empty, because width - 1 would wrap around.
std::array<float, 4> sample_bilinear_rgba(RgbaView im, float x, float y) {
  x = std::clamp(x, 0.f, float(im.width - 1));
  y = std::clamp(y, 0.f, float(im.height - 1));
  const uint32_t x0 = uint32_t(std::floor(x)), y0 = uint32_t(std::floor(y));
  const uint32_t x1 = std::min(x0 + 1, im.width - 1), y1 = std::min(y0 + 1, im.height - 1);
  const float fx = x - float(x0), fy = y - float(y0);
  const auto p = [&](uint32_t px, uint32_t py, int c) { return float(im.data[(size_t(py) * im.width + px) * 4 + c]); };
  std::array<float, 4> out{};
  for (int c = 0; c < 4; ++c) {
    out[size_t(c)] = ((1 - fy) * ((1 - fx) * p(x0, y0, c) + fx * p(x1, y0, c)) +
                      fy * ((1 - fx) * p(x0, y1, c) + fx * p(x1, y1, c))) /
                     255.f;
  }
  return out;
}

namespace {

// Pixels a row takes between two reports of its progress.
constexpr uint32_t kDitherChunk = 64;
// Rows below this many pixels are dithered on one thread.
constexpr uint64_t kDitherThreadPixels = uint64_t(1) << 18;

// The rows of one error diffusion shared by its threads: the error rows in
// a ring (row y's at y mod ring, one pixel of margin each side) and each
// row's count of finished pixels.
struct DitherRows {
  // The ring has threads + 2 slots, so the wait before a slot is reused is already met. With 4
  // threads, row 10 clears the slot of row 5 for row 11; its thread has finished row 6 by then,
  // which needed all of row 5.
  uint32_t w, h, ring;
  std::vector<std::vector<float>> errors;
  std::unique_ptr<std::atomic<uint32_t>[]> done;

  DitherRows(uint32_t width, uint32_t height, uint32_t threads)
      : w(width), h(height), ring(threads + 2), errors(ring, std::vector<float>(size_t(width + 2) * 3, 0.f)),
        done(new std::atomic<uint32_t>[height]) {
    for (uint32_t y = 0; y < h; ++y) done[y].store(0, std::memory_order_relaxed);
  }
  // The acquire load pairs with the release store in dither_row, so once the count is seen, the
  // error sums behind it are visible too. After a short spin the thread gives up its time slice.
  void wait(uint32_t y, uint32_t pixels) const {
    for (int spins = 0; done[y].load(std::memory_order_acquire) < pixels; ++spins)
      if (spins > 64) std::this_thread::yield();
  }
};

// One row, each pixel once the row above has passed two pixels beyond it:
// its last error for this row comes from there, so every sum is made in
// the order of a pass on one thread.
void dither_row(const std::vector<float>& plane, Rgb8Image& out, DitherRows& rows, uint32_t y) {
  const uint32_t w = rows.w;
  const bool last_row = y + 1 == rows.h;
  float* cur = rows.errors[y % rows.ring].data();
  float* next = rows.errors[(y + 1) % rows.ring].data();
  if (!last_row) {
    // The ring slot last held the errors of row y + 1 - ring, finished once
    // that row is.
    if (y + 1 >= rows.ring) rows.wait(y + 1 - rows.ring, w);
    // Clearing comes before this row reports any pixels, and the row below waits for that report,
    // so it cannot read leftovers.
    std::fill(next, next + size_t(w + 2) * 3, 0.f);
  }
  for (uint32_t x0 = 0; x0 < w; x0 += kDitherChunk) {
    const uint32_t x1 = std::min(x0 + kDitherChunk, w);
    // The two extra pixels matter because the chunk's last pixel adds its share to pixel x1, which
    // the row above still changes until it has finished x1 + 1. Without them two threads could
    // write the same sum at once.
    if (y > 0) rows.wait(y - 1, std::min(x1 + 2, w));
    for (uint32_t x = x0; x < x1; ++x) {
      const size_t i = (size_t(y) * w + x) * 3;
      for (int c = 0; c < 3; ++c) {
        const size_t e = (size_t(x) + 1) * 3 + size_t(c);
        const float value = plane[i + size_t(c)] * 255.f + cur[e];
        const uint8_t q = to_byte(value);
        out.data[i + size_t(c)] = q;
        // Measured after rounding and split 7, 3, 5 and 1 sixteenths. A value of 100.4 stores 100
        // and passes on 0.175 to the right and 0.075, 0.125 and 0.025 to the row below. Shares
        // that would fall outside the image are dropped.
        const float err = value - float(q);
        if (x + 1 < w) cur[e + 3] += err * 7.f / 16.f;
        if (!last_row) {
          if (x > 0) next[e - 3] += err * 3.f / 16.f;
          next[e] += err * 5.f / 16.f;
          if (x + 1 < w) next[e + 3] += err * 1.f / 16.f;
        }
      }
    }
    rows.done[y].store(x1, std::memory_order_release);
  }
}

}  // namespace

// The output does not depend on the thread count. Zero lets the function choose; any other count
// is limited to the number of rows.
Rgb8Image dither_floyd_steinberg(const std::vector<float>& plane, uint32_t w, uint32_t h, unsigned threads) {
  Rgb8Image out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  if (w == 0 || h == 0) return out;
  if (threads == 0) {
    // Each thread waits on the one above: never more than there are processors.
    const uint64_t by_size = uint64_t(w) * h / kDitherThreadPixels;
    // One thread for each full 2^18 pixels, so 1000 × 1000 pixels ask for 3, within the processor
    // count and between 1 and 8.
    threads = unsigned(std::clamp<uint64_t>(std::min<uint64_t>(by_size, system::logical_processor_count()), 1, 8));
  }
  threads = std::min(threads, h);
  DitherRows rows(w, h, threads);
  // Row y belongs to thread y mod threads; the caller takes the first share
  // and the share of any thread that could not be started, in row order,
  // so no row ever waits on one that will not come.
  std::vector<char> callers(threads, 0);
  callers[0] = 1;
  std::vector<std::thread> helpers;
  for (uint32_t t = 1; t < threads; ++t) {
    try {
      // t is captured by value, because the loop goes on changing it while the helper runs.
      helpers.emplace_back([&, t] {
        for (uint32_t y = t; y < h; y += threads) dither_row(plane, out, rows, y);
      });
    } catch (const std::system_error&) {
      callers[t] = 1;
    }
  }
  // Must come before the joins: row 0 is the caller's, and the helpers' rows depend on it directly
  // or through the rows between.
  for (uint32_t y = 0; y < h; ++y)
    if (callers[y % threads]) dither_row(plane, out, rows, y);
  for (std::thread& t : helpers) t.join();
  return out;
}

// Adds up to half a level of noise before rounding, so 100.3 becomes 101 in roughly three pixels
// of ten and 100 in the others. No error passes between pixels, which lets the rows run in any
// order.
Rgb8Image dither_hash_noise(const std::vector<float>& plane, uint32_t w, uint32_t h) {
  Rgb8Image out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  // A different offset for each channel gives it its own noise, so the three do not round up and
  // down together.
  constexpr uint32_t kOffset[3] = {0u, 40503u, 20860u};
  each_row(h, [&](uint32_t y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t m = position_hash(x, y);
      const size_t i = (size_t(y) * w + x) * 3;
      for (int c = 0; c < 3; ++c) {
        out.data[i + size_t(c)] = to_byte(plane[i + size_t(c)] * 255.f + hash_noise(m + kOffset[c]) * 0.5f);
      }
    }
  });
  return out;
}

Rgb8Image composite_rgb(RgbaView cut, BackgroundKind kind, const Rgb& first, const MattingBackground& bg,
                        const SubjectTransform& t) {
  const uint32_t w = cut.width, h = cut.height;
  std::vector<float> plane(size_t(w) * h * 3, 0.f);
  fill_background(plane, w, h, kind, first, bg);
  // A subject that has not moved is read pixel by pixel, which avoids the cost and rounding of
  // resampling.
  if (t.identity()) {
    blend_over_background(cut, plane, w, h);
  } else {
    blend_transformed_over_background(cut, plane, w, h, t);
  }
  return kind == BackgroundKind::Radial ? dither_hash_noise(plane, w, h) : dither_floyd_steinberg(plane, w, h);
}

}  // namespace zv::portrait_matting
