#pragma once

// GPU buffers by kind. A buffer stays alive while a step, the pool or any
// submitted work still refers to it, so a step may release its handles right
// after submitting.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zv::gpu {

struct DeviceCore;

enum class BufferKind {
  Input,    // storage, copy destination: written by the CPU, read by kernels
  Output,   // storage, copy source: kernel results
  Frame,    // storage, copy destination and source: ping-pong frames and planes
  Params,   // uniform, copy destination: one kernel parameter block
  Staging,  // map for reading, copy destination: read-back
  Upload,   // host-visible copy source behind queue writes (layer-internal)
};

struct BufferObject {
  std::shared_ptr<DeviceCore> core;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint64_t size = 0;
  uint64_t allocated = 0;  // device memory counted against the device
  BufferKind kind = BufferKind::Input;
  std::string label;
  bool host_visible = false;
  bool host_coherent = false;
  // True until the buffer is first bound, copied or written through the
  // queue; until then a host-visible buffer can be filled directly.
  bool untouched_by_gpu = true;

  ~BufferObject();
};

class GpuBuffer {
 public:
  GpuBuffer() = default;
  explicit GpuBuffer(std::shared_ptr<BufferObject> object) : object_(std::move(object)) {}

  bool valid() const { return object_ != nullptr; }
  uint64_t size() const { return object_ ? object_->size : 0; }
  BufferKind kind() const { return object_->kind; }
  std::string_view label() const { return object_->label; }
  const std::shared_ptr<BufferObject>& object() const { return object_; }

 private:
  std::shared_ptr<BufferObject> object_;
};

bool kind_is_storage(BufferKind kind);
bool kind_is_uniform(BufferKind kind);

}  // namespace zv::gpu
