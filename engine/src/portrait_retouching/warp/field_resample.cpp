/*
 * Applies one displacement field to 8-bit images and float planes, whole, as a window, or a band
 * of rows at a time. Each field is first clipped to the image, and the covered pixels are then
 * sampled bilinearly at their displaced points while the rest keep their values. The whole-image
 * and band forms share the same row functions, which take the image row their source starts at. A
 * caller working in bands asks field_source_rows first which input rows to hold, then warps the
 * band. Input is never written while it is sampled: results go into a separate copy, which lets
 * rows run in parallel.
 */
#include "portrait_retouching/warp/field_resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/warp/bilinear_rgb8.hpp"

namespace zv::face_slimming {
// Longer planes pass too, since only the first width × height values are read. The product is
// taken in size_t so that two large 32-bit sizes do not wrap where size_t is wider.
bool well_formed(const FaceDisplacementField& f) {
  const std::size_t n = std::size_t(f.width) * f.height;
  return f.dx.size() >= n && f.dy.size() >= n;
}

namespace {

// The part of the field's rectangle inside a width × height image, in field
// coordinates: columns [k0, k1), rows [j0, j1); empty when k0 >= k1 or j0 >= j1.
struct Clip {
  std::uint32_t k0 = 0, k1 = 0, j0 = 0, j1 = 0;
  bool empty() const { return k0 >= k1 || j0 >= j1; }
};

Clip clip_to(const FaceDisplacementField& f, std::uint32_t width, std::uint32_t height) {
  // For size 4 at origin −2 under a limit of 10 this gives [2, 4). Size 3 at origin 12 gives lo =
  // 0 and hi = 0, an empty range, because both ends are clamped into the field.
  auto range = [](std::int64_t origin, std::uint32_t size, std::uint32_t limit, std::uint32_t& lo,
                  std::uint32_t& hi) {
    lo = std::uint32_t(std::clamp<std::int64_t>(-origin, 0, size));
    hi = std::uint32_t(std::clamp<std::int64_t>(std::int64_t(limit) - origin, 0, size));
  };
  Clip c;
  range(f.x0, f.width, width, c.k0, c.k1);
  range(f.y0, f.height, height, c.j0, c.j1);
  return c;
}

// The bilinear value of a w × h plane, read through at(row, column), at a
// field's point (x + dx, y + dy) clamped to the plane.
template <typename At>
float plane_sample(float x, float y, float dx, float dy, std::uint32_t w, std::uint32_t h, const At& at) {
  // w and h must be at least 1, as w − 1 is unsigned. The callers return early on an empty plane
  // or an empty clip.
  const float u = warp::clamp_edge(x + dx, float(w - 1));
  const float v = warp::clamp_edge(y + dy, float(h - 1));
  // A float cannot hold every large integer, so w − 1 may round up in the clamp. The min keeps the
  // index on the plane even then.
  const std::size_t x0 = std::min(std::size_t(u), std::size_t(w - 1)), y0 = std::min(std::size_t(v), std::size_t(h - 1));
  // At the last column x1 falls back onto x0, so the edge value is blended with itself and nothing
  // past the plane is read.
  const std::size_t x1 = std::min<std::size_t>(x0 + 1, w - 1), y1 = std::min<std::size_t>(y0 + 1, h - 1);
  const float fx = u - float(x0), fy = v - float(y0);
  // A point at u = 2.25 takes 0.75 of column 2 and 0.25 of column 3, and the rows are blended in
  // the same way.
  return (1 - fy) * ((1 - fx) * at(y0, x0) + fx * at(y0, x1)) + fy * ((1 - fx) * at(y1, x0) + fx * at(y1, x1));
}

}  // namespace

// Returns the whole field row, including columns that fall outside the image, so callers must cut
// out the clipped part. Input that cannot be sampled gives a row of zeros. When source is a band,
// it must hold the rows field_source_rows reports for this row.
std::vector<std::uint8_t> warp_image_row(const Rgb8Image& source, std::uint32_t width, std::uint32_t height,
                                         const FaceDisplacementField& field, std::uint32_t j,
                                         std::uint32_t source_first) {
  std::vector<std::uint8_t> row(std::size_t(field.width) * 3, 0);
  // h counts image rows, not band rows: a source of 50 rows starting at row 100 gives min(height,
  // 150).
  const std::uint32_t w = std::min(width, source.width), h = std::min(height, source_first + source.height);
  if (w == 0 || h == 0 || !source.consistent() || j >= field.height || !well_formed(field)) return row;
  // The sum is made in 64 bits first, because mixing a negative y0 with an unsigned j would wrap.
  const float y = float(std::int64_t(field.y0) + j);
  const std::size_t base = std::size_t(j) * field.width;
  for (std::uint32_t k = 0; k < field.width; ++k)
    warp::sample_rgb8(source.data.data(), source.width, w, h, float(std::int64_t(field.x0) + k), y,
                      field.dx[base + k], field.dy[base + k], row.data() + 3 * k, source_first);
  return row;
}

std::vector<float> warp_plane_row(const FloatMask& source, std::uint32_t width, std::uint32_t height,
                                  const FaceDisplacementField& field, std::uint32_t j, std::uint32_t source_first) {
  std::vector<float> row(field.width, 0.0f);
  const std::uint32_t w = std::uint32_t(std::min<std::size_t>(width, source.cols));
  const std::uint32_t h = std::uint32_t(std::min<std::size_t>(height, source_first + source.rows));
  if (w == 0 || h == 0 || source.values.size() < source.rows * source.cols || j >= field.height ||
      !well_formed(field))
    return row;
  const float y = float(std::int64_t(field.y0) + j);
  const std::size_t base = std::size_t(j) * field.width;
  // plane_sample asks in image rows, so row 105 of a source starting at row 100 is read from its
  // row 5.
  const auto at = [&](std::size_t r, std::size_t c) { return source.at(r - source_first, c); };
  for (std::uint32_t k = 0; k < field.width; ++k)
    row[k] = plane_sample(float(std::int64_t(field.x0) + k), y, field.dx[base + k], field.dy[base + k], w, h, at);
  return row;
}

// Pixels outside the clipped field come from the copy. Samples are read from image and written to
// out, so no row sees another's result.
Rgb8Image warp_image_by_field(const Rgb8Image& image, const FaceDisplacementField& field) {
  Rgb8Image out = image;
  const Clip c = clip_to(field, image.width, image.height);
  if (c.empty() || !well_formed(field) || !image.consistent()) return out;
  parallel_rows(c.j1 - c.j0, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::uint32_t j = c.j0 + std::uint32_t(r);
      const std::vector<std::uint8_t> row = warp_image_row(image, image.width, image.height, field, j);
      // Neither sum is negative, because the clip starts at the first field row and column inside
      // the image.
      const std::size_t y = std::size_t(std::int64_t(field.y0) + j), x = std::size_t(std::int64_t(field.x0) + c.k0);
      // The warped row starts at field column 0, so the copy skips k0 pixels: with x0 = −2 it
      // starts at byte 6 and lands at image column 0.
      std::memcpy(out.data.data() + (y * image.width + x) * 3, row.data() + std::size_t(c.k0) * 3,
                  std::size_t(c.k1 - c.k0) * 3);
    }
  });
  return out;
}

// The single-channel twin of warp_image_by_field. A field that misses the plane, or planes with
// too few values, give back an unchanged copy.
FloatMask warp_plane_by_displacement(const FloatMask& plane, const FaceDisplacementField& field) {
  FloatMask out = plane;
  const std::uint32_t width = std::uint32_t(plane.cols), height = std::uint32_t(plane.rows);
  const Clip c = clip_to(field, width, height);
  if (c.empty() || !well_formed(field) || plane.values.size() < plane.rows * plane.cols) return out;
  parallel_rows(c.j1 - c.j0, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::uint32_t j = c.j0 + std::uint32_t(r);
      const std::vector<float> row = warp_plane_row(plane, width, height, field, j);
      const std::size_t y = std::size_t(std::int64_t(field.y0) + j), x = std::size_t(std::int64_t(field.x0) + c.k0);
      std::copy(row.begin() + c.k0, row.begin() + c.k1, out.row(y) + x);
    }
  });
  return out;
}

// Works in two passes: the first finds how far the window's content can spread and fixes the
// result's rectangle, the second samples the field's points inside it. The rectangle only grows,
// so the old window stays covered.
MaskWindow warp_plane_window_by_displacement(const MaskWindow& window, std::uint32_t width, std::uint32_t height,
                                             const FaceDisplacementField& field) {
  const Clip c = clip_to(field, width, height);
  const FloatMask& in = window.mask;
  if (c.empty() || !well_formed(field) || in.values.size() < in.rows * in.cols) return window;
  const std::int64_t fx0 = std::int64_t(field.x0), fy0 = std::int64_t(field.y0);
  // A point whose bilinear cell misses the window reads 0 there, as on the
  // whole image: the result reaches the window and the points whose cells
  // touch it.
  const models::ImageRect& in_rect = window.rect;
  MaskWindow out;
  out.rect = in_rect;
  // This pass must finish before any value is written, because the mask's size depends on it. It
  // runs on one thread as every point may widen the same rectangle.
  for (std::uint32_t j = c.j0; j < c.j1; ++j) {
    const float y = float(fy0 + j);
    const std::size_t base = std::size_t(j) * field.width;
    for (std::uint32_t k = c.k0; k < c.k1; ++k) {
      // The clamping and cell choice must match plane_sample. If they differed, a point that
      // samples the window could be left out of the rectangle.
      const float u = warp::clamp_edge(float(fx0 + k) + field.dx[base + k], float(width - 1));
      const float v = warp::clamp_edge(y + field.dy[base + k], float(height - 1));
      const std::size_t x0 = std::min(std::size_t(u), std::size_t(width - 1));
      const std::size_t y0 = std::min(std::size_t(v), std::size_t(height - 1));
      // The corners are inclusive. For window columns 10–20, a cell starting at 9 still touches
      // column 10 and counts, while one starting at 8 or at 21 does not.
      if (x0 + 1 < in_rect.x0 || x0 > in_rect.x1 || y0 + 1 < in_rect.y0 || y0 > in_rect.y1) continue;
      const std::uint32_t x = std::uint32_t(fx0 + k), yy = std::uint32_t(fy0 + j);
      out.rect = {std::min(out.rect.x0, x), std::min(out.rect.y0, yy), std::max(out.rect.x1, x),
                  std::max(out.rect.y1, yy)};
    }
  }
  // Inclusive corners need the + 1: rows 5 to 9 make a mask of 5 rows.
  out.mask = FloatMask(out.rect.y1 + 1 - out.rect.y0, out.rect.x1 + 1 - out.rect.x0);
  // The old window is laid down first, so its points outside the field keep their values, and
  // those inside are overwritten below.
  for (std::size_t r = 0; r < in.rows; ++r)
    std::copy_n(in.row(r), in.cols, out.mask.row(window.rect.y0 - out.rect.y0 + r) + (window.rect.x0 - out.rect.x0));
  const auto at = [&](std::size_t r, std::size_t col) { return window.at_image(r, col); };
  // The field's rows and columns inside the result's rectangle.
  const std::int64_t j0 = std::max<std::int64_t>(c.j0, std::int64_t(out.rect.y0) - fy0);
  // The + 1 turns the inclusive last row into an exclusive end before it is moved into field rows.
  const std::int64_t j1 = std::min<std::int64_t>(c.j1, std::int64_t(out.rect.y1) + 1 - fy0);
  const std::int64_t k0 = std::max<std::int64_t>(c.k0, std::int64_t(out.rect.x0) - fx0);
  const std::int64_t k1 = std::min<std::int64_t>(c.k1, std::int64_t(out.rect.x1) + 1 - fx0);
  // The field may lie apart from a window it never samples, and then the copied window is the
  // whole answer.
  if (j0 >= j1 || k0 >= k1) return out;
  parallel_rows(std::size_t(j1 - j0), [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::int64_t j = j0 + std::int64_t(r);
      const float y = float(fy0 + j);
      const std::size_t base = std::size_t(j) * field.width;
      // Each r owns one output row, and samples come from the input window, so the workers do not
      // interfere.
      float* row = out.mask.row(std::size_t(fy0 + j) - out.rect.y0);
      for (std::int64_t k = k0; k < k1; ++k)
        row[std::size_t(fx0 + k) - out.rect.x0] =
            plane_sample(float(fx0 + k), y, field.dx[base + k], field.dy[base + k], width, height, at);
    }
  });
  return out;
}

// Widens low and high and never narrows them, so one pair can gather the rows of several fields.
// The rows first to last − 1 are included even when the field misses them, because a band warp
// starts by copying them.
void field_source_rows(const FaceDisplacementField& field, std::uint32_t width, std::uint32_t height,
                       std::uint32_t first, std::uint32_t last, std::uint32_t& low, std::uint32_t& high) {
  low = std::min(low, first), high = std::max(high, last);
  const Clip c = clip_to(field, width, height);
  if (c.empty() || !well_formed(field) || first >= last) return;
  // Image rows become field rows by subtracting y0: for a field at row 50, output rows 40 to 59
  // meet only its rows 0 to 9.
  const std::int64_t j0 = std::max<std::int64_t>(c.j0, std::int64_t(first) - field.y0);
  const std::int64_t j1 = std::min<std::int64_t>(c.j1, std::int64_t(last) - field.y0);
  // Every column of the field's rows is sampled, inside the image or not.
  for (std::int64_t j = j0; j < j1; ++j) {
    const float y = float(std::int64_t(field.y0) + j);
    const float* dy = field.dy.data() + std::size_t(j) * field.width;
    // Only dy counts here, since a sideways move does not change which rows are read.
    for (std::uint32_t k = 0; k < field.width; ++k) warp::widen_cell_rows(y, dy[k], height, low, high);
  }
}

namespace {

// Rows first … last − 1 of the whole-image warp over a band's values: a
// copy, then the field's rows warped over it.
template <typename Value, typename Row>
std::vector<Value> warp_band_rows(const std::vector<Value>& band, std::size_t channels, std::uint32_t band_first,
                                  std::uint32_t width, std::uint32_t height, const FaceDisplacementField& field,
                                  std::uint32_t first, std::uint32_t last, Row row_of) {
  // The band must hold full image rows and cover first to last − 1. With band_first 90 and first
  // 100, the copy starts ten rows in.
  const std::size_t row = std::size_t(width) * channels;
  std::vector<Value> out(band.begin() + std::ptrdiff_t((first - band_first) * row),
                         band.begin() + std::ptrdiff_t((last - band_first) * row));
  const Clip c = clip_to(field, width, height);
  if (c.empty() || !well_formed(field)) return out;
  const std::int64_t j0 = std::max<std::int64_t>(c.j0, std::int64_t(first) - field.y0);
  const std::int64_t j1 = std::min<std::int64_t>(c.j1, std::int64_t(last) - field.y0);
  // The field may reach the image but not these output rows, and the plain copy is then the
  // result.
  if (j0 >= j1) return out;
  parallel_rows(std::size_t(j1 - j0), [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::uint32_t j = std::uint32_t(j0) + std::uint32_t(r);
      // row_of returns a full field row, so both ends of the copy below are scaled by channels:
      // three values a pixel for images, one for planes.
      const auto warped = row_of(j);
      // Relative to the output, whose row 0 is image row first, not to the input band.
      const std::size_t y = std::size_t(std::int64_t(field.y0) + j) - first;
      const std::size_t x = std::size_t(std::int64_t(field.x0) + c.k0);
      std::copy(warped.begin() + std::ptrdiff_t(std::size_t(c.k0) * channels),
                warped.begin() + std::ptrdiff_t(std::size_t(c.k1) * channels),
                out.begin() + std::ptrdiff_t(y * row + x * channels));
    }
  });
  return out;
}

}  // namespace

// band_first is the image row of the band's first row and height is the whole image's. The band's
// own width stands for the image width, so bands may be cut by rows but not by columns.
Rgb8Image warp_band_by_field(const Rgb8Image& band, std::uint32_t band_first, std::uint32_t height,
                             const FaceDisplacementField& field, std::uint32_t first, std::uint32_t last) {
  return Rgb8Image{band.width, last - first,
                   warp_band_rows(band.data, 3, band_first, band.width, height, field, first, last,
                                  [&](std::uint32_t j) {
                                    return warp_image_row(band, band.width, height, field, j, band_first);
                                  })};
}

// Follows warp_band_by_field for one float a pixel, and needs the same input rows to be present
// around first to last − 1.
FloatMask warp_plane_band_by_displacement(const FloatMask& band, std::uint32_t band_first, std::uint32_t height,
                                          const FaceDisplacementField& field, std::uint32_t first,
                                          std::uint32_t last) {
  const std::uint32_t width = std::uint32_t(band.cols);
  FloatMask out;
  out.rows = last - first;
  out.cols = band.cols;
  out.values = warp_band_rows(band.values, 1, band_first, width, height, field, first, last, [&](std::uint32_t j) {
    return warp_plane_row(band, width, height, field, j, band_first);
  });
  return out;
}

}  // namespace zv::face_slimming
