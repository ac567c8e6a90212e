#include "common/image/masks/face_parsing_masks.hpp"

#include <cmath>

#include "common/parallel/parallel_rows.hpp"

namespace zv::models {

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

float sample_at_image_point(const float* plane, const ParsingInverse& inv, float x, float y) {
  const float k = 1.0f / inv.det;
  const float u = (inv.a11 * (x - inv.a02) - inv.a01 * (y - inv.a12)) * k;
  const float v = k * (inv.a00 * (y - inv.a12) - inv.a10 * (x - inv.a02));
  return sample_parsing_plane(plane, u, v);
}

namespace {

FloatMask render_plane(const float* plane, const std::optional<ParsingInverse>& inv, std::uint32_t width,
                              std::uint32_t height) {
  FloatMask out(height, width);
  if (!inv || out.empty()) return out;
  parallel_rows(height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y) {
      float* row = out.row(y);
      const float cu = inv->i01 * float(y) + inv->i02;
      const float cv = inv->i11 * float(y) + inv->i12;
      for (std::uint32_t x = 0; x < width; ++x)
        row[x] = sample_parsing_plane(plane, inv->i00 * float(x) + cu, inv->i10 * float(x) + cv);
    }
  });
  return out;
}

}  // namespace

std::optional<FloatMask> expand_mask_to_image(const bridge::FaceParsingData& parsing,
                                                     std::uint64_t class_id, std::uint32_t width,
                                                     std::uint32_t height) {
  const float* plane = parsing_plane(parsing, class_id);
  if (!plane) return std::nullopt;
  return render_plane(plane, parsing_inverse(parsing.affine), width, height);
}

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
  if (parsing.affine.size() != 6) return out;
  const auto inv = parsing_inverse(parsing.affine);
  for (std::uint64_t id : present_classes(parsing, class_ids))
    out.emplace_back(id, render_plane(parsing_plane(parsing, id), inv, width, height));
  return out;
}

}  // namespace zv::models
