#pragma once

// The GPU compute layer over Vulkan: an instance limited to one backend, its
// adapters, and a logical device with one compute queue. Creates raise
// GpuFault on failure (gpu_fault.hpp); requests for adapters and devices
// return errors.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/gpu_adapter.hpp"
#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"

namespace zv::gpu {

struct DeviceCore;
struct InstanceCore;
class CommandEncoder;
class KernelPipeline;
class BindGroup;

class GpuDevice;

class GpuInstance {
 public:
  // Direct3D 12 yields an instance without adapters on this platform. A
  // Vulkan loader without any driver also yields no adapters.
  static GpuInstance create(GpuBackend backend);

  GpuBackend backend() const { return backend_; }
  const std::vector<AdapterInfo>& adapters() const { return adapters_; }

  // Device and queue on adapters()[index], created with `limits`.
  Result<GpuDevice> request_device(size_t index, std::string_view label, const RequiredLimits& limits) const;

 private:
  GpuBackend backend_ = GpuBackend::Vulkan;
  std::shared_ptr<InstanceCore> core_;
  std::vector<void*> physical_;  // VkPhysicalDevice per adapter
  std::vector<AdapterInfo> adapters_;
};

enum class WaitOutcome { Done, TimedOut, Lost };

class GpuDevice {
 public:
  GpuDevice() = default;
  explicit GpuDevice(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

  bool valid() const { return core_ != nullptr; }
  const AdapterInfo& adapter() const;
  const RequiredLimits& limits() const;
  bool lost() const;
  std::string lost_reason() const;

  // Raises GpuFault when the device refuses the size or the memory.
  GpuBuffer create_buffer(BufferKind kind, uint64_t size, std::string_view label = {});

  // Queue write of `bytes` at offset 0: takes effect before any later
  // submission, whatever is still running.
  void write_buffer(const GpuBuffer& buffer, const void* data, uint64_t bytes);
  template <typename T>
  void write_buffer(const GpuBuffer& buffer, std::span<const T> values) {
    write_buffer(buffer, values.data(), values.size_bytes());
  }

  // Entry i binds the whole of buffers[i]; raises GpuFault when the buffers
  // do not fit the kernel's binding list.
  BindGroup create_bind_group(const KernelPipeline& kernel, std::span<const GpuBuffer> buffers,
                              std::string_view label = {});
  BindGroup create_bind_group(const KernelPipeline& kernel, std::initializer_list<GpuBuffer> buffers,
                              std::string_view label = {});

  CommandEncoder create_encoder();

  // Device memory of the live buffers; the largest it has been since the
  // last take, which restarts the mark from what is live now.
  uint64_t live_memory_bytes() const;
  uint64_t take_peak_memory_bytes();

  // Submits pending queue writes, then the encoder; returns the submission's
  // id. Raises GpuFault when the queue refuses it (the device is then lost).
  uint64_t submit(CommandEncoder&& encoder);

  // Waits for one submission. A time-out or a lost device marks the device
  // lost for good.
  WaitOutcome wait(uint64_t submission, std::chrono::milliseconds timeout);

  const std::shared_ptr<DeviceCore>& core() const { return core_; }

 private:
  std::shared_ptr<DeviceCore> core_;
};

}  // namespace zv::gpu
