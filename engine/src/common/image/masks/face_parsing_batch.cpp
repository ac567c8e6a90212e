/*
 * Renders the requested classes that the record holds, picking the GPU or CPU path and returning
 * the same layout from both. The classes are filtered first, so that the index of a plane in the
 * GPU output matches the index of its id in present.
 */
#include "common/image/masks/face_parsing_batch.hpp"

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"
#include "portrait_retouching/gpu/compute/ops/parsing_masks_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::models {

std::vector<std::pair<std::uint64_t, FloatMask>> expand_mask_batch(const bridge::FaceParsingData& parsing,
                                                                   std::span<const std::uint64_t> class_ids,
                                                                   std::uint32_t width, std::uint32_t height) {
  const std::vector<std::uint64_t> present = present_classes(parsing, class_ids);
  // The trivial cases are the CPU's: nothing to render, no usable affine,
  // or an empty image (no dispatch can cover it).
  if (present.empty() || parsing.affine.size() != 6 || !parsing_inverse(parsing.affine) || width == 0 ||
      height == 0 || !gpu::gpu_available())
    return expand_mask_batch_cpu(parsing, class_ids, width, height);
  auto planes = gpu::ops::expand_mask_gpu(parsing, present, width, height);
  if (!planes) {
    log::warn(gpu::kContextTarget, "[expand_mask_batch] GPU 失败，回退 CPU: " + planes.message());
    return expand_mask_batch_cpu(parsing, class_ids, width, height);
  }
  std::vector<std::pair<std::uint64_t, FloatMask>> out;
  // Widened before multiplying, since a 32-bit product could overflow on a huge image.
  const std::size_t count = std::size_t(width) * height;
  for (std::size_t i = 0; i < present.size(); ++i) {
    FloatMask m(height, width);
    // The GPU result holds the planes back to back in the order of present, so plane i starts at i
    // * count.
    std::copy_n(planes->begin() + std::ptrdiff_t(i * count), count, m.values.begin());
    out.emplace_back(present[i], std::move(m));
  }
  return out;
}

}  // namespace zv::models
