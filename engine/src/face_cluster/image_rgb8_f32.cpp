/*
 * Turns 8-bit RGB photos into RGBA floats, either by resampling a whole image or by converting one
 * rectangle of it. Landmarks decide the route to a face chip: without them the box is cropped and
 * resized, and with them a fitted transform picks the photo region to convert before warping. The
 * functions share no state, and rows are read as tightly packed, three bytes per pixel.
 */
#include "face_cluster/image_rgb8_f32.hpp"

#include <algorithm>
#include <cmath>

#include "face_cluster/face_chip.hpp"

namespace zv::face_cluster::image_rgb8_f32 {

Rgba32fImage resize_rgb8_to_rgba32f(const Rgb8Image& source, uint32_t width, uint32_t height, ResizeFilter filter) {
  if (source.width == 0 || source.height == 0) return Rgba32fImage(width, height, 0.0f);
  if (source.width == width && source.height == height) return convert_region(source, 0, 0, width, height);
  // Alpha is preset to 1 here because the resampler returns three channels and the loop below
  // fills only those.
  Rgba32fImage out(width, height, 1.0f);
  if (width == 0 || height == 0) return out;
  const std::vector<float> rgb =
      image_utils::resize_u8_to_f32(source.data.data(), source.width, source.height, 3, width, height, filter);
  const size_t n = size_t(width) * height;
  for (size_t i = 0; i < n; ++i) {
    out.data[i * 4 + 0] = rgb[i * 3 + 0];
    out.data[i * 4 + 1] = rgb[i * 3 + 1];
    out.data[i * 4 + 2] = rgb[i * 3 + 2];
  }
  return out;
}

Rgba32fImage convert_region(const Rgb8Image& source, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  Rgba32fImage out(width, height, 1.0f);
  for (uint32_t r = 0; r < height; ++r) {
    // Widening to size_t before multiplying keeps the offset of a large photo from wrapping at 32
    // bits. With width 61, x = 2 and y = 1 the first row starts at byte (61 + 2) * 3 = 189.
    const uint8_t* in = source.data.data() + (size_t(y + r) * source.width + x) * 3;
    float* o = out.pixel(0, r);
    for (uint32_t c = 0; c < width; ++c, in += 3, o += 4) {
      o[0] = float(in[0]) / 255.0f;
      o[1] = float(in[1]) / 255.0f;
      o[2] = float(in[2]) / 255.0f;
    }
  }
  return out;
}

namespace {

// Saturating conversion of an already rounded value; NaN gives 0.
uint32_t sat_u32(double v) {
  // Written as a negated comparison so that NaN lands here along with zero and negatives; casting
  // any out-of-range double to uint32_t is undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return uint32_t(v);
}

}  // namespace

Result<Rgba32fImage> face_chip_f32(const Rgb8Image& photo, const FaceBox& box,
                                   const std::optional<face_align::FivePoints>& landmarks) {
  if (photo.width == 0 || photo.height == 0) return face_chip::size_error(photo.width, photo.height);
  if (!landmarks) {
    const face_chip::CropRect r = face_chip::box_crop(box, photo.width, photo.height);
    const Rgb8Image crop = zv::crop(photo, r.x, r.y, r.width, r.height);
    return resize_rgb8_to_rgba32f(crop, face_chip::kChipSide, face_chip::kChipSide, ResizeFilter::Lanczos3);
  }
  auto fit = face_chip::chip_transform(*landmarks);
  if (!fit.ok()) return fit.error();
  const face_align::Similarity& chip_to_photo = *fit;

  // The photo region that the chip's corners (and a 2-pixel margin) reach.
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  // Sample positions run from 0 to 111, the first and last pixel of a 112-pixel side, so both ends
  // of each axis are included.
  for (int ky = 0; ky <= 8; ++ky) {
    for (int kx = 0; kx <= 8; ++kx) {
      const auto [x, y] = chip_to_photo.apply(kx * 111.0 / 8.0, ky * 111.0 / 8.0);
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  const double w = photo.width, h = photo.height;
  const double left = std::isnan(min_x) ? 0.0 : std::max(std::floor(min_x) - 2.0, 0.0);
  const double top = std::isnan(min_y) ? 0.0 : std::max(std::floor(min_y) - 2.0, 0.0);
  const double right = std::min(std::ceil(max_x) + 2.0, w - 1.0);
  const double bottom = std::min(std::ceil(max_y) + 2.0, h - 1.0);
  // Capping the origin at the last column leaves photo.width - x0 at 1 or more, so the clamp
  // bounds below stay in order even when the face lies outside the photo.
  const uint32_t x0 = std::min(sat_u32(left), photo.width - 1);
  const uint32_t y0 = std::min(sat_u32(top), photo.height - 1);
  // The + 1 counts both end columns. For min_x 10.3, max_x 50.2 and a photo 100 wide, left is 8,
  // right is 53 and rw is 46, covering columns 8 to 53.
  const uint32_t rw = std::clamp(sat_u32(std::ceil(right - left) + 1.0), 1u, photo.width - x0);
  const uint32_t rh = std::clamp(sat_u32(std::ceil(bottom - top) + 1.0), 1u, photo.height - y0);

  const Rgba32fImage region = convert_region(photo, x0, y0, rw, rh);
  // The transform yields whole-photo coordinates, so the region's origin goes along to relate them
  // to the smaller image.
  return face_chip::warp_chip(region, chip_to_photo, double(x0), double(y0));
}

}  // namespace zv::face_cluster::image_rgb8_f32
