#include "portrait_retouching/gpu/compute/gpu_device.hpp"

#include <algorithm>
#include <cstring>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/compute/device_core.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/kernel_pipeline.hpp"

namespace zv::gpu {
namespace {

constexpr std::string_view kHalTarget = log::kGpuHardwareLayerTarget;

AdapterType adapter_type_of(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return AdapterType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return AdapterType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return AdapterType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return AdapterType::Cpu;
    default: return AdapterType::Other;
  }
}

int compute_queue_family(VkPhysicalDevice physical) {
  uint32_t n = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &n, nullptr);
  std::vector<VkQueueFamilyProperties> families(n);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &n, families.data());
  for (uint32_t i = 0; i < n; ++i)
    if (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) return static_cast<int>(i);
  return -1;
}

AdapterInfo describe(VkPhysicalDevice physical, size_t index) {
  auto m3 = vk_struct<VkPhysicalDeviceMaintenance3Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES);
  auto m4 = vk_struct<VkPhysicalDeviceMaintenance4Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES);
  VkPhysicalDeviceProperties basic{};
  vkGetPhysicalDeviceProperties(physical, &basic);
  const bool v13 = basic.apiVersion >= VK_API_VERSION_1_3;
  if (v13) m3.pNext = &m4;
  auto props = vk_struct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
  props.pNext = &m3;
  vkGetPhysicalDeviceProperties2(physical, &props);
  const VkPhysicalDeviceLimits& l = props.properties.limits;

  AdapterInfo info;
  info.name = props.properties.deviceName;
  info.type = adapter_type_of(props.properties.deviceType);
  info.enumeration_index = index;
  info.has_compute_queue = compute_queue_family(physical) >= 0;
  info.limits.max_storage_buffer_binding_size = l.maxStorageBufferRange;
  // Before 1.3 the largest single allocation is the nearest bound on a buffer.
  info.limits.max_buffer_size = v13 ? m4.maxBufferSize : m3.maxMemoryAllocationSize;
  info.limits.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
  info.limits.max_compute_workgroups_per_dimension =
      std::min({l.maxComputeWorkGroupCount[0], l.maxComputeWorkGroupCount[1], l.maxComputeWorkGroupCount[2]});
  info.limits.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
  info.limits.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
  info.limits.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
  info.limits.max_bind_groups = l.maxBoundDescriptorSets;
  return info;
}

}  // namespace

// ---- cores ----------------------------------------------------------------

InstanceCore::~InstanceCore() {
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

void DeviceCore::mark_lost(std::string reason) {
  std::lock_guard lock(lost_mu);
  if (!lost.exchange(true)) {
    lost_reason = std::move(reason);
    ZV_LOG_WARN(kHalTarget, "[gpu] 设备不可再用: " + lost_reason);
  }
  // The driver may still be using these; leaving them allocated is safer
  // than freeing memory under it.
  for (Submission& s : in_flight) abandoned.push_back(std::move(s));
  in_flight.clear();
  pending_uploads.clear();
}

void DeviceCore::retire_finished() {
  if (lost.load()) return;
  auto done = std::partition(in_flight.begin(), in_flight.end(),
                             [&](const Submission& s) { return vkGetFenceStatus(device, s.fence) != VK_SUCCESS; });
  for (auto it = done; it != in_flight.end(); ++it) {
    vkDestroyFence(device, it->fence, nullptr);
    if (!it->command_buffers.empty())
      vkFreeCommandBuffers(device, command_pool, static_cast<uint32_t>(it->command_buffers.size()),
                           it->command_buffers.data());
  }
  in_flight.erase(done, in_flight.end());
}

void DeviceCore::drain() {
  pending_uploads.clear();
  if (lost.load()) return;
  vkDeviceWaitIdle(device);
  retire_finished();
}

int DeviceCore::find_memory_type(uint32_t type_bits, VkMemoryPropertyFlags wanted,
                                 VkMemoryPropertyFlags preferred) const {
  for (int pass = 0; pass < 2; ++pass) {
    const VkMemoryPropertyFlags need = pass == 0 ? (wanted | preferred) : wanted;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
      if ((type_bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & need) == need) return static_cast<int>(i);
    }
  }
  return -1;
}

DeviceCore::~DeviceCore() {
  if (device == VK_NULL_HANDLE) return;
  if (lost.load() && !abandoned.empty()) {
    // Waiting on a wedged device could hang the process; leak it instead.
    return;
  }
  if (!lost.load()) vkDeviceWaitIdle(device);
  for (Submission& s : in_flight) vkDestroyFence(device, s.fence, nullptr);
  in_flight.clear();
  pending_uploads.clear();
  if (pipeline_cache != VK_NULL_HANDLE) vkDestroyPipelineCache(device, pipeline_cache, nullptr);
  if (command_pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, command_pool, nullptr);
  vkDestroyDevice(device, nullptr);
}

BufferObject::~BufferObject() {
  if (!core || core->device == VK_NULL_HANDLE) return;
  core->live_bytes.fetch_sub(allocated);
  if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(core->device, buffer, nullptr);
  if (memory != VK_NULL_HANDLE) vkFreeMemory(core->device, memory, nullptr);
}

bool kind_is_storage(BufferKind kind) {
  return kind == BufferKind::Input || kind == BufferKind::Output || kind == BufferKind::Frame;
}

bool kind_is_uniform(BufferKind kind) { return kind == BufferKind::Params; }

// ---- instance ---------------------------------------------------------------

GpuInstance GpuInstance::create(GpuBackend backend) {
  GpuInstance result;
  result.backend_ = backend;
  // No Direct3D 12 on this platform: the branch stays first in the order and
  // finds nothing, as it would on a machine without a Direct3D 12 adapter.
  if (backend == GpuBackend::Direct3D12) return result;

  auto app = vk_struct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  app.pApplicationName = "zorvik_ai_native";
  app.apiVersion = VK_API_VERSION_1_1;
  auto info = vk_struct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  info.pApplicationInfo = &app;  // no layers, no debug flags
  auto core = std::make_shared<InstanceCore>();
  const VkResult r = vkCreateInstance(&info, nullptr, &core->instance);
  if (r != VK_SUCCESS) {
    core->instance = VK_NULL_HANDLE;
    ZV_LOG_WARN(kHalTarget, "[gpu] vkCreateInstance: " + vk_result_text(r));
    return result;
  }
  uint32_t n = 0;
  vkEnumeratePhysicalDevices(core->instance, &n, nullptr);
  std::vector<VkPhysicalDevice> devices(n);
  if (n > 0) vkEnumeratePhysicalDevices(core->instance, &n, devices.data());
  devices.resize(n);
  for (size_t i = 0; i < devices.size(); ++i) {
    VkPhysicalDeviceProperties p{};
    vkGetPhysicalDeviceProperties(devices[i], &p);
    if (p.apiVersion < VK_API_VERSION_1_1) continue;
    result.physical_.push_back(devices[i]);
    result.adapters_.push_back(describe(devices[i], result.adapters_.size()));
  }
  result.core_ = std::move(core);
  return result;
}

Result<GpuDevice> GpuInstance::request_device(size_t index, std::string_view label,
                                              const RequiredLimits& limits) const {
  if (index >= adapters_.size()) return make_error("适配器序号无效");
  auto physical = static_cast<VkPhysicalDevice>(physical_[index]);
  const int family = compute_queue_family(physical);
  if (family < 0) return make_error("适配器没有计算队列");

  auto core = std::make_shared<DeviceCore>();
  core->instance = core_;
  core->physical = physical;
  core->queue_family = static_cast<uint32_t>(family);
  core->label = std::string(label);
  core->adapter = adapters_[index];
  core->limits = limits;
  vkGetPhysicalDeviceMemoryProperties(physical, &core->memory);
  VkPhysicalDeviceProperties props{};
  vkGetPhysicalDeviceProperties(physical, &props);
  core->non_coherent_atom_size = std::max<uint64_t>(1, props.limits.nonCoherentAtomSize);

  const float priority = 1.0f;
  auto queue = vk_struct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  queue.queueFamilyIndex = core->queue_family;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  auto info = vk_struct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;  // no optional features
  VkResult r = vkCreateDevice(physical, &info, nullptr, &core->device);
  if (r != VK_SUCCESS) {
    core->device = VK_NULL_HANDLE;
    return make_error("vkCreateDevice: " + vk_result_text(r));
  }
  vkGetDeviceQueue(core->device, core->queue_family, 0, &core->queue);
  auto pool = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
  pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pool.queueFamilyIndex = core->queue_family;
  r = vkCreateCommandPool(core->device, &pool, nullptr, &core->command_pool);
  if (r != VK_SUCCESS) return make_error("vkCreateCommandPool: " + vk_result_text(r));
  return GpuDevice(std::move(core));
}

// ---- device -----------------------------------------------------------------

const AdapterInfo& GpuDevice::adapter() const { return core_->adapter; }
const RequiredLimits& GpuDevice::limits() const { return core_->limits; }
bool GpuDevice::lost() const { return core_->lost.load(); }

std::string GpuDevice::lost_reason() const {
  std::lock_guard lock(core_->lost_mu);
  return core_->lost_reason;
}

GpuBuffer GpuDevice::create_buffer(BufferKind kind, uint64_t size, std::string_view label) {
  const std::string name = label.empty() ? std::string("(unlabelled)") : std::string(label);
  if (core_->lost.load()) raise_fault("设备已丢失，无法创建缓冲 " + name);
  if (size == 0) raise_fault("缓冲 " + name + " 大小为 0");
  if (size > core_->limits.max_buffer_size)
    raise_fault("缓冲 " + name + " 大小 " + std::to_string(size) + " 超过设备上限 " +
                std::to_string(core_->limits.max_buffer_size));
  if (testing::take_injected_fault(testing::FaultPoint::Allocation))
    raise_fault("创建缓冲 " + name + " 失败: " + vk_result_text(VK_ERROR_OUT_OF_DEVICE_MEMORY));

  VkBufferUsageFlags usage = 0;
  VkMemoryPropertyFlags wanted = 0;
  VkMemoryPropertyFlags preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  switch (kind) {
    case BufferKind::Input: usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    case BufferKind::Output: usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT; break;
    case BufferKind::Frame:
      usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
      break;
    case BufferKind::Params: usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    case BufferKind::Staging:
      usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
      wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
      break;
    case BufferKind::Upload:
      usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
      wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      break;
  }

  auto obj = std::make_shared<BufferObject>();
  obj->core = core_;
  obj->size = size;
  obj->kind = kind;
  obj->label = std::string(label);
  auto info = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  check_vk(vkCreateBuffer(core_->device, &info, nullptr, &obj->buffer), "创建缓冲 " + name + " 失败");
  VkMemoryRequirements req{};
  vkGetBufferMemoryRequirements(core_->device, obj->buffer, &req);
  const int type = core_->find_memory_type(req.memoryTypeBits, wanted, preferred);
  if (type < 0) raise_fault("缓冲 " + name + " 没有合适的内存类型");
  auto alloc = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = static_cast<uint32_t>(type);
  check_vk(vkAllocateMemory(core_->device, &alloc, nullptr, &obj->memory), "创建缓冲 " + name + " 失败");
  check_vk(vkBindBufferMemory(core_->device, obj->buffer, obj->memory, 0), "绑定缓冲内存 " + name + " 失败");
  obj->allocated = req.size;
  const uint64_t live = core_->live_bytes.fetch_add(req.size) + req.size;
  uint64_t peak = core_->peak_bytes.load();
  while (live > peak && !core_->peak_bytes.compare_exchange_weak(peak, live)) {
  }
  const VkMemoryPropertyFlags flags = core_->memory.memoryTypes[type].propertyFlags;
  obj->host_visible = (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
  obj->host_coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
  return GpuBuffer(std::move(obj));
}

namespace {

void copy_into_mapped(DeviceCore& core, BufferObject& target, const void* data, uint64_t bytes) {
  void* mapped = nullptr;
  check_vk(vkMapMemory(core.device, target.memory, 0, VK_WHOLE_SIZE, 0, &mapped), "映射缓冲失败");
  std::memcpy(mapped, data, bytes);
  if (!target.host_coherent) {
    auto range = vk_struct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    range.memory = target.memory;
    range.size = VK_WHOLE_SIZE;
    vkFlushMappedMemoryRanges(core.device, 1, &range);
  }
  vkUnmapMemory(core.device, target.memory);
}

}  // namespace

void GpuDevice::write_buffer(const GpuBuffer& buffer, const void* data, uint64_t bytes) {
  if (!buffer.valid()) raise_fault("写入无效缓冲");
  BufferObject& target = *buffer.object();
  if (bytes > target.size)
    raise_fault("写入 " + std::to_string(bytes) + " 字节超过缓冲 " + target.label + " 的 " +
                std::to_string(target.size) + " 字节");
  if (target.kind == BufferKind::Staging || target.kind == BufferKind::Output)
    raise_fault("缓冲 " + target.label + " 不能作为写入目标");
  if (bytes == 0) return;
  if (core_->lost.load()) raise_fault("设备已丢失: " + lost_reason());
  // Never seen by the GPU: nothing can be reading it, so fill it in place.
  if (target.host_visible && target.untouched_by_gpu) {
    copy_into_mapped(*core_, target, data, bytes);
    return;
  }
  GpuBuffer staging = create_buffer(BufferKind::Upload, bytes, "queue_write_staging");
  copy_into_mapped(*core_, *staging.object(), data, bytes);
  target.untouched_by_gpu = false;
  core_->pending_uploads.push_back({staging.object(), buffer.object(), bytes});
}

uint64_t GpuDevice::live_memory_bytes() const { return core_->live_bytes.load(); }

uint64_t GpuDevice::take_peak_memory_bytes() {
  return core_->peak_bytes.exchange(core_->live_bytes.load());
}

CommandEncoder GpuDevice::create_encoder() {
  if (core_->lost.load()) raise_fault("设备已丢失: " + lost_reason());
  return CommandEncoder(core_);
}

uint64_t GpuDevice::submit(CommandEncoder&& encoder) {
  DeviceCore& core = *core_;
  if (core.lost.load()) raise_fault("设备已丢失: " + lost_reason());
  core.retire_finished();

  Submission submission;
  submission.id = core.next_submission_id++;
  if (!core.pending_uploads.empty()) {
    CommandEncoder uploads(core_);
    for (const PendingUpload& u : core.pending_uploads)
      uploads.copy_buffer(GpuBuffer(u.staging), GpuBuffer(u.destination), u.bytes);
    core.pending_uploads.clear();
    for (auto& ref : uploads.take_keep_alive()) submission.keep_alive.push_back(std::move(ref));
    submission.command_buffers.push_back(uploads.finish());
  }
  for (auto& ref : encoder.take_keep_alive()) submission.keep_alive.push_back(std::move(ref));
  submission.command_buffers.push_back(encoder.finish());

  auto fence_info = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
  VkResult r = vkCreateFence(core.device, &fence_info, nullptr, &submission.fence);
  if (r != VK_SUCCESS) {
    vkFreeCommandBuffers(core.device, core.command_pool, static_cast<uint32_t>(submission.command_buffers.size()),
                         submission.command_buffers.data());
    raise_fault("创建 fence 失败: " + vk_result_text(r));
  }
  auto info = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
  info.commandBufferCount = static_cast<uint32_t>(submission.command_buffers.size());
  info.pCommandBuffers = submission.command_buffers.data();
  r = testing::take_injected_fault(testing::FaultPoint::Submit) ? VK_ERROR_DEVICE_LOST
                                                                 : vkQueueSubmit(core.queue, 1, &info, submission.fence);
  if (r != VK_SUCCESS) {
    const std::string reason = "vkQueueSubmit: " + vk_result_text(r);
    // Whatever the queue took may still run; keep it with the abandoned work.
    core.in_flight.push_back(std::move(submission));
    core.mark_lost(reason);
    raise_fault("提交 GPU 命令失败: " + vk_result_text(r));
  }
  const uint64_t id = submission.id;
  core.in_flight.push_back(std::move(submission));
  return id;
}

WaitOutcome GpuDevice::wait(uint64_t id, std::chrono::milliseconds timeout) {
  DeviceCore& core = *core_;
  if (core.lost.load()) return WaitOutcome::Lost;
  auto it = std::find_if(core.in_flight.begin(), core.in_flight.end(), [&](const Submission& s) { return s.id == id; });
  if (it == core.in_flight.end()) return WaitOutcome::Done;  // already retired
  VkResult r;
  if (testing::take_injected_fault(testing::FaultPoint::WaitDeviceLost)) {
    r = VK_ERROR_DEVICE_LOST;
  } else if (testing::take_injected_fault(testing::FaultPoint::WaitTimeout)) {
    r = VK_TIMEOUT;
  } else {
    const uint64_t ns = static_cast<uint64_t>(std::chrono::nanoseconds(timeout).count());
    r = vkWaitForFences(core.device, 1, &it->fence, VK_TRUE, ns);
  }
  if (r == VK_SUCCESS) {
    core.retire_finished();
    return WaitOutcome::Done;
  }
  if (r == VK_TIMEOUT) {
    core.mark_lost("等待 GPU 超过 " + std::to_string(timeout.count()) + " ms");
    return WaitOutcome::TimedOut;
  }
  core.mark_lost("vkWaitForFences: " + vk_result_text(r));
  return WaitOutcome::Lost;
}

}  // namespace zv::gpu
