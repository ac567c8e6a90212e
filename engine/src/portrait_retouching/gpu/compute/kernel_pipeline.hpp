#pragma once

// One compiled compute kernel: its pipeline and the layout of bind group 0.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "portrait_retouching/gpu/compute/spirv_reflect.hpp"

namespace zv::gpu {

struct DeviceCore;
class GpuDevice;

struct PipelineObject {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  std::vector<BindingKind> bindings;
  VkDescriptorSetLayout bind_group_layout = VK_NULL_HANDLE;  // label + "_bgl"
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;          // label + "_pl"
  VkPipeline pipeline = VK_NULL_HANDLE;                       // label + "_cp"

  ~PipelineObject();
};

class KernelPipeline {
 public:
  explicit KernelPipeline(std::shared_ptr<const PipelineObject> object) : object_(std::move(object)) {}

  std::string_view label() const { return object_->label; }
  std::span<const BindingKind> bindings() const { return object_->bindings; }
  const std::shared_ptr<const PipelineObject>& object() const { return object_; }

 private:
  std::shared_ptr<const PipelineObject> object_;
};

// Builds kernel `label` from SPIR-V whose entry point is "main" with a
// workgroup of 256 x 1 x 1 and whose buffer bindings in set 0 agree with
// `bindings` (binding i has kind bindings[i]). Never raises: a failure is
// logged as "[gpu] shader 编译失败 <label>: <reason>" and gives nullopt.
std::optional<KernelPipeline> build_compute_pipeline(GpuDevice& device, std::string_view label,
                                                     std::span<const uint32_t> spirv,
                                                     std::span<const BindingKind> bindings);

}  // namespace zv::gpu
