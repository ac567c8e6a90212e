#include "portrait_retouching/gpu/compute/kernel_pipeline.hpp"

#include <exception>
#include <string>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/device_core.hpp"
#include "portrait_retouching/gpu/compute/gpu_device.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"

namespace zv::gpu {
namespace {

const char* kind_name(BindingKind kind) {
  switch (kind) {
    case BindingKind::StorageReadOnly: return "storage read";
    case BindingKind::StorageReadWrite: return "storage read_write";
    case BindingKind::Uniform: return "uniform";
  }
  return "?";
}

// The shader may leave a listed binding unused, but every binding it
// declares must be in the list with the same kind.
void check_module(std::string_view label, std::span<const uint32_t> spirv, std::span<const BindingKind> bindings) {
  auto info = reflect_spirv(spirv);
  if (!info) raise_fault(info.message());
  if (info->local_size[0] != 256 || info->local_size[1] != 1 || info->local_size[2] != 1)
    raise_fault("工作组大小须为 256x1x1");
  for (const SpirvBinding& b : info->bindings) {
    if (b.set != 0) raise_fault("binding 须在 group 0");
    if (b.binding >= bindings.size())
      raise_fault("shader 的 binding " + std::to_string(b.binding) + " 不在 " + std::string(label) + " 的绑定表中");
    if (bindings[b.binding] != b.kind)
      raise_fault("binding " + std::to_string(b.binding) + " 在 shader 中是 " + kind_name(b.kind) + "，绑定表为 " +
                  kind_name(bindings[b.binding]));
  }
}

struct ModuleHolder {
  VkDevice device;
  VkShaderModule module = VK_NULL_HANDLE;
  ~ModuleHolder() {
    if (module != VK_NULL_HANDLE) vkDestroyShaderModule(device, module, nullptr);
  }
};

std::shared_ptr<PipelineObject> build(GpuDevice& device, std::string_view label, std::span<const uint32_t> spirv,
                                      std::span<const BindingKind> bindings) {
  const std::shared_ptr<DeviceCore>& core = device.core();
  if (core->lost.load()) raise_fault("设备已丢失");
  if (spirv.empty()) raise_fault("内核 SPIR-V 未嵌入");
  check_module(label, spirv, bindings);

  ModuleHolder module{core->device};
  auto module_info = vk_struct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  module_info.codeSize = spirv.size_bytes();
  module_info.pCode = spirv.data();
  check_vk(vkCreateShaderModule(core->device, &module_info, nullptr, &module.module), "vkCreateShaderModule");

  auto p = std::make_shared<PipelineObject>();
  p->core = core;
  p->label = std::string(label);
  p->bindings.assign(bindings.begin(), bindings.end());
  std::vector<VkDescriptorSetLayoutBinding> entries(bindings.size());
  for (size_t i = 0; i < bindings.size(); ++i) {
    entries[i] = {};
    entries[i].binding = static_cast<uint32_t>(i);
    entries[i].descriptorType =
        bindings[i] == BindingKind::Uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    entries[i].descriptorCount = 1;
    entries[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
  }
  auto bgl = vk_struct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
  bgl.bindingCount = static_cast<uint32_t>(entries.size());
  bgl.pBindings = entries.data();
  check_vk(vkCreateDescriptorSetLayout(core->device, &bgl, nullptr, &p->bind_group_layout), p->label + "_bgl");

  auto layout = vk_struct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  layout.setLayoutCount = 1;
  layout.pSetLayouts = &p->bind_group_layout;
  check_vk(vkCreatePipelineLayout(core->device, &layout, nullptr, &p->pipeline_layout), p->label + "_pl");

  auto info = vk_struct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
  info.stage = vk_struct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = module.module;
  info.stage.pName = "main";
  info.layout = p->pipeline_layout;
  check_vk(vkCreateComputePipelines(core->device, core->pipeline_cache, 1, &info, nullptr, &p->pipeline),
           p->label + "_cp");
  return p;
}

}  // namespace

PipelineObject::~PipelineObject() {
  if (!core || core->device == VK_NULL_HANDLE) return;
  if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(core->device, pipeline, nullptr);
  if (pipeline_layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(core->device, pipeline_layout, nullptr);
  if (bind_group_layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(core->device, bind_group_layout, nullptr);
}

std::optional<KernelPipeline> build_compute_pipeline(GpuDevice& device, std::string_view label,
                                                     std::span<const uint32_t> spirv,
                                                     std::span<const BindingKind> bindings) {
  std::string message;
  try {
    return KernelPipeline(build(device, label, spirv, bindings));
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown";
  }
  ZV_LOG_WARN(kContextTarget, "[gpu] shader 编译失败 " + std::string(label) + ": " + message);
  return std::nullopt;
}

}  // namespace zv::gpu
