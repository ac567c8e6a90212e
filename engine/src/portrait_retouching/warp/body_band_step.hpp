#pragma once

// The body reshaping's step of a banded warp: each band's flow made from
// the flow's compact source (body_flow_rows), never the image's whole flow,
// and warped as the whole image's CPU warp warps it. The input rows each
// output row reads are found once, a band at a time, when the step is
// planned, so asking which rows a band reads makes no flow.

#include <cstdint>
#include <memory>
#include <optional>

#include "portrait_retouching/warp/band_warp.hpp"

namespace zv::pipeline {

struct BodyBandStep {
  BandWarpStep step;
  uint64_t held_bytes = 0;  // what the step keeps beside the bands
  // The faces' protect runs the slimming flow is weakened by, when it made them.
  std::shared_ptr<const mask_utils::FaceProtectPatch> face_protect;
};

// None when the whole image's warp would move no body for these values
// (nothing set, no pose, or the AI reshaping without its model's flow).
std::optional<BodyBandStep> body_band_step(const WarpRecord& record, uint32_t width, uint32_t height,
                                           const bridge::PortraitRetouchParams& params);

}  // namespace zv::pipeline
