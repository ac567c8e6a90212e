#pragma once

// The body flow a band of rows at a time, from what it is made of: the
// body model's 256 × 256 flow over the person's box, the slimming pushes
// and the faces' protect mask kept as runs. A large photo's export never
// holds the flow whole; the whole image's CPU flow is the same rows made
// over its full height (ai_body_flow_cpu, gather_extra_body_flow).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "portrait_retouching/body/ai_body_flow.hpp"
#include "portrait_retouching/body/extra_flow.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"

namespace zv::fbbr {

struct BodyFlowSource {
  uint32_t width = 0, height = 0;
  std::optional<FbbrFlowResult> model;  // the AI reshaping's; none: no model flow
  float strength = 0;
  std::vector<Center> centers;  // the slimming pushes; none: no slimming flow
  std::shared_ptr<const mask_utils::FaceProtectPatch> protect;
  uint64_t bytes() const;
};

// Rows first … last − 1 of the flow, width × 2 values a row.
std::vector<float> body_flow_rows(const BodyFlowSource& source, uint32_t first, uint32_t last);

}  // namespace zv::fbbr
