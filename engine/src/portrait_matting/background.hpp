#pragma once

// Laying a cut-out over a background: the background options and the
// subject move and scale, the solid and two-colour fills of a float plane,
// the blends of the subject over it, the move and scale without a
// background, and the two conversions of the plane to 8 bits.
//
// A background plane is W x H x 3 floats, RGB interleaved, sRGB-encoded
// values 0..1, owned by the caller.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "portrait_matting/rgba_image.hpp"

namespace zv::portrait_matting {

using Rgb = std::array<uint8_t, 3>;

struct MattingBackground {
  std::optional<uint8_t> r, g, b, r2, g2, b2;
  std::optional<float> center_x, center_y, radius, linear_angle;
};

enum class BackgroundKind { None, Solid, Linear, Radial };

// None without a complete first colour; radial with a complete second colour,
// centre and radius and no angle; linear with a second colour and an angle;
// solid otherwise.
BackgroundKind background_kind(const MattingBackground& bg);
// The kind a renderer that always paints uses: None counts as its
// colour-less form (the gradients still apply, from white).
BackgroundKind painted_kind(const MattingBackground& bg);

struct SubjectTransform {
  float dx = 0.f;
  float dy = 0.f;
  float scale = 1.f;  // limited to 0.05 .. 4
  bool identity() const;
};
SubjectTransform subject_transform(std::optional<float> dx, std::optional<float> dy, std::optional<float> scale);

// Two-colour mix at t in linear light (sRGB decoded and encoded again).
std::array<float, 3> mix_colours(const Rgb& c1, const Rgb& c2, float t);
// The hash noise N(m) in -1 .. 1.
float hash_noise(uint32_t m);
// The position hash of pixel (x, y).
uint32_t position_hash(uint32_t x, uint32_t y);

void fill_solid(std::vector<float>& plane, uint32_t w, uint32_t h, const Rgb& colour);
void fill_linear_gradient(std::vector<float>& plane, uint32_t w, uint32_t h, const Rgb& c1, const Rgb& c2,
                          float angle_degrees);
void fill_radial_gradient(std::vector<float>& plane, uint32_t w, uint32_t h, const Rgb& c1, const Rgb& c2, float cx,
                          float cy, float radius);
// Fills the plane for `kind` (Solid, Linear or Radial) with `first` as the
// first colour.
void fill_background(std::vector<float>& plane, uint32_t w, uint32_t h, BackgroundKind kind, const Rgb& first,
                     const MattingBackground& bg);

// a = A / 255, k = 0.65 (1 - a)^2: bg (1 - a) + a (k bg + (1 - k) fg).
void blend_over_background(RgbaView cutout, std::vector<float>& plane, uint32_t w, uint32_t h);
void blend_transformed_over_background(RgbaView cutout, std::vector<float>& plane, uint32_t w, uint32_t h,
                                       const SubjectTransform& t);
// The subject moved and scaled on a transparent picture of the same size.
RgbaImage transform_subject(RgbaView cutout, const SubjectTransform& t);
// Straight bilinear sample, channels 0..1.
std::array<float, 4> sample_bilinear_rgba(RgbaView image, float x, float y);

// Error diffusion in raster order (7, 3, 5, 1 sixteenths). Rows run side
// by side on `threads` threads (0: by size, at most one a processor), each
// a few pixels behind the row above; the bytes are those of one thread.
Rgb8Image dither_floyd_steinberg(const std::vector<float>& plane, uint32_t w, uint32_t h, unsigned threads = 0);
Rgb8Image dither_hash_noise(const std::vector<float>& plane, uint32_t w, uint32_t h);

// Pixels of a picture with a background must keep W x H x 3 below 2^32.
inline constexpr uint64_t kMaxPlanePixels = (uint64_t(1) << 32) / 3;

// Background filled, subject laid over it and converted to 8 bits (hash
// noise for a radial gradient, error diffusion otherwise). `kind` is not None.
Rgb8Image composite_rgb(RgbaView cutout, BackgroundKind kind, const Rgb& first, const MattingBackground& bg,
                        const SubjectTransform& t);

}  // namespace zv::portrait_matting
