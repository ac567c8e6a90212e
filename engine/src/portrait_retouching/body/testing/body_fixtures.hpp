#pragma once

// Test-only: a standing person in a 120 × 160 picture and a body-model
// result over a box around it whose flow varies smoothly.

#include <cmath>
#include <cstdint>

#include "portrait_retouching/body/ai_body_flow.hpp"

namespace zv::fbbr::testing {

inline constexpr uint32_t kPersonW = 120, kPersonH = 160;

inline BodyPose standing_person() {
  const float pts[17][2] = {{60, 20},  {64, 16},  {56, 16},  {68, 18},  {52, 18},  {75, 50},  {45, 50},  {80, 75}, {40, 75},
                            {82, 95},  {38, 95},  {70, 95},  {50, 95},  {70, 125}, {50, 125}, {70, 150}, {50, 150}};
  BodyPose p;
  for (const auto& xy : pts) p.points.emplace_back(xy[0], xy[1]), p.scores.push_back(0.9f);
  return p;
}

// The box reaches past the right edge of the default picture.
inline FbbrFlowResult model_result(uint32_t img_w = kPersonW, uint32_t img_h = kPersonH) {
  FbbrFlowResult m;
  m.flow.resize(256 * 256 * 2);
  for (std::size_t i = 0; i < m.flow.size(); i += 2) {
    const float x = float((i / 2) % 256), y = float((i / 2) / 256);
    m.flow[i] = 0.4f * std::sin(x * 0.05f) + 0.1f * std::cos(y * 0.03f);
    m.flow[i + 1] = 0.3f * std::cos(x * 0.04f + y * 0.02f);
  }
  m.crop = {10, 30, 100, 140, 110, 154, 5, 7};  // top, left, width, height, padded, pads
  m.img_w = img_w, m.img_h = img_h;
  return m;
}

}  // namespace zv::fbbr::testing
