#pragma once

// The export's GPU warp chain: the image uploaded once, warped on the GPU
// and read back once, its two frame buffers pooled by pixel count.

#include <span>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/warp/face_hair_warp.hpp"

namespace zv::pipeline {

// Applies, each when given, the merged face and hair flow inside its
// rectangle, then the body flow and the neck flow over the whole image
// (W × H × 2 each). Logs "[Warp] GPU链 脸发 flow_warp: <ms> ms, ROI <w>x<h>",
// "[Warp] GPU链 身体 flow_warp: <ms> ms", "[Warp] GPU链 脖子 flow_warp: <ms> ms"
// and "[Warp] GPU链 完成: <ms> ms". Any GPU error (lock, no device,
// "像素缓冲超过 GPU 存储限制", a warp, the read-back) is returned; the caller
// then warps step by step.
Result<WorkingRgb> run_warp_gpu_chain(const WorkingRgb& image, const RoiFlow* face_hair,
                                      std::span<const float> body = {}, std::span<const float> neck = {});

}  // namespace zv::pipeline
