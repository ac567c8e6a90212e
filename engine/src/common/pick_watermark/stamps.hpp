#pragma once

// Watermark stamps: a line of text or a picture turned into RGBA, fitted,
// rotated, placed in a nine-grid cell, blended once or tiled diagonally onto
// an RGB picture. Pure functions; they run on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/pick_watermark/cjk_font.hpp"
#include "common/result.hpp"

namespace zv::pick_watermark {

inline constexpr float kDiagonalAngle = 0.7853982f;

// One line on one baseline, no shaping or kerning; the colour with the
// glyph coverage as alpha. None when no character has visible pixels.
std::optional<Rgba8Image> render_text_rgba(const ParsedFont& font, std::string_view text, float pixel_size,
                                           uint8_t r, uint8_t g, uint8_t b);

// Nearest sampling until the longer side is `side` (up or down); none for an
// empty stamp or a side that is not a positive finite number.
std::optional<Rgba8Image> fit_rgba_to_box(const Rgba8Image& stamp, float side);

// Decoded (upright), made RGBA and fitted to `side`. Errors: the decoder's,
// or "水印图缩放失败".
Result<Rgba8Image> load_watermark_image(const std::string& path, float side);

// Turned clockwise on screen by `angle` onto a larger transparent canvas.
Rgba8Image rotate_rgba(const Rgba8Image& stamp, float angle);

// Top-left corner of a w x h stamp in nine-grid cell `index` (clamped 0..8,
// row-major from the top left) of a W x H picture, `margin` from the edges.
std::pair<int32_t, int32_t> grid_position(int32_t index, uint32_t W, uint32_t H, uint32_t w, uint32_t h,
                                          uint32_t margin);

// Straight-alpha blend at (x, y) scaled by `opacity`, clipped to the picture.
void blend_rgba_at(Rgb8Image& base, const Rgba8Image& stamp, int32_t x, int32_t y, float opacity);

// The staggered 45-degree lattice centred on a W x H picture: stamps `along`
// apart in a row, rows `across` apart, the steps grown (at most eight times)
// until the estimated count is at most 400.
struct DiagonalLattice {
  float along = 0.0f;
  float across = 0.0f;
  float half_extent = 0.0f;
  uint32_t initial_count = 0;
  uint32_t estimated_count = 0;
  int enlargements = 0;
};
DiagonalLattice diagonal_lattice(uint32_t W, uint32_t H, float along, float across);
void tile_rgba_diagonal_steps(Rgb8Image& base, const Rgba8Image& stamp, float opacity, float along, float across);
// Steps along and across for a w x h stamp, from its longer side.
std::pair<float, float> diagonal_steps(uint32_t w, uint32_t h);
void tile_rgba_diagonal(Rgb8Image& base, const Rgba8Image& stamp, float opacity);

}  // namespace zv::pick_watermark
