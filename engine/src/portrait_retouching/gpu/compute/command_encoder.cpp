/*
 * Records GPU compute work into one Vulkan command buffer. A caller first ties buffers to a kernel
 * with create_bind_group, which checks them against the pipeline's bindings, then calls dispatch
 * or copy_buffer on an encoder, and finish closes the recording. A barrier goes in ahead of each
 * dispatch and copy, so they take effect in recorded order without tracking single buffers. The
 * encoder gathers shared owners of what it records in keep_alive_, because Vulkan does not keep
 * those objects alive itself.
 */
#include "portrait_retouching/gpu/compute/command_encoder.hpp"

#include <string>

#include "portrait_retouching/gpu/compute/device_core.hpp"
#include "portrait_retouching/gpu/compute/gpu_device.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/kernel_pipeline.hpp"

namespace zv::gpu {

// Lays the groups out in rows of x and adds a second row only when one is full. For 16777216
// elements, groups is 65536, x is 65535 and y is 2, so 33553920 invocations run and the kernel has
// to ignore those past count. The largest count accepted is 65535 * 256 * 256 = 4294901760; one
// more makes y 257 and pushes the product past 2^32.
Result<DispatchSize> dispatch_geometry(uint64_t count) {
  if (count == 0) return make_error("dispatch 元素数为 0");
  const uint64_t groups = (count + kWorkgroupSize - 1) / kWorkgroupSize;
  DispatchSize size;
  size.x = static_cast<uint32_t>(std::min<uint64_t>(groups, kMaxWorkgroupsPerDimension));
  const uint64_t y = (groups + kMaxWorkgroupsPerDimension - 1) / kMaxWorkgroupsPerDimension;
  // Kernels index with gid.y * num_workgroups.x * 256 + gid.x in 32 bits.
  if (uint64_t(size.x) * y * kWorkgroupSize > (uint64_t(1) << 32))
    return make_error("dispatch 元素数 " + std::to_string(count) + " 超出 32 位索引");
  // The check above caps y at 256, so the narrowing loses nothing.
  size.y = static_cast<uint32_t>(y);
  return size;
}

// Destroying the pool also frees the set allocated from it. pool is still null if creation failed
// before it existed.
BindGroupObject::~BindGroupObject() {
  if (core && pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(core->device, pool, nullptr);
}

namespace {

// Matches buffers to bindings by position and raises at the first mismatch, before any Vulkan
// object exists for the group.
void check_buffers_fit(const DeviceCore& core, const PipelineObject& p, std::span<const GpuBuffer> buffers) {
  if (buffers.size() != p.bindings.size())
    raise_fault("bind group of " + p.label + ": " + std::to_string(buffers.size()) + " buffers for " +
                std::to_string(p.bindings.size()) + " bindings");
  for (size_t i = 0; i < buffers.size(); ++i) {
    const GpuBuffer& b = buffers[i];
    const std::string where = p.label + " binding " + std::to_string(i);
    if (!b.valid()) raise_fault(where + ": 缓冲无效");
    if (b.object()->core.get() != &core) raise_fault(where + ": 缓冲属于另一设备");
    const bool uniform = p.bindings[i] == BindingKind::Uniform;
    if (uniform ? !kind_is_uniform(b.kind()) : !kind_is_storage(b.kind()))
      raise_fault(where + ": 缓冲用途与绑定类型不符");
    const uint64_t limit =
        uniform ? core.limits.max_uniform_buffer_binding_size : core.limits.max_storage_buffer_binding_size;
    // The whole buffer gets bound (VK_WHOLE_SIZE), so its full size has to fit the limit for its
    // kind.
    if (b.size() > limit)
      raise_fault(where + ": " + std::to_string(b.size()) + " 字节超过绑定上限 " + std::to_string(limit));
  }
}

}  // namespace

BindGroup GpuDevice::create_bind_group(const KernelPipeline& kernel, std::initializer_list<GpuBuffer> buffers,
                                       std::string_view label) {
  return create_bind_group(kernel, std::span<const GpuBuffer>(buffers.begin(), buffers.size()), label);
}

BindGroup GpuDevice::create_bind_group(const KernelPipeline& kernel, std::span<const GpuBuffer> buffers,
                                       std::string_view label) {
  DeviceCore& core = *core_;
  const PipelineObject& p = *kernel.object();
  if (p.core.get() != &core) raise_fault("bind group of " + p.label + ": 管线属于另一设备");
  check_buffers_fit(core, p, buffers);

  // Owned from here on, so if a later step raises, ~BindGroupObject destroys whatever pool was
  // already made.
  auto obj = std::make_shared<BindGroupObject>();
  obj->core = core_;
  obj->pipeline = kernel.object();
  obj->label = std::string(label);
  uint32_t storage = 0, uniform = 0;
  for (BindingKind k : p.bindings) (k == BindingKind::Uniform ? uniform : storage)++;
  // Vulkan requires a descriptor count above zero in each pool size, so a kind with no bindings
  // gets no entry. Three storage bindings and one uniform give two entries, with counts 3 and 1.
  VkDescriptorPoolSize sizes[2];
  uint32_t n_sizes = 0;
  if (storage) sizes[n_sizes++] = {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, storage};
  if (uniform) sizes[n_sizes++] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uniform};
  auto pool = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  pool.maxSets = 1;
  pool.poolSizeCount = n_sizes;
  pool.pPoolSizes = sizes;
  check_vk(vkCreateDescriptorPool(core.device, &pool, nullptr, &obj->pool), "创建 bind group " + p.label + " 失败");
  auto alloc = vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
  alloc.descriptorPool = obj->pool;
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &p.bind_group_layout;
  check_vk(vkAllocateDescriptorSets(core.device, &alloc, &obj->set), "创建 bind group " + p.label + " 失败");

  // Both vectors get their final size now: writes hold pointers into infos, which a reallocation
  // would leave dangling before vkUpdateDescriptorSets reads them.
  std::vector<VkDescriptorBufferInfo> infos(buffers.size());
  std::vector<VkWriteDescriptorSet> writes(buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    BufferObject& b = *buffers[i].object();
    // Cleared on binding rather than on dispatch, so a buffer counts as touched even if the group
    // is never dispatched.
    b.untouched_by_gpu = false;
    obj->buffers.push_back(buffers[i].object());
    infos[i] = {b.buffer, 0, VK_WHOLE_SIZE};
    writes[i] = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    writes[i].dstSet = obj->set;
    writes[i].dstBinding = static_cast<uint32_t>(i);
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = p.bindings[i] == BindingKind::Uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                                     : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[i].pBufferInfo = &infos[i];
  }
  vkUpdateDescriptorSets(core.device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
  return BindGroup(std::move(obj));
}

// ---- encoder ------------------------------------------------------------------

CommandEncoder::CommandEncoder(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {
  auto alloc = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  alloc.commandPool = core_->command_pool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  check_vk(vkAllocateCommandBuffers(core_->device, &alloc, &command_buffer_), "创建命令缓冲失败");
  auto begin = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  // Handled by hand because a constructor that throws never runs its destructor, and the allocated
  // command buffer would leak.
  const VkResult r = vkBeginCommandBuffer(command_buffer_, &begin);
  if (r != VK_SUCCESS) {
    vkFreeCommandBuffers(core_->device, core_->command_pool, 1, &command_buffer_);
    command_buffer_ = VK_NULL_HANDLE;
    raise_fault("开始命令缓冲失败: " + vk_result_text(r));
  }
}

// The source is left with a null handle, so its destructor frees nothing.
CommandEncoder::CommandEncoder(CommandEncoder&& other) noexcept
    : core_(std::move(other.core_)),
      command_buffer_(std::exchange(other.command_buffer_, VK_NULL_HANDLE)),
      keep_alive_(std::move(other.keep_alive_)),
      finished_(other.finished_) {}

// Once finish succeeds, freeing falls to whoever received the handle.
CommandEncoder::~CommandEncoder() {
  // Never submitted: nothing on the device refers to it.
  if (command_buffer_ != VK_NULL_HANDLE && !finished_)
    vkFreeCommandBuffers(core_->device, core_->command_pool, 1, &command_buffer_);
}

void CommandEncoder::barrier(VkPipelineStageFlags dst_stage, VkAccessFlags dst_access) {
  // Covers earlier commands of this buffer and of every earlier submission.
  auto b = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
  b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT;
  b.dstAccessMask = dst_access;
  vkCmdPipelineBarrier(command_buffer_, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, dst_stage, 0,
                       1, &b, 0, nullptr, 0, nullptr);
}

// All checks come before the first vkCmd call, so a refused dispatch leaves the recording as it
// was.
void CommandEncoder::dispatch(const KernelPipeline& kernel, const BindGroup& group, DispatchSize size) {
  if (finished_) raise_fault("命令缓冲已结束");
  const PipelineObject& p = *kernel.object();
  const BindGroupObject& g = *group.object();
  // Compares object identity: a group built for another pipeline is refused even if both layouts
  // look the same.
  if (g.pipeline.get() != static_cast<const void*>(&p)) raise_fault("bind group 不属于管线 " + p.label);
  const uint32_t max = core_->limits.max_compute_workgroups_per_dimension;
  // Zero is refused too, which catches a DispatchSize left at its defaults of x = 0 and y = 0.
  if (size.x == 0 || size.y == 0 || size.z == 0 || size.x > max || size.y > max || size.z > max)
    raise_fault("dispatch " + p.label + " (" + std::to_string(size.x) + ", " + std::to_string(size.y) + ", " +
                std::to_string(size.z) + ") 超出设备限制");
  if (testing::take_injected_fault(testing::FaultPoint::Dispatch)) raise_fault("dispatch " + p.label + " 被设备拒绝");
  barrier(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
  vkCmdBindPipeline(command_buffer_, VK_PIPELINE_BIND_POINT_COMPUTE, p.pipeline);
  vkCmdBindDescriptorSets(command_buffer_, VK_PIPELINE_BIND_POINT_COMPUTE, p.pipeline_layout, 0, 1, &g.set, 0,
                          nullptr);
  vkCmdDispatch(command_buffer_, size.x, size.y, size.z);
  // The group holds its buffers and its pipeline, so this one entry keeps all of them alive.
  keep_alive_.push_back(group.object());
}

void CommandEncoder::copy_buffer(const GpuBuffer& source, const GpuBuffer& destination, uint64_t bytes) {
  if (finished_) raise_fault("命令缓冲已结束");
  if (!source.valid() || !destination.valid()) raise_fault("复制无效缓冲");
  if (bytes == 0 || bytes > source.size() || bytes > destination.size())
    raise_fault("复制 " + std::to_string(bytes) + " 字节超出缓冲 (" + std::string(source.label()) + " -> " +
                std::string(destination.label()) + ")");
  source.object()->untouched_by_gpu = false;
  destination.object()->untouched_by_gpu = false;
  barrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
  VkBufferCopy region{0, 0, bytes};
  vkCmdCopyBuffer(command_buffer_, source.object()->buffer, destination.object()->buffer, 1, &region);
  keep_alive_.push_back(source.object());
  keep_alive_.push_back(destination.object());
}

// Can succeed only once. The objects in keep_alive_ are not handed over here; the caller has to
// collect them with take_keep_alive and hold them until the GPU is done.
VkCommandBuffer CommandEncoder::finish() {
  if (finished_) raise_fault("命令缓冲已结束");
  // Results become visible to mapped reads once the fence has signalled.
  auto b = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
  b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
  b.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(command_buffer_, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &b, 0,
                       nullptr, 0, nullptr);
  check_vk(vkEndCommandBuffer(command_buffer_), "结束命令缓冲失败");
  // Set last: if ending the buffer raises, the destructor still sees an unfinished encoder and
  // frees it.
  finished_ = true;
  return command_buffer_;
}

}  // namespace zv::gpu
