/*
 * Merges the faces' classes over one region, choosing between the GPU and the CPU on each call.
 * Both routes give a mask of the region's size, so callers need not know which one ran. A failed
 * GPU step costs a warning and a second computation, not the result.
 */
#include "portrait_retouching/masks/face_protect_region.hpp"

#include <algorithm>

#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"

namespace zv::mask_utils {

// Tasks share the sources read-only and each writes just its own rows, so no locking is needed.
FloatMask face_protect_region_cpu(std::span<const mask_kernels::FaceProtectSource> sources,
                                  const gpu::ops::Region& region) {
  FloatMask out(region.height, region.width);
  parallel_rows(out.rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      mask_kernels::face_protect_row(sources, region.x, region.y, y, std::span<float>(out.row(y), out.cols));
  });
  return out;
}

FloatMask face_protect_region_cpu(std::span<const bridge::FaceParsingData> faces,
                                  std::span<const std::uint64_t> class_ids, const gpu::ops::Region& region) {
  return face_protect_region_cpu(
      mask_kernels::face_protect_sources(faces, class_ids, region.x + region.width, region.y + region.height), region);
}

FloatMask face_protect_region(std::span<const bridge::FaceParsingData> faces,
                              std::span<const std::uint64_t> class_ids, std::uint32_t img_w, std::uint32_t img_h,
                              const gpu::ops::Region& region,
                              const std::vector<mask_kernels::FaceProtectSource>* cpu_sources) {
  // Deferred in a lambda so that the CPU work, including the scan for sources, runs only when a
  // branch below needs it.
  const auto on_cpu = [&] {
    return cpu_sources ? face_protect_region_cpu(*cpu_sources, region)
                       : face_protect_region_cpu(faces, class_ids, region);
  };
  // An empty region takes the CPU path, which returns an empty mask with no GPU step.
  if (region.width == 0 || region.height == 0 || !gpu::gpu_available()) return on_cpu();
  auto plane = gpu::ops::expand_combine_gpu(faces, class_ids, img_w, img_h, region);
  // An available context does not mean this step's pipeline was built, so failure is still
  // expected here.
  if (!plane) {
    log::warn(kMaskUtilsLogTarget, "[face_protect_mask] GPU 失败，回退 CPU: " + plane.message());
    return on_cpu();
  }
  log::info(kMaskUtilsLogTarget, "[face_protect_mask] GPU expand_combine 完成");
  FloatMask out(region.height, region.width);
  // The plane replaces the zeroed values while `rows` and `cols` stay, so it must hold height ×
  // width values in row order.
  out.values = std::move(*plane);
  return out;
}

}  // namespace zv::mask_utils
