#pragma once

// The two face-shape flow kernels on the GPU: push_point_gather sums push
// points over a region, band_stretch shifts bands of the face along its
// tilted vertical axis. Each returns the region's dx and dy planes; the
// callers fall back to their CPU twins on any error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace zv::gpu::ops {

struct PushPointRecord {
  float cx = 0, cy = 0, radius = 0, strength = 0, dir_x = 0, dir_y = 0, _pad0 = 0, _pad1 = 0;
};
static_assert(sizeof(PushPointRecord) == 32);

struct PushPointParams {
  uint32_t roi_w = 0, roi_h = 0;
  int32_t roi_left = 0, roi_top = 0;
  uint32_t num_points = 0, has_protect = 0, blur_kernel = 0, _pad = 0;
};
static_assert(sizeof(PushPointParams) == 32);
static_assert(offsetof(PushPointParams, num_points) == 16 && offsetof(PushPointParams, _pad) == 28);

struct BandRecord {
  float y_f = 0, y_u = 0, y_l = 0, y_b = 0, delta = 0, _pad0 = 0, _pad1 = 0, _pad2 = 0;
};
static_assert(sizeof(BandRecord) == 32);

struct BandStretchParams {
  uint32_t roi_w = 0, roi_h = 0;
  int32_t roi_left = 0, roi_top = 0;
  float cos_t = 0, sin_t = 0, pivot_x = 0, pivot_y = 0;
  uint32_t num_bands = 0;
  float face_left = 0, face_right = 0, span_left = 0, span_right = 0, roi_left_f = 0, roi_right_f = 0;
  uint32_t _pad = 0;
};
static_assert(sizeof(BandStretchParams) == 64);
static_assert(offsetof(BandStretchParams, num_bands) == 32 && offsetof(BandStretchParams, roi_right_f) == 56);

struct RegionPlanes {
  std::vector<float> dx;
  std::vector<float> dy;
};

// `protect`: the prepared protect mask (roi_w × roi_h), or empty without one.
// Errors: "获取 GPU 上下文锁失败", "GPU 未初始化", "push_point_gather 不可用",
// "push_point 缓冲超过 GPU 限制", the read-back errors, "GPU panic: …".
Result<RegionPlanes> push_point_gather_planes_gpu(std::span<const PushPointRecord> points,
                                                  std::span<const float> protect, const PushPointParams& params);

// Errors as above with "band_stretch 不可用" and "band_stretch 输出超过 GPU 限制".
Result<RegionPlanes> band_stretch_planes_gpu(std::span<const BandRecord> bands, const BandStretchParams& params);

}  // namespace zv::gpu::ops
