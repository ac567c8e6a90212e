#pragma once

// Face-parsing records for tests: 512 × 512 class planes and affines.

#include <cstdint>
#include <functional>
#include <vector>

#include "bridge/face_parsing_data.hpp"

namespace zv::testing {

inline bridge::FloatArray2D parsing_plane(const std::function<float(std::size_t, std::size_t)>& value) {
  bridge::FloatArray2D a{512, 512, std::vector<float>(512 * 512)};
  for (std::size_t v = 0; v < 512; ++v)
    for (std::size_t u = 0; u < 512; ++u) a.values[v * 512 + u] = value(v, u);
  return a;
}

// A plane holding `fill` everywhere.
inline bridge::FloatArray2D flat_plane(float fill) {
  return bridge::FloatArray2D{512, 512, std::vector<float>(512 * 512, fill)};
}

// A record whose classes are given as (id, plane) and whose map-to-image
// affine is x = s·u + tx, y = s·v + ty.
inline bridge::FaceParsingData parsing_record(std::vector<std::pair<std::uint64_t, bridge::FloatArray2D>> planes,
                                              float s = 1.0f, float tx = 0.0f, float ty = 0.0f) {
  bridge::FaceParsingData d;
  for (auto& [id, plane] : planes) d.classMaps.emplace_back(id, bridge::make_float_array(std::move(plane)));
  d.affine = {s, 0.0f, tx, 0.0f, s, ty};
  return d;
}

}  // namespace zv::testing
