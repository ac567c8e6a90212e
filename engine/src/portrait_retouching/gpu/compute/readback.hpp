#pragma once

// Read-back of a GPU result into the CPU through a staging buffer, waiting on
// a fence with a time-out rather than forever: the caller holds the context
// lock, and a wedged driver must not stall every other step for good.

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"
#include "portrait_retouching/gpu/compute/gpu_device.hpp"

namespace zv::gpu {

// Error texts differ for whole images and for planes of the colour pipe.
enum class ReadbackForm { Image, Plane };

// Where a read-back spends its time, in whole milliseconds: submission and
// the wait for the queue, mapping the staging buffer, copying and
// converting the floats.
struct ReadbackTimes {
  long long submit_ms = 0, poll_ms = 0, unpack_ms = 0;
};

inline constexpr std::chrono::milliseconds kReadbackTimeout{60000};

// Records a copy of the first `bytes` of `result` into `staging` (a Staging
// buffer at least that large; pass an invalid one to create one labelled
// `staging_label`), submits `encoder`, waits and returns the floats.
// Errors: "GPU readback 失败" (device lost or timed out; the device is then
// unusable and the context lock ends faulted), "GPU readback 映射失败: …",
// or their plane forms "read_f32 同步失败" / "read_f32 映射失败: …".
// Raises GpuFault for what the layer refuses (allocation, submission).
Result<std::vector<float>> read_back_f32(GpuDevice& device, CommandEncoder&& encoder, const GpuBuffer& result,
                                         uint64_t bytes, ReadbackForm form, std::string_view staging_label,
                                         GpuBuffer staging = {}, ReadbackTimes* times = nullptr);

// What an image result on the GPU holds.
enum class ImageEncoding { Srgb01, LinearProPhoto };

// read_back_f32 of a whole image, then the conversion into a new working
// image of width × height. Adds "GPU WorkingRgb 转换失败: <reason>" when the
// floats are not width × height × 3.
Result<WorkingRgb> read_back_working_rgb(GpuDevice& device, CommandEncoder&& encoder, const GpuBuffer& result,
                                         uint64_t bytes, uint32_t width, uint32_t height, ImageEncoding encoding,
                                         std::string_view staging_label, GpuBuffer staging = {},
                                         ReadbackTimes* times = nullptr);

// Test seam: the time-out used by read_back_f32 (default kReadbackTimeout).
void set_readback_timeout_for_testing(std::chrono::milliseconds timeout);

}  // namespace zv::gpu
