#pragma once

// Whole-image flow warps: the GPU kernel first, the 8-bit CPU twin when the
// GPU is not there or fails. A flow is W × H pairs (dx, dy), row-major, read
// as a backward map: output (x, y) takes the input at (x + dx, y + dy),
// clamped to the image.

#include <cstdint>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

namespace zv::fbbr {

// The CPU twin on 8-bit sRGB: rows in parallel, each channel truncated.
// The flow must hold 2 × width × height values (the caller checks).
Rgb8Image warp_image_by_flow(const Rgb8Image& image, std::span<const float> flow);

// Output rows first … last − 1 of the same warp of an image `height` rows
// high, from `band`, the image's rows from band_first on; `flow` holds
// those output rows' offsets. The band must hold the rows
// flow_source_rows names (a cell row outside it takes the nearest held one).
Rgb8Image warp_band_by_flow(const Rgb8Image& band, std::uint32_t band_first, std::uint32_t height,
                            std::span<const float> flow, std::uint32_t first, std::uint32_t last);

// Widens low … high − 1 to the input rows that output rows first … last − 1
// read, their offsets in `flow`.
void flow_source_rows(std::span<const float> flow, std::uint32_t width, std::uint32_t height, std::uint32_t first,
                      std::uint32_t last, std::uint32_t& low, std::uint32_t& high);

}  // namespace zv::fbbr

namespace zv::pipeline {

// Logs "[flow_warp] GPU 失败，回退 CPU: <error>" (warning) when the GPU step
// fails, nothing when the GPU is simply absent. The GPU works on sRGB floats
// in 0..1, the CPU on 8-bit sRGB, so the two agree within one 8-bit level.
// The one error: "flow 尺寸与图像不一致" when width × height is not the
// image's size or the flow is shorter than 2 × width × height.
Result<WorkingRgb> flow_warp_with_fallback(WorkingRgb image, std::span<const float> flow, std::uint32_t width,
                                           std::uint32_t height);

}  // namespace zv::pipeline
