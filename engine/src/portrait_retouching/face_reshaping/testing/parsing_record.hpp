#pragma once

// Test-only: face-parsing records of the generated face, drawn in image
// coordinates and stored in 512 × 512 maps that cover the 400 × 400 image.

#include <cstdint>
#include <functional>

#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv::face_slimming::testing {

inline constexpr float kMapScale = 400.0f / 512.0f;

using ImageShape = std::function<bool(float x, float y)>;

inline bridge::FloatArray2D plane_of(const ImageShape& inside) {
  return zv::testing::parsing_plane(
      [&](std::size_t v, std::size_t u) { return inside(float(u) * kMapScale, float(v) * kMapScale) ? 1.0f : 0.0f; });
}

inline ImageShape ellipse(float cx, float cy, float a, float b) {
  return [=](float x, float y) { return (x - cx) * (x - cx) / (a * a) + (y - cy) * (y - cy) / (b * b) <= 1.0f; };
}

// Skin, the two brows, the two eyes and a cap of hair above the forehead.
inline bridge::FaceParsingData face_parsing_record(bool with_hair = true) {
  std::vector<std::pair<std::uint64_t, bridge::FloatArray2D>> planes;
  planes.emplace_back(1, plane_of(ellipse(200, 240, 112, 108)));
  planes.emplace_back(2, plane_of(ellipse(242, 160, 26, 6)));
  planes.emplace_back(3, plane_of(ellipse(158, 160, 26, 6)));
  planes.emplace_back(4, plane_of(ellipse(240, 190, 18, 7)));
  planes.emplace_back(5, plane_of(ellipse(160, 190, 18, 7)));
  if (with_hair)
    planes.emplace_back(17, plane_of([](float x, float y) { return y < 140.0f && ellipse(200, 170, 135, 130)(x, y); }));
  return zv::testing::parsing_record(std::move(planes), kMapScale);
}

}  // namespace zv::face_slimming::testing
