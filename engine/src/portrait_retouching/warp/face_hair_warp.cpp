/*
 * Moves an image by its face and hair displacement fields. The fields are first clipped to the
 * image and summed into one flow over their common rectangle, and when no rectangle remains the
 * image goes back as it came. With a GPU the summed flow is applied in one pass. Without one, or
 * when that pass fails, the fields are applied in turn to an 8-bit copy, face fields before hair
 * fields, and the summed flow is not used.
 */
#include "portrait_retouching/warp/face_hair_warp.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/ops/flow_warp_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/warp/elapsed.hpp"
#include "portrait_retouching/warp/field_resample.hpp"

namespace zv::pipeline {

namespace {

// Half-open bounds in 64 bits, so that a field's origin plus its width cannot overflow and the
// differences may go negative.
struct Union {
  std::int64_t x0, y0, x1, y1;
  bool empty() const { return x1 - x0 < 1 || y1 - y0 < 1; }
};

// The union of the fields' parts inside the image: a field wholly outside
// neither moves anything nor widens the rectangle.
Union fields_union(FieldList face_fields, FieldList hair_fields, std::uint32_t image_width,
                   std::uint32_t image_height) {
  // The bounds start inverted, so the first field that counts sets all four. If none does, a 10 ×
  // 8 image leaves x1 − x0 = −10, which empty() reports.
  Union u{image_width, image_height, 0, 0};
  for (FieldList list : {face_fields, hair_fields})
    for (const auto& f : list) {
      const std::int64_t left = std::max<std::int64_t>(0, f.x0), top = std::max<std::int64_t>(0, f.y0);
      const std::int64_t right = std::min<std::int64_t>(image_width, std::int64_t(f.x0) + f.width);
      const std::int64_t bottom = std::min<std::int64_t>(image_height, std::int64_t(f.y0) + f.height);
      // In an image 10 wide, a field at −2 of width 4 keeps columns 0–1, while one at 12 has left
      // 12 and right 10 and is skipped.
      if (right <= left || bottom <= top) continue;
      u.x0 = std::min(u.x0, left), u.y0 = std::min(u.y0, top), u.x1 = std::max(u.x1, right);
      u.y1 = std::max(u.y1, bottom);
    }
  return u;
}

}  // namespace

bool fields_reach_image(FieldList face_fields, FieldList hair_fields, std::uint32_t image_width,
                        std::uint32_t image_height) {
  return !fields_union(face_fields, hair_fields, image_width, image_height).empty();
}

std::optional<RoiFlow> merge_face_hair_flows(FieldList face_fields, FieldList hair_fields, std::uint32_t image_width,
                                             std::uint32_t image_height) {
  if (face_fields.empty() && hair_fields.empty()) return std::nullopt;
  const Union u = fields_union(face_fields, hair_fields, image_width, image_height);
  if (u.empty()) return std::nullopt;
  const std::int64_t x0 = u.x0, y0 = u.y0, x1 = u.x1, y1 = u.y1;

  RoiFlow roi;
  roi.x = std::int32_t(x0);
  roi.y = std::int32_t(y0);
  roi.width = std::uint32_t(x1 - x0);
  roi.height = std::uint32_t(y1 - y0);
  // Zeros leave the pixels between fields unmoved and let overlapping fields add up.
  roi.flow.assign(std::size_t(roi.width) * roi.height * 2, 0.0f);
  for (FieldList list : {face_fields, hair_fields})
    for (const auto& f : list) {
      // The loops below read width × height values from both planes, so a field with fewer must
      // not reach them.
      if (!face_slimming::well_formed(f)) continue;
      // These are field columns: a field at −2 of width 4 in a rectangle spanning 0 to 2 gives k
      // from 2 up to 4, dropping the two columns left of the image.
      const std::int64_t k0 = std::max<std::int64_t>(0, x0 - f.x0), k1 = std::min<std::int64_t>(f.width, x1 - f.x0);
      const std::int64_t j0 = std::max<std::int64_t>(0, y0 - f.y0), j1 = std::min<std::int64_t>(f.height, y1 - f.y0);
      for (std::int64_t j = j0; j < j1; ++j) {
        const std::size_t base = std::size_t(j) * f.width;
        for (std::int64_t k = k0; k < k1; ++k) {
          // Index of the pixel's dx, with its dy right after. For a rectangle at (1, 1) of width
          // 6, pixel (6, 3) lands at (2 × 6 + 5) × 2 = 34.
          const std::size_t at = std::size_t(((f.y0 + j - y0) * std::int64_t(roi.width) + (f.x0 + k - x0)) * 2);
          roi.flow[at] += f.dx[base + std::size_t(k)];
          roi.flow[at + 1] += f.dy[base + std::size_t(k)];
        }
      }
    }
  return roi;
}

WorkingRgb warp_face_hair_merged(WorkingRgb image, FieldList face_fields, FieldList hair_fields) {
  const auto merged = merge_face_hair_flows(face_fields, hair_fields, image.width, image.height);
  if (!merged) {
    ZV_LOG_INFO(kPipelineTarget, "[Warp] 脸发合并warp: 无位移，跳过");
    return image;
  }
  ZV_LOG_INFO(kPipelineTarget, "[Warp] 脸发 flow 合并(CPU): ROI " + std::to_string(merged->width) + "x" +
                                   std::to_string(merged->height) + "@(" + std::to_string(merged->x) + "," +
                                   std::to_string(merged->y) + "), " +
                                   std::to_string(face_fields.size() + hair_fields.size()) + " 场");
  const auto start = warp::WarpClock::now();
  if (gpu::gpu_available()) {
    // The origin fits an unsigned type because fields_union clamps left and top to 0.
    const gpu::ops::FlowRoi roi{std::uint32_t(merged->x), std::uint32_t(merged->y), merged->width, merged->height};
    auto warped = gpu::ops::flow_warp_gpu(image, merged->flow, roi);
    if (warped) {
      ZV_LOG_INFO(kPipelineTarget, "[Warp] 脸发 flow_warp: " + warp::ms_since(start) + " ms [GPU]");
      return std::move(*warped);
    }
    ZV_LOG_WARN(kPipelineTarget, "[face_hair_warp] GPU 失败，回退 CPU: " + warped.message());
  }
  Rgb8Image current = working_rgb::to_srgb8(image);
  // The order matters: each warp samples the result of the one before, so hair fields act on the
  // face already reshaped.
  for (FieldList list : {face_fields, hair_fields})
    for (const auto& f : list) current = face_slimming::warp_image_by_field(current, f);
  ZV_LOG_INFO(kPipelineTarget, "[Warp] 脸发 flow_warp: " + warp::ms_since(start) + " ms [CPU 逐脸]");
  return working_rgb::from_srgb8(current);
}

}  // namespace zv::pipeline
