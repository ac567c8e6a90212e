#pragma once

// The fused body-flow chain on the GPU: the body model's flow made into a
// whole-image flow (fused_body_flow) and, with push centres, the slimming
// flow gathered, smoothed and added to it (extra_flow_gather, flow_smooth,
// flow_add), in one submission with one read-back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/body/extra_flow.hpp"

namespace zv::gpu::ops {

// Parameter block of fused_body_flow (uniform, 64 bytes).
struct FusedBodyFlowParams {
  uint32_t img_w = 0, img_h = 0;
  uint32_t roi_left = 0, roi_top = 0, roi_width = 0, roi_height = 0;
  uint32_t roi_width_pad = 0, roi_height_pad = 0;
  uint32_t paded_roi_w = 0, paded_roi_h = 0;
  uint32_t diffuse_w = 1, diffuse_h = 1;
  float scale_x = 0, scale_y = 0;
  uint32_t tile_y_start = 0, tile_rows = 0;
};
static_assert(sizeof(FusedBodyFlowParams) == 64);
static_assert(offsetof(FusedBodyFlowParams, scale_x) == 48 && offsetof(FusedBodyFlowParams, tile_rows) == 60);

struct ExtraFlowGatherParams {
  uint32_t width = 0, height = 0, num_centers = 0, has_mask = 0;
};
static_assert(sizeof(ExtraFlowGatherParams) == 16);

struct FlowSmoothParams {
  uint32_t width = 0, height = 0;
};
static_assert(sizeof(FlowSmoothParams) == 8);

struct FlowAddParams {
  uint32_t total = 0, _pad0 = 0, _pad1 = 0, _pad2 = 0;
};
static_assert(sizeof(FlowAddParams) == 16);

inline constexpr std::size_t kModelFlowValues = 256 * 256 * 2;

// img_w × img_h × 2 floats. `mask` is img_w × img_h values or empty for
// none; centres and mask are used only when `centers` is not empty.
// Errors, before any GPU work: "body_flow_pipeline: 模型 flow 长度 … 不等于
// 131072", "body_flow_pipeline: 人体框为空", "body_flow_pipeline: 图像尺寸为 0",
// "body_flow_pipeline: 保护 mask 尺寸与图像不一致"; then, in this order,
// "获取 GPU 上下文锁失败", "GPU 未初始化", "fused_body_flow 不可用",
// "body_flow_pipeline: flow buffer <F>MB > limit <L>MB", with centres
// "extra_flow_gather 不可用", "flow_smooth 不可用", "flow_add 不可用"; the
// read-back errors and "GPU panic: …".
Result<std::vector<float>> body_flow_chain_gpu(std::span<const float> model_flow, const FusedBodyFlowParams& params,
                                               std::span<const fbbr::Center> centers, std::span<const float> mask);

}  // namespace zv::gpu::ops
