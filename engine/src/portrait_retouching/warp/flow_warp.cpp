#include "portrait_retouching/warp/flow_warp.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/log/log.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/gpu/compute/ops/flow_warp_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/warp/bilinear_rgb8.hpp"

namespace zv::fbbr {

Rgb8Image warp_image_by_flow(const Rgb8Image& image, std::span<const float> flow) {
  const std::uint32_t w = image.width, h = image.height;
  // Every pixel is written below, so no copy of the source comes first.
  Rgb8Image out{w, h, prefaulted_vector<std::uint8_t>(std::size_t(w) * h * 3)};
  parallel_rows(h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y)
      warp::sample_row_rgb8(image.data.data(), w, w, h, float(y), flow.data() + y * w * 2, w,
                            out.data.data() + y * w * 3);
  });
  return out;
}

}  // namespace zv::fbbr

namespace zv::pipeline {

Result<WorkingRgb> flow_warp_with_fallback(WorkingRgb image, std::span<const float> flow, std::uint32_t width,
                                           std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t(width) * height;
  if (width != image.width || height != image.height || image.data.size() != pixels * 3 ||
      flow.size() < pixels * 2)
    return make_error("flow 尺寸与图像不一致", "warp_shape");
  if (pixels == 0) return image;
  if (gpu::gpu_available()) {
    auto warped = gpu::ops::flow_warp_gpu(image, flow, {0, 0, width, height});
    if (warped) return warped;
    ZV_LOG_WARN(kPipelineTarget, "[flow_warp] GPU 失败，回退 CPU: " + warped.message());
  }
  return working_rgb::from_srgb8(fbbr::warp_image_by_flow(working_rgb::to_srgb8(image), flow));
}

}  // namespace zv::pipeline
