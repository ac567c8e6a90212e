#include "portrait_retouching/gpu/compute/kernel_table.hpp"

#include <optional>
#include <vector>

#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu {
namespace {

constexpr BindingKind ro = BindingKind::StorageReadOnly;
constexpr BindingKind rw = BindingKind::StorageReadWrite;
constexpr BindingKind u = BindingKind::Uniform;

template <typename... K>
constexpr KernelRow built_from(std::string_view label, std::string_view source, K... kinds) {
  return KernelRow{label, source, {kinds...}, static_cast<uint8_t>(sizeof...(kinds))};
}
template <typename... K>
constexpr KernelRow row(std::string_view label, K... kinds) {
  return built_from(label, label, kinds...);
}

constexpr std::array<KernelRow, 41> kTable = {
    row("stage_b", ro, ro, ro, rw, u, ro),            // 1  (5: white-balance coefficients)
    row("srgb01_to_prophoto", ro, rw, u),             // 2
    row("extra_flow_gather", ro, ro, rw, u),          // 3
    row("flow_warp", ro, ro, rw, u),                  // 4
    row("color_grade_primary", ro, rw, u, ro),          // 5  colour-grade set (3: white-balance coefficients)
    row("color_grade_curves", ro, rw, u, ro),         // 6
    row("color_grade_hsl", ro, rw, u),             // 7
    row("color_grade_grain", ro, rw, u),              // 8
    row("extract_sh_lum", ro, rw, u),                 // 9
    row("sh_apply", ro, ro, rw, u),                   // 10
    row("sh_tone_delta", ro, rw, u),                  // 11
    built_from("cg_blur_h", "box_blur_h", ro, rw, u),        // 12
    built_from("cg_blur_v", "box_blur_v", ro, rw, u),        // 13
    row("extract_lum", ro, rw, u),                    // 14 clarity set
    row("box_blur_h", ro, rw, u),                     // 15
    row("box_blur_v", ro, rw, u),                     // 16
    row("clarity_apply", ro, ro, ro, rw, u),          // 17
    row("distortion", ro, rw, u),                     // 18
    row("defringe_edge_max", ro, rw, u),              // 19 defringe pair
    row("defringe", ro, rw, u, ro),                   //    (3: the edge maximum)
    row("vignette", ro, rw, u),                       // 20
    row("sharpen_apply", ro, ro, ro, rw, u),          // 21 detail set
    row("cnr_rgb_to_ycbcr", ro, rw, rw, rw, u),       // 22
    row("cnr_ycbcr_to_rgb", ro, ro, ro, ro, ro, rw, u),  // 23
    row("nr_extract_rgb", ro, rw, rw, rw, rw, u),     // 24
    row("nr_multiply", ro, ro, rw, u),                // 25
    row("nr_guided_ab", ro, ro, ro, ro, rw, rw, u),   // 26
    row("nr_guided_out", ro, ro, ro, rw, u),          // 27
    row("nr_blend", ro, ro, rw, u),                   // 28
    row("nr_pack_rgb", ro, ro, ro, rw, u),            // 29
    row("expand_mask", ro, ro, rw, u),                // 30
    row("push_point_gather", ro, ro, rw, rw, u),      // 31
    row("band_stretch", ro, rw, rw, u),               // 32
    row("fused_body_flow", ro, rw, u),                // 33
    row("flow_smooth", ro, rw, u),                    // 34
    row("flow_add", ro, ro, rw, u),                   // 35
    row("expand_combine", ro, ro, rw, u),             // 36
    row("teeth_whiten_pp", rw, ro, u),                // 37 teeth-and-eyes set
    row("eye_white_pp", rw, ro, u),                   // 38
    row("eye_iris_pp", rw, ro, u),                    // 39
    row("eye_sharpen_pp", ro, ro, rw, u),             // 40
};

struct Builder {
  GpuContext& context;
  const SpirvLookup& spirv;
  size_t next = 0;  // table position

  std::optional<KernelPipeline> single() {
    const KernelRow& r = kTable[next++];
    return build_compute_pipeline(context.device, r.label, spirv(r.source), r.bindings());
  }

  // The next n rows as one set; the first failure ends it and skips the rest.
  std::optional<std::vector<KernelPipeline>> set(size_t n) {
    const size_t end = next + n;
    std::vector<KernelPipeline> members;
    while (next < end) {
      auto p = single();
      if (!p) {
        next = end;
        return std::nullopt;
      }
      members.push_back(std::move(*p));
    }
    return members;
  }
};

}  // namespace

std::span<const KernelRow> kernel_table() { return kTable; }

const KernelRow* find_kernel_row(std::string_view label) {
  for (const KernelRow& r : kTable)
    if (r.label == label) return &r;
  return nullptr;
}

void build_all_pipelines(GpuContext& c, const SpirvLookup& spirv) {
  Builder b{c, spirv};
  c.stage_b = b.single();
  c.srgb01_pp = b.single();
  c.extra_flow = b.single();
  c.flow_warp = b.single();
  if (auto m = b.set(9))
    c.color_grade = ColorGradePipelines{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5], (*m)[6], (*m)[7], (*m)[8]};
  if (auto m = b.set(4)) c.clarity = ClarityPipelines{(*m)[0], (*m)[1], (*m)[2], (*m)[3]};
  c.distortion = b.single();
  if (auto m = b.set(2)) c.defringe = DefringePipelines{(*m)[0], (*m)[1]};
  c.vignette = b.single();
  if (auto m = b.set(9))
    c.detail = DetailPipelines{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5], (*m)[6], (*m)[7], (*m)[8]};
  c.expand_mask = b.single();
  c.push_point = b.single();
  c.band_stretch = b.single();
  c.fused_body = b.single();
  c.flow_smooth = b.single();
  c.flow_add = b.single();
  c.expand_combine = b.single();
  if (auto m = b.set(4)) c.teeth_eyes = TeethEyesPipelines{(*m)[0], (*m)[1], (*m)[2], (*m)[3]};
}

std::string availability_line(const GpuContext& c) {
  auto flag = [](bool present) { return present ? "true" : "false"; };
  std::string s = "[gpu] 管线可用: stage_b=";
  s += flag(c.stage_b.has_value());
  s += std::string(" srgb01_pp=") + flag(c.srgb01_pp.has_value());
  s += std::string(" flow_warp=") + flag(c.flow_warp.has_value());
  s += std::string(" extra_flow=") + flag(c.extra_flow.has_value());
  s += std::string(" color_grade=") + flag(c.color_grade.has_value());
  s += std::string(" clarity=") + flag(c.clarity.has_value());
  s += std::string(" detail=") + flag(c.detail.has_value());
  s += std::string(" distortion=") + flag(c.distortion.has_value());
  s += std::string(" vignette=") + flag(c.vignette.has_value());
  s += std::string(" defringe=") + flag(c.defringe.has_value());
  s += std::string(" expand_mask=") + flag(c.expand_mask.has_value());
  s += std::string(" push_point=") + flag(c.push_point.has_value());
  s += std::string(" band_stretch=") + flag(c.band_stretch.has_value());
  s += std::string(" fused_body=") + flag(c.fused_body.has_value());
  s += std::string(" flow_smooth=") + flag(c.flow_smooth.has_value());
  s += std::string(" flow_add=") + flag(c.flow_add.has_value());
  s += std::string(" expand_combine=") + flag(c.expand_combine.has_value());
  s += std::string(" teeth_eyes=") + flag(c.teeth_eyes.has_value());
  s += ", max_storage_binding=" + std::to_string(c.max_storage_buffer_binding_size);
  return s;
}

}  // namespace zv::gpu
