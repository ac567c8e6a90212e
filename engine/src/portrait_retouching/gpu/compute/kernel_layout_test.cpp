// Checks the compiled kernels' buffer layouts (uniform blocks std140,
// storage arrays std430) against the offset tables of the kernels'
// parameter blocks, through spirv-cross's reflection of the embedded SPIR-V.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <nlohmann/json.hpp>

#include "portrait_retouching/gpu/compute/kernel_sources.hpp"
#include "portrait_retouching/gpu/compute/kernel_table.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu {
namespace {

struct Member {
  const char* name;
  uint32_t offset;
};

struct Layout {
  const char* kernel;
  std::vector<const char*> buffers;  // storage binding names, binding 0 upwards; null at the uniform
  uint32_t params_binding;
  uint32_t params_size;
  std::vector<Member> params;
};

// One entry per kernel compiled into the library; a kernel added without
// its entry fails EveryEmbeddedKernelHasItsLayoutChecked.
const std::vector<Layout>& expected_layouts() {
  // The colour kernels' shared parameter block.
  static const std::vector<Member> colour_block = {
      {"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}, {"calib_0", 16}, {"_pad2", 28}, {"calib_1", 32}, {"_pad3", 44}, {"calib_2", 48}, {"shadow_tint", 60}, {"temp", 64}, {"tint", 68},
      {"exp_mul", 72}, {"contrast_g", 76}, {"brightness_amt", 80}, {"dehaze", 84}, {"dehaze_airlight", 88},
      {"blacks", 92}, {"whites", 96}, {"toe_gamma", 100}, {"vibrance", 104}, {"saturation", 108},
      {"grain_amount", 112}, {"vignette_amount", 116}, {"vignette_midpoint", 120}, {"hue_center", 124},
      {"hue_range", 128}, {"smoothness", 132}, {"hue_shift", 136}, {"sat_shift", 140}, {"lum_shift", 144},
      {"sh_hue", 148}, {"sh_sat", 152}, {"sh_lum", 156}, {"mt_hue", 160}, {"mt_sat", 164}, {"mt_lum", 168},
      {"hi_hue", 172}, {"hi_sat", 176}, {"hi_lum", 180}, {"glob_hue", 184}, {"glob_sat", 188},
      {"glob_lum", 192}, {"blending", 196}, {"balance", 200}, {"_pad4", 204}, {"hsl", 208}, {"wb_0", 304},
      {"_pad5", 316}, {"wb_1", 320}, {"_pad6", 332}, {"wb_2", 336}, {"_pad7", 348}};
  // The masked face-part kernels' block: a region, a degree and the mask's threshold.
  static const std::vector<Member> roi_block = {{"width", 0},  {"height", 4}, {"roi_x0", 8}, {"roi_y0", 12},
                                                {"roi_x1", 16}, {"roi_y1", 20}, {"degree", 24}, {"mask_threshold", 28}};
  static const std::vector<Layout> layouts = {
      {"box_blur_h", {"input_buf", "output_buf"}, 2, 16, {{"width", 0}, {"height", 4}, {"radius", 8}, {"_pad", 12}}},
      {"box_blur_v", {"input_buf", "output_buf"}, 2, 16, {{"width", 0}, {"height", 4}, {"radius", 8}, {"_pad", 12}}},
      {"extract_lum", {"input_pixels", "output_lum"}, 2, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"clarity_apply",
       {"input_pixels", "lum", "lum_blur", "output_pixels"},
       4,
       16,
       {{"width", 0}, {"height", 4}, {"amount", 8}, {"midtone_k", 12}}},
      {"color_grade_primary", {"input_pixels", "output_pixels", nullptr, "wb_folded"}, 2, 352, colour_block},
      {"color_grade_curves", {"input_pixels", "output_pixels", nullptr, "curve_tables"}, 2, 352, colour_block},
      {"color_grade_hsl", {"input_pixels", "output_pixels"}, 2, 352, colour_block},
      {"color_grade_grain",
       {"input_pixels", "output_pixels"},
       2,
       16,
       {{"width", 0}, {"height", 4}, {"grain_amount", 8}, {"row0", 12}}},
      {"vignette",
       {"input_pixels", "output_pixels"},
       2,
       32,
       {{"width", 0},
        {"height", 4},
        {"amount", 8},
        {"midpoint", 12},
        {"row0", 16},
        {"full_height", 20},
        {"_pad0", 24},
        {"_pad1", 28}}},
      {"distortion",
       {"input_pixels", "output_pixels"},
       2,
       48,
       {{"width", 0},
        {"height", 4},
        {"out_row0", 8},
        {"src_row0", 12},
        {"cx", 16},
        {"cy", 20},
        {"diag", 24},
        {"k", 28},
        {"zoom", 32},
        {"out_rows", 36},
        {"_pad3", 40},
        {"_pad4", 44}}},
      {"sharpen_apply",
       {"input_pixels", "lum", "lum_blur", "output_pixels"},
       4,
       16,
       {{"width", 0}, {"height", 4}, {"strength", 8}, {"threshold", 12}}},
      {"cnr_rgb_to_ycbcr", {"input_pixels", "out_y", "out_cb", "out_cr"}, 4, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"cnr_ycbcr_to_rgb",
       {"y", "cb", "cr", "cb_smooth", "cr_smooth", "output_pixels"},
       6,
       16,
       {{"width", 0}, {"height", 4}, {"blend", 8}, {"_pad", 12}}},
      {"nr_extract_rgb", {"input_pixels", "out_r", "out_g", "out_b", "out_guide"}, 5, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"nr_multiply", {"a", "b", "out_plane"}, 3, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"nr_guided_ab",
       {"mean_i", "mean_p", "mean_ip", "mean_ii", "out_a", "out_b"},
       6,
       16,
       {{"width", 0}, {"height", 4}, {"eps", 8}, {"_pad", 12}}},
      {"nr_guided_out", {"mean_a", "mean_b", "guide", "out_q"}, 4, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"nr_blend",
       {"src", "filtered", "out_plane"},
       3,
       16,
       {{"width", 0}, {"height", 4}, {"strength", 8}, {"contrast_mix", 12}}},
      {"nr_pack_rgb", {"r", "g", "b", "output_pixels"}, 4, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"extract_sh_lum", {"input_pixels", "output_lum"}, 2, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"sh_apply", {"input_pixels", "sh_ratio", "output_pixels"}, 3, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"sh_tone_delta",
       {"lum_smooth", "out_scale"},
       2,
       64,
       {{"width", 0},
        {"height", 4},
        {"_p0", 8},
        {"_p1", 12},
        {"factors_l", 16},
        {"factors_h", 32},
        {"sigma", 48},
        {"use_factors", 52},
        {"_pad0", 56},
        {"_pad1", 60}}},
      {"defringe_edge_max", {"input_pixels", "edge_max_bits"}, 2, 16, {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}}},
      {"defringe",
       {"input_pixels", "output_pixels", nullptr, "edge_max"},
       2,
       16,
       {{"width", 0}, {"height", 4}, {"purple_amount", 8}, {"green_amount", 12}}},
      {"expand_mask",
       {"mask_data", "affines", "output_buf"},
       3,
       16,
       {{"width", 0}, {"height", 4}, {"num_classes", 8}, {"_pad", 12}}},
      {"expand_combine",
       {"mask_data", "affines", "output_buf"},
       3,
       32,
       {{"img_w", 0},
        {"img_h", 4},
        {"num_affines", 8},
        {"roi_x", 12},
        {"roi_y", 16},
        {"roi_w", 20},
        {"roi_h", 24},
        {"_pad", 28}}},
      {"push_point_gather",
       {"points", "protect_mask", "out_dx", "out_dy"},
       4,
       32,
       {{"roi_w", 0},
        {"roi_h", 4},
        {"roi_left", 8},
        {"roi_top", 12},
        {"num_points", 16},
        {"has_protect", 20},
        {"blur_kernel", 24},
        {"_pad", 28}}},
      {"band_stretch",
       {"bands", "out_dx", "out_dy"},
       3,
       64,
       {{"roi_w", 0},
        {"roi_h", 4},
        {"roi_left", 8},
        {"roi_top", 12},
        {"cos_t", 16},
        {"sin_t", 20},
        {"pivot_x", 24},
        {"pivot_y", 28},
        {"num_bands", 32},
        {"face_left", 36},
        {"face_right", 40},
        {"span_left", 44},
        {"span_right", 48},
        {"roi_left_f", 52},
        {"roi_right_f", 56},
        {"_pad", 60}}},
      {"fused_body_flow",
       {"src_flow", "out_flow"},
       2,
       64,
       {{"img_w", 0},
        {"img_h", 4},
        {"roi_left", 8},
        {"roi_top", 12},
        {"roi_width", 16},
        {"roi_height", 20},
        {"roi_width_pad", 24},
        {"roi_height_pad", 28},
        {"paded_roi_w", 32},
        {"paded_roi_h", 36},
        {"diffuse_w", 40},
        {"diffuse_h", 44},
        {"scale_x", 48},
        {"scale_y", 52},
        {"tile_y_start", 56},
        {"tile_rows", 60}}},
      {"extra_flow_gather",
       {"centers", "face_mask", "flow"},
       3,
       16,
       {{"width", 0}, {"height", 4}, {"num_centers", 8}, {"has_mask", 12}}},
      {"flow_smooth", {"in_flow", "out_flow"}, 2, 8, {{"width", 0}, {"height", 4}}},
      {"flow_add",
       {"flow_a", "flow_b", "out_flow"},
       3,
       16,
       {{"total", 0}, {"_pad0", 4}, {"_pad1", 8}, {"_pad2", 12}}},
      {"flow_warp",
       {"input_pixels", "flow", "output_pixels"},
       3,
       32,
       {{"width", 0},
        {"height", 4},
        {"roi_x", 8},
        {"roi_y", 12},
        {"roi_w", 16},
        {"roi_h", 20},
        {"_pad0", 24},
        {"_pad1", 28}}},
      {"stage_b",
       {"input_pixels", "skin_mask", "body_mask", "output_pixels", nullptr, "wb_coefficients"},
       4,
       64,
       {{"brightness_degree", 0},
        {"whitening_degree", 4},
        {"temperature", 8},
        {"tint", 12},
        {"width", 16},
        {"height", 20},
        {"unify_enabled", 24},
        {"use_face_ref", 28},
        {"target_y", 32},
        {"alpha", 36},
        {"gamma", 40},
        {"h_mean", 44},
        {"median_y", 48},
        {"unify_degree", 52},
        {"_pad0", 56},
        {"_pad1", 60}}},
      {"srgb01_to_prophoto",
       {"encoded", "working"},
       2,
       64,
       {{"width", 0}, {"height", 4}, {"_pad0", 8}, {"_pad1", 12}, {"row0", 16}, {"row1", 32}, {"row2", 48}}},
      {"teeth_whiten_pp",
       {"pixels", "mask"},
       2,
       32,
       roi_block},
      {"eye_white_pp", {"pixels", "mask"}, 2, 32, roi_block},
      {"eye_iris_pp", {"pixels", "mask"}, 2, 32, roi_block},
      {"eye_sharpen_pp", {"pixels", "mask", "output_pixels"}, 3, 32, roi_block},
  };
  return layouts;
}

nlohmann::json reflect(std::string_view kernel) {
  auto words = embedded_kernel_spirv(kernel);
  const std::string path = testing::test_tmp_dir() + "/" + std::string(kernel) + ".spv";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), words.size_bytes());
  const std::string cmd = "spirv-cross " + path + " --reflect";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return nlohmann::json::parse(out, nullptr, false);
}

TEST(KernelLayout, EveryEmbeddedKernelHasItsLayoutChecked) {
  for (std::string_view name : embedded_kernel_names()) {
    const bool listed = std::any_of(expected_layouts().begin(), expected_layouts().end(),
                                    [&](const Layout& l) { return name == l.kernel; });
    EXPECT_TRUE(listed) << name;
  }
}

TEST(KernelLayout, ParamsAreStd140AndStorageArraysStd430AsTabled) {
  for (const Layout& l : expected_layouts()) {
    SCOPED_TRACE(l.kernel);
    ASSERT_FALSE(embedded_kernel_spirv(l.kernel).empty());
    const nlohmann::json r = reflect(l.kernel);
    ASSERT_FALSE(r.is_discarded()) << "spirv-cross --reflect gave no JSON";
    const nlohmann::json& types = r["types"];

    ASSERT_EQ(r["ubos"].size(), 1u);
    const nlohmann::json& ubo = r["ubos"][0];
    EXPECT_EQ(ubo["name"], "Params");
    EXPECT_EQ(ubo["set"], 0);
    EXPECT_EQ(ubo["binding"], l.params_binding);
    EXPECT_EQ(ubo["block_size"], l.params_size);
    const nlohmann::json& members = types[ubo["type"].get<std::string>()]["members"];
    ASSERT_EQ(members.size(), l.params.size());
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i]["name"], l.params[i].name);
      EXPECT_EQ(members[i]["offset"], l.params[i].offset) << l.params[i].name;
    }

    const KernelRow* row = find_kernel_row(l.kernel);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(r["ssbos"].size(), size_t(std::count_if(l.buffers.begin(), l.buffers.end(), [](const char* b) { return b; })));
    for (const nlohmann::json& ssbo : r["ssbos"]) {
      const uint32_t binding = ssbo["binding"];
      ASSERT_LT(binding, l.buffers.size());
      ASSERT_NE(l.buffers[binding], nullptr) << "storage buffer at the uniform's binding";
      const nlohmann::json& m = types[ssbo["type"].get<std::string>()]["members"];
      ASSERT_EQ(m.size(), 1u);
      EXPECT_EQ(m[0]["name"], l.buffers[binding]);
      // The edge maximum is kept as bits for its atomic max.
      EXPECT_EQ(m[0]["type"], std::string(l.buffers[binding]) == "edge_max_bits" ? "uint" : "float");
      EXPECT_EQ(m[0]["array_stride"], 4);
      const bool read_only = ssbo.value("readonly", false);
      EXPECT_EQ(read_only, row->bindings()[binding] == BindingKind::StorageReadOnly) << l.buffers[binding];
    }
  }
}

}  // namespace
}  // namespace zv::gpu
