/*
 * Reads face-parsing class maps at image positions by running each position through the inverse of
 * the stored affine and taking the nearest map cell. parsing_plane and parsing_inverse guard the
 * way in: renderers and point lookups use the plane and inverse they return. The whole-image,
 * batch and rectangle masks share render_rect, which makes their values agree exactly. The extent
 * functions go the other way, from map cells to image pixels, to bound where non-zero values can
 * lie.
 */
#include "common/image/masks/face_parsing_masks.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"

namespace zv::models {

// Inverts the 2 × 3 affine by its determinant and keeps the original entries beside the result, as
// other code here uses both. For {4, 0, 100, 0, 4, 50} det is 16, i00 is 0.25 and i02 is −400 / 16
// = −25, so x = 100 lands on u = 0.
std::optional<ParsingInverse> parsing_inverse(std::span<const float> affine) {
  if (affine.size() != 6) return std::nullopt;
  ParsingInverse p;
  p.a00 = affine[0], p.a01 = affine[1], p.a02 = affine[2];
  p.a10 = affine[3], p.a11 = affine[4], p.a12 = affine[5];
  p.det = p.a00 * p.a11 - p.a01 * p.a10;
  // Written so that a NaN determinant is refused too.
  if (!(std::fabs(p.det) >= 1e-6f)) return std::nullopt;
  p.i00 = p.a11 / p.det;
  p.i01 = -p.a01 / p.det;
  p.i02 = (p.a01 * p.a12 - p.a11 * p.a02) / p.det;
  p.i10 = -p.a10 / p.det;
  p.i11 = p.a00 / p.det;
  p.i12 = (p.a10 * p.a02 - p.a00 * p.a12) / p.det;
  return p;
}

// The pointer borrows the map's storage and must not outlive it. The value count is tested apart
// from rows and cols because they are separate fields that can disagree.
const float* parsing_plane(const bridge::FaceParsingData& parsing, std::uint64_t class_id) {
  const bridge::FloatArray2D* map = bridge::class_map(parsing, class_id);
  if (!map || map->rows != kParsingMapSide || map->cols != kParsingMapSide ||
      map->values.size() != kParsingMapSide * kParsingMapSide)
    return nullptr;
  return map->values.data();
}

bool has_class(const bridge::FaceParsingData& parsing, std::uint64_t class_id) {
  return parsing_plane(parsing, class_id) != nullptr;
}

float sample_parsing_plane(const float* plane, float u, float v) {
  // −0.4 rounds to −0, which passes the test below and reads cell 0; 511.5 rounds to 512 and is
  // refused.
  const float cu = std::round(u), cv = std::round(v);
  // Also refuses NaN.
  if (!(cu >= 0.0f && cu < float(kParsingMapSide) && cv >= 0.0f && cv < float(kParsingMapSide))) return 0.0f;
  return plane[std::size_t(cv) * kParsingMapSide + std::size_t(cu)];
}

float mask_value_at(const bridge::FaceParsingData& parsing, std::uint64_t class_id, float x, float y) {
  const float* plane = parsing_plane(parsing, class_id);
  if (!plane) return 0.0f;
  const auto inv = parsing_inverse(parsing.affine);
  return inv ? sample_at_image_point(plane, *inv, x, y) : 0.0f;
}

// Subtracts the translation first and scales by 1/det last, unlike render_rect. The last float
// bits can differ, so at a cell border the two may pick neighbouring cells.
float sample_at_image_point(const float* plane, const ParsingInverse& inv, float x, float y) {
  const float k = 1.0f / inv.det;
  const float u = (inv.a11 * (x - inv.a02) - inv.a01 * (y - inv.a12)) * k;
  const float v = k * (inv.a00 * (y - inv.a12) - inv.a10 * (x - inv.a02));
  return sample_parsing_plane(plane, u, v);
}

namespace {

// The plane over rows y0.. and columns x0.. of the image, rows × cols.
FloatMask render_rect(const float* plane, const ParsingInverse& inv, std::uint32_t x0, std::uint32_t y0,
                      std::uint32_t cols, std::uint32_t rows) {
  FloatMask out(rows, cols);
  parallel_rows(rows, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      // Absolute image coordinates go into the formula, so a rectangle's pixels get the same float
      // results as in a whole-image render.
      const std::size_t y = y0 + r;
      float* row = out.row(r);
      const float cu = inv.i01 * float(y) + inv.i02;
      const float cv = inv.i11 * float(y) + inv.i12;
      for (std::uint32_t c = 0; c < cols; ++c) {
        const std::uint32_t x = x0 + c;
        row[c] = sample_parsing_plane(plane, inv.i00 * float(x) + cu, inv.i10 * float(x) + cv);
      }
    }
  });
  return out;
}

FloatMask render_plane(const float* plane, const std::optional<ParsingInverse>& inv, std::uint32_t width,
                       std::uint32_t height) {
  if (!inv || width == 0 || height == 0) return FloatMask(height, width);
  return render_rect(plane, *inv, 0, 0, width, height);
}

}  // namespace

std::optional<FloatMask> expand_mask_to_image(const bridge::FaceParsingData& parsing,
                                                     std::uint64_t class_id, std::uint32_t width,
                                                     std::uint32_t height) {
  const float* plane = parsing_plane(parsing, class_id);
  if (!plane) return std::nullopt;
  return render_plane(plane, parsing_inverse(parsing.affine), width, height);
}

// An id requested twice appears twice.
std::vector<std::uint64_t> present_classes(const bridge::FaceParsingData& parsing,
                                           std::span<const std::uint64_t> class_ids) {
  std::vector<std::uint64_t> present;
  for (std::uint64_t id : class_ids)
    if (has_class(parsing, id)) present.push_back(id);
  return present;
}

std::vector<std::pair<std::uint64_t, FloatMask>> expand_mask_batch_cpu(
    const bridge::FaceParsingData& parsing, std::span<const std::uint64_t> class_ids, std::uint32_t width,
    std::uint32_t height) {
  std::vector<std::pair<std::uint64_t, FloatMask>> out;
  // A wrong value count gives no masks at all, while six values with a tiny determinant go on with
  // an empty inv and give zero masks.
  if (parsing.affine.size() != 6) return out;
  const auto inv = parsing_inverse(parsing.affine);
  for (std::uint64_t id : present_classes(parsing, class_ids))
    out.emplace_back(id, render_plane(parsing_plane(parsing, id), inv, width, height));
  return out;
}

namespace {

// The image rectangle outside which no point rounds to a map cell of
// u_lo … u_hi × v_lo … v_hi (cell edges): their corners through the stored
// affine, widened by two pixels for rounding and clipped to the image.
std::optional<ImageRect> cells_extent(const ParsingInverse& inv, float u_lo, float u_hi, float v_lo, float v_hi,
                                      std::uint32_t width, std::uint32_t height) {
  float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  // An affine map turns the cell rectangle into a parallelogram, so its four corners bound it.
  for (float u : {u_lo, u_hi})
    for (float v : {v_lo, v_hi}) {
      const float x = inv.a00 * u + inv.a01 * v + inv.a02, y = inv.a10 * u + inv.a11 * v + inv.a12;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  // A bound that overflowed limits nothing, so the whole image is returned. Callers must have
  // ruled out a zero width or height, or the subtractions of 1 would wrap.
  if (!std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_y) || !std::isfinite(max_y))
    return ImageRect{0, 0, width - 1, height - 1};
  min_x -= 2, min_y -= 2, max_x += 2, max_y += 2;
  if (max_x < 0 || max_y < 0 || min_x > float(width - 1) || min_y > float(height - 1)) return std::nullopt;
  // Clamping happens before the cast because converting a negative or too large float to an
  // unsigned integer is undefined.
  auto clip = [](float v, std::uint32_t last) { return std::uint32_t(std::clamp(std::floor(v), 0.0f, float(last))); };
  return ImageRect{clip(min_x, width - 1), clip(min_y, height - 1), clip(std::ceil(max_x), width - 1),
                   clip(std::ceil(max_y), height - 1)};
}

}  // namespace

std::optional<ImageRect> parsing_extent(const bridge::FaceParsingData& parsing, std::uint32_t width,
                                        std::uint32_t height) {
  const auto inv = parsing_inverse(parsing.affine);
  if (!inv || width == 0 || height == 0) return std::nullopt;
  // Cells are taken by rounding, so the square reaches half a cell beyond them.
  constexpr float lo = -0.5f, hi = float(kParsingMapSide) - 0.5f;
  // With scale 4 and offset 100 the edges −0.5 and 511.5 land on x = 98 and 2146, and the margin
  // makes that 96 to 2148.
  return cells_extent(*inv, lo, hi, lo, hi, width, height);
}

std::optional<ImageRect> class_extent(const bridge::FaceParsingData& parsing, std::span<const std::uint64_t> class_ids,
                                      std::uint32_t width, std::uint32_t height) {
  const auto inv = parsing_inverse(parsing.affine);
  if (!inv || width == 0 || height == 0) return std::nullopt;
  // Starts inverted, so that finding no non-zero cell leaves u0 above u1.
  std::size_t u0 = kParsingMapSide, u1 = 0, v0 = kParsingMapSide, v1 = 0;
  for (std::uint64_t id : class_ids) {
    const float* plane = parsing_plane(parsing, id);
    if (!plane) continue;
    for (std::size_t v = 0; v < kParsingMapSide; ++v)
      for (std::size_t u = 0; u < kParsingMapSide; ++u)
        // NaN is not 0 either.
        if (!(plane[v * kParsingMapSide + u] == 0.0f))
          u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
  }
  if (u0 > u1 || v0 > v1) return std::nullopt;
  // Columns 100 to 180 span 99.5 to 180.5 once half a cell is added on each side.
  return cells_extent(*inv, float(u0) - 0.5f, float(u1) + 0.5f, float(v0) - 0.5f, float(v1) + 0.5f, width, height);
}

std::optional<FloatMask> expand_mask_in_rect(const bridge::FaceParsingData& parsing, std::uint64_t class_id,
                                             const ImageRect& rect) {
  const float* plane = parsing_plane(parsing, class_id);
  const auto inv = parsing_inverse(parsing.affine);
  // An inverted rectangle is refused before the unsigned subtractions below can wrap; the + 1
  // there is for inclusive edges.
  if (!plane || !inv || rect.x1 < rect.x0 || rect.y1 < rect.y0) return std::nullopt;
  return render_rect(plane, *inv, rect.x0, rect.y0, rect.x1 - rect.x0 + 1, rect.y1 - rect.y0 + 1);
}

}  // namespace zv::models
