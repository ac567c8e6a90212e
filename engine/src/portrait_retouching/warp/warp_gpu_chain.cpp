/*
 * Uploads the image to the GPU once, runs up to three flow warps on that resident copy one after
 * another, then reads the result back. Each warp works on what the previous one left, so the order
 * face and hair, body, neck is part of the result. The first failing call ends the chain with its
 * error; the caller's image is only read, so it can still be warped another way.
 */
#include "portrait_retouching/warp/warp_gpu_chain.hpp"

#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/ops/flow_warp_gpu.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/warp/elapsed.hpp"

namespace zv::pipeline {

Result<WorkingRgb> run_warp_gpu_chain(const WorkingRgb& image, const RoiFlow* face_hair, std::span<const float> body,
                                      std::span<const float> neck) {
  const auto start = warp::WarpClock::now();
  auto resident = gpu::ops::upload_resident_image(image);
  if (!resident) return resident.error();
  if (face_hair) {
    const auto t_warp = warp::WarpClock::now();
    // Unlike the body and neck flows, this one covers just its rectangle, whose corner is cast to
    // unsigned and so must not be negative.
    const gpu::ops::FlowRoi roi{std::uint32_t(face_hair->x), std::uint32_t(face_hair->y), face_hair->width,
                                face_hair->height};
    if (auto warped = gpu::ops::flow_warp_resident_gpu(*resident, face_hair->flow, roi); !warped)
      return warped.error();
    ZV_LOG_INFO(kPipelineTarget, "[Warp] GPU链 脸发 flow_warp: " + warp::ms_since(t_warp) + " ms, ROI " +
                                     std::to_string(face_hair->width) + "x" + std::to_string(face_hair->height));
  }
  const gpu::ops::FlowRoi whole{0, 0, image.width, image.height};
  const std::pair<std::span<const float>, const char*> image_flows[] = {{body, "[Warp] GPU链 身体 flow_warp: "},
                                                                        {neck, "[Warp] GPU链 脖子 flow_warp: "}};
  for (const auto& [flow, line] : image_flows) {
    // An empty span means this warp was not asked for; it is skipped without a log line.
    if (flow.empty()) continue;
    const auto t_warp = warp::WarpClock::now();
    if (auto warped = gpu::ops::flow_warp_resident_gpu(*resident, flow, whole); !warped) return warped.error();
    ZV_LOG_INFO(kPipelineTarget, line + warp::ms_since(t_warp) + " ms");
  }
  auto result = gpu::ops::read_back_resident_image(std::move(*resident));
  if (!result) return result.error();
  ZV_LOG_INFO(kPipelineTarget, "[Warp] GPU链 完成: " + warp::ms_since(start) + " ms");
  return result;
}

}  // namespace zv::pipeline
