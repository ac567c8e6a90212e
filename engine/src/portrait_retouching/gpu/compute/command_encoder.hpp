#pragma once

// Bind groups, command recording and the dispatch geometry every kernel uses.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"

namespace zv::gpu {

struct DeviceCore;
class KernelPipeline;

inline constexpr uint32_t kWorkgroupSize = 256;
inline constexpr uint32_t kMaxWorkgroupsPerDimension = 65535;

struct DispatchSize {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 1;
  bool operator==(const DispatchSize&) const = default;
};

// groups = ceil(count / 256), x = min(groups, 65535), y = ceil(groups / 65535).
// Fails for 0 elements and for counts whose invocation index would not fit
// in 32 bits.
Result<DispatchSize> dispatch_geometry(uint64_t count);

struct BindGroupObject {
  std::shared_ptr<DeviceCore> core;
  std::shared_ptr<const void> pipeline;  // keeps the layout alive
  std::vector<std::shared_ptr<BufferObject>> buffers;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::string label;

  ~BindGroupObject();
};

class BindGroup {
 public:
  explicit BindGroup(std::shared_ptr<BindGroupObject> object) : object_(std::move(object)) {}
  const std::shared_ptr<BindGroupObject>& object() const { return object_; }

 private:
  std::shared_ptr<BindGroupObject> object_;
};

// Records compute passes and copies into one command buffer. Each pass and
// copy sees the writes of everything recorded or submitted before it.
class CommandEncoder {
 public:
  explicit CommandEncoder(std::shared_ptr<DeviceCore> core);
  ~CommandEncoder();
  CommandEncoder(CommandEncoder&& other) noexcept;
  CommandEncoder& operator=(CommandEncoder&&) = delete;
  CommandEncoder(const CommandEncoder&) = delete;

  // One compute pass: pipeline, bind group 0, dispatch. Raises GpuFault for a
  // size beyond the device's workgroup limit or a bind group made for a
  // different layout.
  void dispatch(const KernelPipeline& kernel, const BindGroup& group, DispatchSize size);

  // Copies `bytes` from offset 0 of `source` to offset 0 of `destination`.
  void copy_buffer(const GpuBuffer& source, const GpuBuffer& destination, uint64_t bytes);

  // Layer-internal: used by GpuDevice::submit.
  VkCommandBuffer finish();
  std::vector<std::shared_ptr<const void>> take_keep_alive() { return std::move(keep_alive_); }

 private:
  void barrier(VkPipelineStageFlags dst_stage, VkAccessFlags dst_access);

  std::shared_ptr<DeviceCore> core_;
  VkCommandBuffer command_buffer_ = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<const void>> keep_alive_;
  bool finished_ = false;
};

}  // namespace zv::gpu
