/*
 * Cross-checks the kernel table, the embedded SPIR-V and the pipeline builder against each other.
 * The plain tests read only the table and the reflected modules, so they run without a device. The
 * fixture builds new contexts on the shared live device through a lookup that logs each request
 * and can hand back a bad module for chosen sources. Its tests then judge the build by which sets
 * are present, which warnings were logged and which sources were asked for.
 */
#include "portrait_retouching/gpu/compute/kernel_table.hpp"

#include <gtest/gtest.h>

#include <set>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu {
namespace {

TEST(KernelTable, FortyOneRowsWithUniqueLabelsAndBlurSourcesReused) {
  auto table = kernel_table();
  ASSERT_EQ(table.size(), 41u);
  // insert().second turns false on a repeated label. Labels must be unique because find_kernel_row
  // searches by them.
  std::set<std::string_view> labels;
  for (const KernelRow& r : table) EXPECT_TRUE(labels.insert(r.label).second) << r.label;
  EXPECT_EQ(table.front().label, "stage_b");
  EXPECT_EQ(table.back().label, "eye_sharpen_pp");
  ASSERT_NE(find_kernel_row("cg_blur_h"), nullptr);
  EXPECT_EQ(find_kernel_row("cg_blur_h")->source, "box_blur_h");
  EXPECT_EQ(find_kernel_row("cg_blur_v")->source, "box_blur_v");
  // Both rows of a pair are built from the same shader code, so their bindings have to agree. The
  // four-iterator form of std::equal also fails when the lengths differ.
  for (const char* l : {"cg_blur_h", "cg_blur_v"}) {
    const KernelRow* row = find_kernel_row(l);
    const KernelRow* source = find_kernel_row(row->source);
    EXPECT_TRUE(std::equal(row->bindings().begin(), row->bindings().end(), source->bindings().begin(),
                           source->bindings().end()));
  }
}

// Every kernel compiled into the library declares exactly the bindings of
// its row, with a 256 x 1 x 1 workgroup.
TEST(KernelTable, EveryEmbeddedKernelMatchesItsRow) {
  const auto names = embedded_kernel_names();
  // With an empty list the loop below would pass without having checked anything.
  EXPECT_FALSE(names.empty());
  // The walk goes from modules to rows, so a row that has no module goes unnoticed here;
  // TheProgramsContextHasEveryPipeline looks in the other direction.
  for (std::string_view name : names) {
    SCOPED_TRACE(std::string(name));
    const KernelRow* row = find_kernel_row(name);
    ASSERT_NE(row, nullptr) << "kernel without a row in the table";
    auto info = reflect_spirv(embedded_kernel_spirv(name));
    ASSERT_TRUE(info.ok()) << info.message();
    EXPECT_EQ(info->local_size[0], 256u);
    EXPECT_EQ(info->local_size[1], 1u);
    EXPECT_EQ(info->local_size[2], 1u);
    // The sizes must match before the loop, which indexes the row's bindings with positions taken
    // from the module.
    ASSERT_EQ(info->bindings.size(), row->bindings().size());
    for (size_t i = 0; i < info->bindings.size(); ++i) {
      EXPECT_EQ(info->bindings[i].set, 0u);
      // Binding numbers have to run 0, 1, 2 without a gap, and reflection has to return them in
      // that order, since a row stores its kinds by position only.
      EXPECT_EQ(info->bindings[i].binding, i);
      EXPECT_EQ(info->bindings[i].kind, row->bindings()[i]) << "binding " << i;
    }
  }
}

TEST(SpirvReflect, RefusesMalformedModules) {
  // The first word is not the SPIR-V magic number.
  const std::vector<uint32_t> not_spirv = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(reflect_spirv(not_spirv).ok());
  // Cut inside the first instruction longer than two words.
  auto words = embedded_kernel_spirv("box_blur_h");
  // A SPIR-V header takes five words, so instructions start at index 5. The upper 16 bits of an
  // instruction's first word hold its length in words, which is the step to the next one.
  size_t at = 5;
  while (at < words.size() && (words[at] >> 16) <= 2) at += words[at] >> 16;
  ASSERT_LT(at, words.size());
  // The instruction at `at` has three words or more; keeping two of them makes its stated length
  // run past the end of the module.
  std::vector<uint32_t> truncated(words.begin(), words.begin() + at + 2);
  auto cut = reflect_spirv(truncated);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.message(), "SPIR-V 指令长度无效");
  // The header is well formed, but the instruction at index 5 states a length of 0, with which a
  // parser would never move forward.
  std::vector<uint32_t> zero_length = {0x07230203, 0x00010000, 0, 1, 0, 0};
  EXPECT_FALSE(reflect_spirv(zero_length).ok());
}

// Builds the table on the shared device from the embedded kernels, with
// the sources named in broken_ replaced by an invalid module.
class KernelTableBuild : public ::testing::Test {
 protected:
  // A skip or fatal failure here keeps the test body from running, so the bodies can use live_
  // without checking it.
  void SetUp() override {
    if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
    live_ = testing::shared_live_context();
    ASSERT_NE(live_, nullptr);
  }
  void TearDown() override { testing::reset_gpu_context_slot(); }

  // Logs the request before choosing the answer, so requests for broken sources count too. The
  // returned span points into garbage_ or the embedded data, and both outlive the build.
  std::span<const uint32_t> embedded_or_broken(std::string_view source) {
    requested_.push_back(std::string(source));
    if (broken_.count(std::string(source))) return garbage_;
    return embedded_kernel_spirv(source);
  }

  // Only the device and the size limit come from the live context. The pipeline sets are new, so a
  // test may reset them without touching the context other tests share.
  std::shared_ptr<GpuContext> build() {
    auto ctx = std::make_shared<GpuContext>();
    ctx->device = live_->device;
    ctx->max_storage_buffer_binding_size = live_->max_storage_buffer_binding_size;
    build_all_pipelines(*ctx, [this](std::string_view s) { return embedded_or_broken(s); });
    return ctx;
  }

  size_t requests_for(std::string_view source) const {
    return std::count(requested_.begin(), requested_.end(), source);
  }

  std::shared_ptr<GpuContext> live_;
  std::set<std::string> broken_;
  std::vector<std::string> requested_;
  // The header is intact, so the failure comes from the instruction: 0xffffffff states a length of
  // 65535 words in a module of six.
  std::vector<uint32_t> garbage_ = {0x07230203, 0x00010000, 0, 20, 0, 0xffffffff};
};

TEST_F(KernelTableBuild, EveryFieldBuildsAndTheExportChainIsAvailable) {
  log::testing::ScopedCapture capture;
  auto ctx = build();
  EXPECT_EQ(capture.count(log::Level::Warn, "shader 编译失败"), 0u);
  EXPECT_TRUE(ctx->stage_b && ctx->srgb01_pp && ctx->flow_warp && ctx->extra_flow && ctx->color_grade &&
              ctx->clarity && ctx->detail && ctx->distortion && ctx->vignette && ctx->defringe && ctx->expand_mask &&
              ctx->push_point && ctx->band_stretch && ctx->fused_body && ctx->flow_smooth && ctx->flow_add &&
              ctx->expand_combine && ctx->teeth_eyes);
  // A pipeline carries the label of its row, not of its source: cg_blur_h is built from box_blur_h
  // and still answers to its own name.
  EXPECT_EQ(ctx->clarity->box_blur_v.label(), "box_blur_v");
  EXPECT_EQ(ctx->color_grade->cg_blur_h.label(), "cg_blur_h");
  EXPECT_EQ(ctx->teeth_eyes->eye_sharpen_pp.label(), "eye_sharpen_pp");
  testing::install_gpu_context(ctx);
  EXPECT_TRUE(export_chain_available());

  // The installed context is this same object, so the reset takes effect at once. Losing one set
  // ends the export chain but leaves the GPU usable for other work.
  ctx->teeth_eyes.reset();
  EXPECT_TRUE(gpu_available());
  EXPECT_FALSE(export_chain_available());
}

// The context the program creates (embedded kernels only) has every
// pipeline; the colour set, built only as a whole, included.
TEST_F(KernelTableBuild, TheProgramsContextHasEveryPipeline) {
  // One search covers all the flags, because an absent pipeline or set prints as "=false".
  EXPECT_EQ(availability_line(*live_).find("=false"), std::string::npos) << availability_line(*live_);
  ASSERT_TRUE(live_->color_grade.has_value());
  EXPECT_EQ(live_->color_grade->color_grade_hsl.label(), "color_grade_hsl");
  for (const KernelRow& r : kernel_table()) EXPECT_FALSE(embedded_kernel_spirv(r.source).empty()) << r.label;
}

// One bad source gives two warnings, each naming the row that failed. The colour set is built
// before the clarity set, which fixes their order, and sets that do not use the source still
// build.
TEST_F(KernelTableBuild, RejectedBlurSourceFailsBothSetsThatUseIt) {
  broken_ = {"box_blur_h"};
  log::testing::ScopedCapture capture;
  auto ctx = build();
  std::vector<std::string> warnings;
  for (const auto& r : capture.records())
    if (r.level == log::Level::Warn) warnings.push_back(r.message);
  ASSERT_EQ(warnings.size(), 2u);
  // rfind with position 0 matches only at the start of the text, so this is a prefix test.
  EXPECT_EQ(warnings[0].rfind("[gpu] shader 编译失败 cg_blur_h: ", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1].rfind("[gpu] shader 编译失败 box_blur_h: ", 0), 0u) << warnings[1];
  EXPECT_FALSE(ctx->color_grade.has_value());
  EXPECT_FALSE(ctx->clarity.has_value());
  EXPECT_TRUE(ctx->detail.has_value());
  EXPECT_TRUE(ctx->stage_b.has_value());
  EXPECT_TRUE(ctx->teeth_eyes.has_value());
}

TEST_F(KernelTableBuild, FirstFailureInASetSkipsTheRestOfIt) {
  broken_ = {"color_grade_curves"};
  log::testing::ScopedCapture capture;
  auto ctx = build();
  EXPECT_EQ(capture.count(log::Level::Warn, "shader 编译失败"), 1u);
  EXPECT_EQ(capture.count(log::Level::Warn, "shader 编译失败 color_grade_curves: "), 1u);
  EXPECT_FALSE(ctx->color_grade.has_value());
  // No request at all shows that the set stopped at the failure, rather than building the rest and
  // dropping it afterwards.
  for (const char* skipped : {"color_grade_hsl", "color_grade_grain", "extract_sh_lum", "sh_apply", "sh_tone_delta"})
    EXPECT_EQ(requests_for(skipped), 0u) << skipped;
  // cg_blur_h would ask for this source as well, so a count of 1 also shows that the colour set
  // stopped before reaching its blur rows.
  EXPECT_EQ(requests_for("box_blur_h"), 1u);  // only for the clarity set
  EXPECT_TRUE(ctx->clarity.has_value());
}

TEST_F(KernelTableBuild, BindingKindsThatDisagreeWithTheShaderFailTheBuild) {
  // Binding 1 is the buffer the blur writes, so declaring it read-only is the mismatch; the
  // message checked below names that binding.
  const BindingKind wrong[] = {BindingKind::StorageReadOnly, BindingKind::StorageReadOnly, BindingKind::Uniform};
  log::testing::ScopedCapture capture;
  GpuDevice device = live_->device;
  EXPECT_FALSE(build_compute_pipeline(device, "box_blur_h", embedded_kernel_spirv("box_blur_h"), wrong).has_value());
  EXPECT_EQ(capture.count(log::Level::Warn, "[gpu] shader 编译失败 box_blur_h: binding 1"), 1u);
  // An empty module gets its own message instead of being reported as malformed SPIR-V.
  EXPECT_FALSE(build_compute_pipeline(device, "nothing", {}, wrong).has_value());
  EXPECT_EQ(capture.count(log::Level::Warn, "[gpu] shader 编译失败 nothing: 内核 SPIR-V 未嵌入"), 1u);
}

TEST_F(KernelTableBuild, AvailabilityLinePrintsEighteenFlagsInOrder) {
  auto ctx = build();
  // Turning off two flags that are not neighbours shows that each flag prints its own state.
  // Comparing the whole line then checks order and spacing too.
  ctx->vignette.reset();
  ctx->detail.reset();
  // A fixed limit keeps the expected text independent of the device the test runs on.
  ctx->max_storage_buffer_binding_size = 134217728;
  const char* names[] = {"stage_b",    "srgb01_pp",   "flow_warp",    "extra_flow",  "color_grade", "clarity",
                         "detail",     "distortion",  "vignette",     "defringe",    "expand_mask", "push_point",
                         "band_stretch", "fused_body", "flow_smooth", "flow_add",    "expand_combine", "teeth_eyes"};
  std::string expected = "[gpu] 管线可用:";
  for (const char* n : names) {
    const bool off = std::string(n) == "vignette" || std::string(n) == "detail";
    expected += std::string(" ") + n + "=" + (off ? "false" : "true");
  }
  expected += ", max_storage_binding=134217728";
  EXPECT_EQ(availability_line(*ctx), expected);
}

}  // namespace
}  // namespace zv::gpu
