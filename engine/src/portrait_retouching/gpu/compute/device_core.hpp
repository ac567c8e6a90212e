#pragma once

// Internal state shared by every object made on one Vulkan device. Only the
// GPU layer's own sources include this; steps use GpuDevice.

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portrait_retouching/gpu/compute/gpu_adapter.hpp"

namespace zv::gpu {

struct InstanceCore {
  VkInstance instance = VK_NULL_HANDLE;
  ~InstanceCore();
};

struct BufferObject;

// A submitted command batch and everything it uses; released once its fence
// has signalled.
struct Submission {
  uint64_t id = 0;
  VkFence fence = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> command_buffers;
  std::vector<std::shared_ptr<const void>> keep_alive;
};

// A queue write waiting for the next submission: staged bytes copied into
// the destination ahead of that submission's own commands.
struct PendingUpload {
  std::shared_ptr<BufferObject> staging;
  std::shared_ptr<BufferObject> destination;
  uint64_t bytes = 0;
};

struct DeviceCore {
  std::shared_ptr<InstanceCore> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkPipelineCache pipeline_cache = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory{};
  uint64_t non_coherent_atom_size = 1;
  std::string label;
  AdapterInfo adapter;
  RequiredLimits limits;

  // Used only by the thread that holds the context lock (or, before the
  // context is published, by the thread building it).
  std::vector<Submission> in_flight;
  std::vector<PendingUpload> pending_uploads;
  uint64_t next_submission_id = 1;

  // Device memory held by live buffers, and its high-water mark.
  std::atomic<uint64_t> live_bytes{0};
  std::atomic<uint64_t> peak_bytes{0};

  // Once lost (or wedged past a time-out) the device is never used again;
  // work still in flight is abandoned rather than freed under the driver.
  std::atomic<bool> lost{false};
  std::mutex lost_mu;
  std::string lost_reason;
  std::vector<Submission> abandoned;

  void mark_lost(std::string reason);
  // Waits for all work and frees it, so nothing submitted keeps the device
  // alive through its buffers. For owners that are about to let go.
  void drain();
  // Frees the submissions whose fences have signalled.
  void retire_finished();
  // Memory type for `type_bits` with `wanted` flags, trying `preferred` first.
  int find_memory_type(uint32_t type_bits, VkMemoryPropertyFlags wanted, VkMemoryPropertyFlags preferred) const;

  ~DeviceCore();
};

}  // namespace zv::gpu
