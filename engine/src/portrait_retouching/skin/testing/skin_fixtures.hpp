#pragma once

// Working images and faces for the skin-step tests.

#include <cstdint>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "common/image/working_rgb.hpp"
#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"
#include "portrait_retouching/skin/display_values.hpp"
#include "portrait_retouching/skin/skin_stage_inputs.hpp"

namespace zv::testing {

// width × height of one display (sRGB-encoded) colour.
inline WorkingRgb display_image(std::uint32_t width, std::uint32_t height, float r, float g, float b) {
  WorkingRgb img{std::vector<float>(std::size_t(width) * height * 3), width, height};
  const float d[3] = {r, g, b};
  float p[3];
  skin_colour::from_display(d, p);
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
    for (int c = 0; c < 3; ++c) img.data[i * 3 + c] = p[c];
  return img;
}

inline std::vector<float> display_of(const WorkingRgb& img, std::size_t x, std::size_t y) {
  std::vector<float> d(3);
  skin_colour::to_display(img.data.data() + (y * img.width + x) * 3, d.data());
  return d;
}

// A face whose parsing maps image pixels one to one (map cell = pixel) and
// holds class `id` = 1 inside the inclusive rectangle, for each listed id.
struct ClassRect {
  std::uint64_t id;
  std::size_t x0, y0, x1, y1;
};
inline bridge::FaceDetection face_with_classes(const std::vector<ClassRect>& rects) {
  std::vector<std::pair<std::uint64_t, bridge::FloatArray2D>> planes;
  for (const ClassRect& r : rects)
    planes.emplace_back(r.id, parsing_plane([r](std::size_t v, std::size_t u) {
                          return (u >= r.x0 && u <= r.x1 && v >= r.y0 && v <= r.y1) ? 1.0f : 0.0f;
                        }));
  bridge::FaceDetection face;
  face.faceParsing = parsing_record(std::move(planes));
  return face;
}

// Inputs whose skin mask is `mask` at every size asked for (or the error
// "无 skin_mask" when it is empty), with no protect mask and no reshaping.
inline skin_adjustment::SkinStageInputs fixed_mask_inputs(const FloatMask& mask,
                                                          std::span<const bridge::FaceDetection> faces = {}) {
  skin_adjustment::SkinStageInputs in;
  in.warped_skin_mask = [mask](std::uint32_t, std::uint32_t) -> Result<FloatMask> {
    if (mask.empty()) return make_error("无 skin_mask");
    return mask;
  };
  in.faces = faces;
  return in;
}

}  // namespace zv::testing
