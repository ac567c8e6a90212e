/*
 * Turns text or a picture into an RGBA stamp and composites it onto an RGB photo. A stamp comes
 * from render_text_rgba or load_watermark_image, may pass through rotate_rgba, and ends in
 * blend_rgba_at, called once at a chosen corner or repeatedly by the diagonal tiler. The functions
 * share no state and pass images by value or reference. The tilers do not rotate, so a slanted
 * pattern needs a stamp that is already turned. Blending clips to the photo, so the position
 * helpers may return corners outside it.
 */
#include "common/pick_watermark/stamps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/image/image_decode.hpp"
#include "common/saturating_cast.hpp"
#include "common/utf8_scalar.hpp"

namespace zv::pick_watermark {

namespace {

// std::round takes halves away from zero, so -2.5 becomes -3 and 2.5 becomes 3.
int32_t round_i32(float v) { return saturate_i32(std::round(v)); }
uint32_t round_u32(float v) { return saturate_u32(std::round(v)); }

uint32_t ceil_u32(float v) { return saturate_u32(std::ceil(v)); }

// Coordinates are relative to the baseline with y pointing up: x is the left edge and ymin the
// bottom edge, negative for a descender.
struct PlacedGlyph {
  int64_t x = 0;
  int64_t ymin = 0;
  GlyphBitmap bitmap;
};

}  // namespace

std::optional<Rgba8Image> render_text_rgba(const ParsedFont& font, std::string_view text, float pixel_size,
                                           uint8_t r, uint8_t g, uint8_t b) {
  float pen = 0.0f;
  int64_t min_x = std::numeric_limits<int32_t>::max(), min_bottom = std::numeric_limits<int32_t>::max();
  int64_t max_x = std::numeric_limits<int32_t>::min(), max_top = std::numeric_limits<int32_t>::min();
  std::vector<PlacedGlyph> glyphs;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0xFFFD;
    const size_t n = utf8_at(text, i, cp);
    // Undecodable input consumes one byte and is drawn as U+FFFD, so the loop advances even on
    // malformed text.
    i += n == 0 ? 1 : n;
    if (n == 0) cp = 0xFFFD;
    const uint32_t glyph = font.glyph_index(cp);
    if (!(pixel_size > 0.0f)) continue;
    auto bitmap = font.rasterise(glyph, pixel_size);
    if (!bitmap) continue;
    // The pen stays a float and is converted per glyph, so fractional advances do not pile up
    // rounding errors.
    const int64_t gx = int64_t(bitmap->xmin) + saturate_i32(pen);
    if (bitmap->width > 0 && bitmap->height > 0 && !bitmap->coverage.empty()) {
      min_x = std::min(min_x, gx);
      min_bottom = std::min<int64_t>(min_bottom, bitmap->ymin);
      max_x = std::max<int64_t>(max_x, gx + bitmap->width);
      max_top = std::max<int64_t>(max_top, int64_t(bitmap->ymin) + bitmap->height);
      pen += bitmap->advance;
      glyphs.push_back({gx, bitmap->ymin, std::move(*bitmap)});
      continue;
    }
    // A glyph without pixels, such as a space, moves the pen but leaves the bounds alone, so outer
    // spaces do not widen the canvas.
    pen += bitmap->advance;
  }
  if (glyphs.empty() || max_x < min_x || max_top < min_bottom) return std::nullopt;
  Rgba8Image canvas;
  canvas.width = uint32_t(std::max<int64_t>(1, max_x - min_x));
  canvas.height = uint32_t(std::max<int64_t>(1, max_top - min_bottom));
  canvas.data.assign(size_t(canvas.width) * canvas.height * 4, 0);
  for (const auto& placed : glyphs) {
    const GlyphBitmap& bm = placed.bitmap;
    const int64_t left = placed.x - min_x;
    // Flips y-up glyph coordinates into y-down rows: with max_top 30, a glyph with ymin -5 and
    // height 20 starts at row 30 - 15 = 15.
    const int64_t top = max_top - (placed.ymin + bm.height);
    for (uint32_t row = 0; row < bm.height; ++row) {
      const int64_t y = top + row;
      if (y < 0 || y >= canvas.height) continue;
      for (uint32_t col = 0; col < bm.width; ++col) {
        const uint8_t v = bm.coverage[size_t(row) * bm.width + col];
        const int64_t x = left + col;
        // Zero coverage is skipped, so the empty part of one glyph's box cannot erase a neighbour
        // it overlaps.
        if (v == 0 || x < 0 || x >= canvas.width) continue;
        uint8_t* px = &canvas.data[(size_t(y) * canvas.width + size_t(x)) * 4];
        px[0] = r, px[1] = g, px[2] = b, px[3] = v;
      }
    }
  }
  return canvas;
}

std::optional<Rgba8Image> fit_rgba_to_box(const Rgba8Image& stamp, float side) {
  const uint32_t w = stamp.width, h = stamp.height;
  if (w == 0 || h == 0 || !std::isfinite(side) || !(side > 0.0f)) return std::nullopt;
  const float g = std::clamp(side, 1.0f, 1000000.0f);
  // The smaller ratio keeps the aspect: 300x100 into side 150 gives min(0.5, 1.5), hence 150x50.
  // The max with 1 below keeps a very thin stamp from losing a dimension.
  const float s = std::min(g / float(w), g / float(h));
  const uint32_t nw = std::max(1u, round_u32(s * float(w)));
  const uint32_t nh = std::max(1u, round_u32(s * float(h)));
  if (nw == w && nh == h) return stamp;
  Rgba8Image out{nw, nh, std::vector<uint8_t>(size_t(nw) * nh * 4, 0)};
  const size_t have = stamp.data.size();
  // Source columns are the same for all rows, so they are worked out once. Sampling uses pixel
  // centres: enlarging 300 to 600, column 2 reads floor(2.5 / 600 * 300) = 1.
  std::vector<uint32_t> src_x(nw);
  for (uint32_t c = 0; c < nw; ++c)
    src_x[c] = std::min(w - 1, uint32_t(std::floor((double(c) + 0.5) / nw * w)));
  for (uint32_t r = 0; r < nh; ++r) {
    const uint32_t sy = std::min(h - 1, uint32_t(std::floor((double(r) + 0.5) / nh * h)));
    for (uint32_t c = 0; c < nw; ++c) {
      const size_t from = (size_t(sy) * w + src_x[c]) * 4;
      // Pixels absent from a short buffer stay transparent instead of being read past its end.
      if (from + 4 > have) continue;
      std::copy_n(&stamp.data[from], 4, &out.data[(size_t(r) * nw + c) * 4]);
    }
  }
  return out;
}

Result<Rgba8Image> load_watermark_image(const std::string& path, float side) {
  auto decoded = image_utils::open_image(path);
  if (!decoded) return decoded.error();
  const DecodedImage rgba = to_rgba8(*decoded);
  auto fitted = fit_rgba_to_box(Rgba8Image{rgba.width, rgba.height, rgba.bytes}, side);
  if (!fitted) return make_error("水印图缩放失败");
  return std::move(*fitted);
}

Rgba8Image rotate_rgba(const Rgba8Image& stamp, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const uint32_t w = stamp.width, h = stamp.height;
  const float cx = float(w) / 2.0f, cy = float(h) / 2.0f;
  float min_rx = std::numeric_limits<float>::max(), max_rx = std::numeric_limits<float>::lowest();
  float min_ry = min_rx, max_ry = max_rx;
  // The four corner pixels, turned about the stamp's centre, give the bounds of the new canvas. A
  // 10x10 stamp at 45 degrees spans 9 * 1.414 = 12.73, so the canvas is 13x13.
  for (float x : {-cx, float(w) - 1.0f - cx})
    for (float y : {-cy, float(h) - 1.0f - cy}) {
      const float rx = c * x - s * y + cx, ry = s * x + c * y + cy;
      min_rx = std::min(min_rx, rx), max_rx = std::max(max_rx, rx);
      min_ry = std::min(min_ry, ry), max_ry = std::max(max_ry, ry);
    }
  const uint32_t nw = std::max(1u, ceil_u32(max_rx - min_rx));
  const uint32_t nh = std::max(1u, ceil_u32(max_ry - min_ry));
  Rgba8Image out{nw, nh, std::vector<uint8_t>(size_t(nw) * nh * 4, 0)};
  const size_t have = stamp.data.size();
  for (uint32_t i = 0; i < nh; ++i) {
    const float Y = float(i) + min_ry - cy;
    for (uint32_t j = 0; j < nw; ++j) {
      const float X = float(j) + min_rx - cx;
      // Walks the output and applies the inverse rotation to find the source pixel, which leaves
      // no holes as a forward mapping could. Output pixels that land outside the stamp stay
      // transparent.
      const float sx = c * X + s * Y + cx, sy = -s * X + c * Y + cy;
      if (!(sx >= 0.0f && sx < float(w) - 0.001f && sy >= 0.0f && sy < float(h) - 0.001f)) continue;
      const size_t from = (size_t(sy) * w + size_t(sx)) * 4;
      if (from + 4 > have) continue;
      std::copy_n(&stamp.data[from], 4, &out.data[(size_t(i) * nw + j) * 4]);
    }
  }
  return out;
}

std::pair<int32_t, int32_t> grid_position(int32_t index, uint32_t W, uint32_t H, uint32_t w, uint32_t h,
                                          uint32_t margin) {
  const int32_t k = std::clamp(index, 0, 8);
  const float column = float(k % 3), row = float(k / 3), m = float(margin);
  // The free room is split in halves: for cell 4, W 1000, w 100 and margin 8, x is 1 * 884 * 0.5 +
  // 8 = 450. A stamp larger than the room can yield a negative corner.
  const float x = column * (float(W) - 2.0f * m - float(w)) * 0.5f + m;
  const float y = row * (float(H) - 2.0f * m - float(h)) * 0.5f + m;
  return {round_i32(x), round_i32(y)};
}

void blend_rgba_at(Rgb8Image& base, const Rgba8Image& stamp, int32_t x, int32_t y, float opacity) {
  if (stamp.width == 0 || stamp.height == 0) return;
  const int64_t W = base.width, H = base.height;
  // Visible stamp columns and rows as half-open ranges; x = -1 starts at column 1. The 64-bit type
  // keeps the negation and subtraction from overflowing for extreme corners.
  const int64_t c0 = std::max<int64_t>(0, -int64_t(x)), c1 = std::min<int64_t>(stamp.width, W - x);
  const int64_t r0 = std::max<int64_t>(0, -int64_t(y)), r1 = std::min<int64_t>(stamp.height, H - y);
  if (c0 >= c1 || r0 >= r1) return;
  const size_t have = stamp.data.size();
  for (int64_t r = r0; r < r1; ++r) {
    const size_t row = size_t(r) * stamp.width;
    uint8_t* target = &base.data[(size_t(y + r) * size_t(W) + size_t(x + c0)) * 3];
    for (int64_t c = c0; c < c1; ++c, target += 3) {
      const size_t from = (row + size_t(c)) * 4;
      if (from + 4 > have) return;  // every later pixel is missing too
      const uint8_t* px = &stamp.data[from];
      float a = float(px[3]) / 255.0f * opacity;
      // Written as a negated comparison so that a NaN opacity is skipped along with zero alpha.
      if (!(a > 0.0f)) continue;
      a = std::min(a, 1.0f);
      for (int k = 0; k < 3; ++k)
        target[k] = uint8_t(std::clamp(std::round(float(px[k]) * a + float(target[k]) * (1.0f - a)), 0.0f, 255.0f));
    }
  }
}

DiagonalLattice diagonal_lattice(uint32_t W, uint32_t H, float along, float across) {
  // (W + H) / 2.828427 is half the picture's extent along a 45-degree axis, and 1.5 of the larger
  // step is added as overlap. For 1000x1000 with steps 206.7 and 105.1 this gives 310.05 + 707.11
  // = 1017.16.
  DiagonalLattice l{along, across, std::max(along, across) * 1.5f + (float(W) + float(H)) / 2.828427f};
  auto count = [&l] {
    const uint64_t nx = ceil_u32((l.along + 2.0f * l.half_extent) / l.along);
    const uint64_t ny = ceil_u32((l.across + 2.0f * l.half_extent) / l.across);
    return uint32_t(std::min<uint64_t>(nx * ny, std::numeric_limits<uint32_t>::max()));
  };
  l.initial_count = l.estimated_count = count();
  while (l.estimated_count > 400 && l.enlargements < 8) {
    // Scaling both steps by the square root of the excess divides the count by roughly that
    // excess. Rounding up in count() can leave it above 400, hence the repeat; half_extent keeps
    // its first value.
    const float f = std::sqrt(float(l.estimated_count) / 400.0f);
    l.along *= f;
    l.across *= f;
    l.estimated_count = count();
    ++l.enlargements;
  }
  return l;
}

void tile_rgba_diagonal_steps(Rgb8Image& base, const Rgba8Image& stamp, float opacity, float along, float across) {
  const DiagonalLattice l = diagonal_lattice(base.width, base.height, along, across);
  const float R = l.half_extent;
  if (!(R >= 0.0f) || stamp.width == 0 || stamp.height == 0) return;
  // Steps that cannot advance the loops draw nothing rather than spin.
  if (!(l.along > 0.0f) || !(l.across > 0.0f) || !std::isfinite(R)) return;
  constexpr float q = 0.70710677f;
  const float ox = float(base.width) / 2.0f - float(stamp.width) / 2.0f;
  const float oy = float(base.height) / 2.0f - float(stamp.height) / 2.0f;
  int row = 0;
  for (float b = -R; b <= R; b += l.across, ++row) {
    // e runs along a row and b across rows, turned by 45 degrees into x and y, so e = b = 0
    // centres a stamp on the picture. Odd rows shift by half a step, and rows start one step early
    // to cover that shift.
    for (float e = -R - l.along + (row % 2 ? l.along / 2.0f : 0.0f); e <= R + l.along; e += l.along)
      blend_rgba_at(base, stamp, round_i32(e * q - b * q + ox), round_i32(b * q + e * q + oy), opacity);
  }
}

std::pair<float, float> diagonal_steps(uint32_t w, uint32_t h) {
  const float L = float(std::max(w, h));
  // For 100x40, L is 100, giving 1.95 * 106 = 206.7 along and max(105.1, 97.52) = 105.1 across.
  // The 0.92 term wins just for stamps whose longer side is about 5 pixels or less.
  return {1.95f * (6.0f + L), std::max(L + 5.1000004f, 0.92f * (6.0f + L))};
}

void tile_rgba_diagonal(Rgb8Image& base, const Rgba8Image& stamp, float opacity) {
  const auto [along, across] = diagonal_steps(stamp.width, stamp.height);
  tile_rgba_diagonal_steps(base, stamp, opacity, along, across);
}

}  // namespace zv::pick_watermark
