/*
 * Warps an image by per-pixel offsets, on the GPU when there is one and otherwise on an 8-bit
 * copy. The whole-image CPU warp is the band warp with a band that covers everything, so both
 * share one row sampler. Callers that hold only some rows ask flow_source_rows first which input
 * rows the band must contain.
 */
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
  return warp_band_by_flow(image, 0, image.height, flow, 0, image.height);
}

Rgb8Image warp_band_by_flow(const Rgb8Image& band, std::uint32_t band_first, std::uint32_t height,
                            std::span<const float> flow, std::uint32_t first, std::uint32_t last) {
  const std::uint32_t w = band.width, rows = last - first;
  // Every pixel is written below, so no copy of the source comes first.
  Rgb8Image out{w, rows, prefaulted_vector<std::uint8_t>(std::size_t(w) * rows * 3)};
  if (w == 0 || rows == 0 || band.height == 0) return out;
  // Rows write disjoint parts of `out`, so they need no locking. Positions count from the top of
  // the image but flow and output from `first`: with first = 10, r = 2 samples around image row 12
  // using the third flow row.
  parallel_rows(rows, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      warp::sample_row_rgb8(band.data.data(), w, w, height, float(first + r), flow.data() + r * w * 2, w,
                            out.data.data() + r * w * 3, band_first, band.height);
  });
  return out;
}

void flow_source_rows(std::span<const float> flow, std::uint32_t width, std::uint32_t height, std::uint32_t first,
                      std::uint32_t last, std::uint32_t& low, std::uint32_t& high) {
  // Only dy, the second value of a pair, decides which rows are read. An empty range leaves low
  // and high as passed.
  for (std::uint32_t y = first; y < last; ++y) {
    const float* row = flow.data() + std::size_t(y - first) * width * 2;
    for (std::uint32_t x = 0; x < width; ++x) warp::widen_cell_rows(float(y), row[2 * x + 1], height, low, high);
  }
}

}  // namespace zv::fbbr

namespace zv::pipeline {

Result<WorkingRgb> flow_warp_with_fallback(WorkingRgb image, std::span<const float> flow, std::uint32_t width,
                                           std::uint32_t height) {
  // Widened before multiplying, since a 32-bit product could wrap and let a wrong size pass the
  // check below.
  const std::uint64_t pixels = std::uint64_t(width) * height;
  // A longer flow is accepted; the extra values are not read by the CPU path.
  if (width != image.width || height != image.height || image.data.size() != pixels * 3 ||
      flow.size() < pixels * 2)
    return make_error("flow 尺寸与图像不一致", "warp_shape");
  if (pixels == 0) return image;
  if (gpu::gpu_available()) {
    auto warped = gpu::ops::flow_warp_gpu(image, flow, {0, 0, width, height});
    if (warped) return warped;
    ZV_LOG_WARN(kPipelineTarget, "[flow_warp] GPU 失败，回退 CPU: " + warped.message());
  }
  // The image was not moved into the GPU call because this path still needs it.
  return working_rgb::from_srgb8(fbbr::warp_image_by_flow(working_rgb::to_srgb8(image), flow));
}

}  // namespace zv::pipeline
