/*
 * Tests the merging of face and hair fields and the warp built on it, on the CPU and on a live GPU
 * context. The merge tests check rectangles and sums by hand. The CPU tests empty the GPU context
 * slot first, then compare the warp with a reference remap or with direct calls of
 * warp_image_by_field. The GPU tests check the single summed pass, its agreement with the CPU on
 * disjoint fields, and the fallback after an injected fault. Captured log lines show which path
 * ran.
 */
#include "portrait_retouching/warp/face_hair_warp.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/warp/field_resample.hpp"
#include "portrait_retouching/warp/testing/warp_fixtures.hpp"

namespace zv::pipeline {
namespace {

using face_slimming::FaceDisplacementField;
using warp::testing::constant_field;
using warp::testing::make_field;

// The dy plane takes column and row swapped and the next salt, so the two components come from
// different arguments.
FaceDisplacementField grid_field(std::int32_t x0, std::int32_t y0, std::uint32_t w, std::uint32_t h,
                                 std::uint32_t salt) {
  return make_field(x0, y0, w, h, [salt](std::uint32_t k, std::uint32_t j) {
    return std::pair{warp::testing::grid_step(k, j, salt), warp::testing::grid_step(j, k, salt + 1)};
  });
}

TEST(MergeFaceHairFlows, RectanglesAndSums) {
  const std::vector<FaceDisplacementField> faces = {constant_field(1, 1, 2, 1, 1, 2), constant_field(6, 3, 1, 1, 3, 4)};
  const std::vector<FaceDisplacementField> hair = {constant_field(2, 1, 2, 1, 10, 20)};
  auto m = merge_face_hair_flows(faces, hair, 10, 8);
  ASSERT_TRUE(m);
  // The fields cover columns 1–3 of row 1 and the pixel (6, 3), so the bounds run from 1 to 7
  // across and from 1 to 4 down: 6 × 3.
  EXPECT_EQ(std::tuple(m->x, m->y, m->width, m->height), std::tuple(1, 1, 6u, 3u));
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    // Takes image coordinates and subtracts the rectangle's origin (1, 1), as the flow is stored
    // relative to it.
    const std::size_t i = ((y - 1) * m->width + (x - 1)) * 2;
    return std::pair{m->flow[i], m->flow[i + 1]};
  };
  EXPECT_EQ(at(1, 1), std::pair(1.0f, 2.0f));
  EXPECT_EQ(at(2, 1), std::pair(11.0f, 22.0f));  // face and hair overlap: added
  EXPECT_EQ(at(3, 1), std::pair(10.0f, 20.0f));
  EXPECT_EQ(at(4, 2), std::pair(0.0f, 0.0f));  // between the fields
  EXPECT_EQ(at(6, 3), std::pair(3.0f, 4.0f));

  // A field past the edge keeps only its pixels inside; fields wholly
  // outside, or none at all, give nothing.
  const std::vector<FaceDisplacementField> edge = {constant_field(-2, 6, 4, 5, 1, 1)};
  m = merge_face_hair_flows(edge, {}, 10, 8);
  ASSERT_TRUE(m);
  // Columns −2 to 1 are cut to 0–1 and rows 6 to 10 to 6–7. Those four pixels hold two floats
  // each, hence the eight ones below.
  EXPECT_EQ(std::tuple(m->x, m->y, m->width, m->height), std::tuple(0, 6, 2u, 2u));
  EXPECT_EQ(m->flow, std::vector<float>(8, 1.0f));
  // Outside on two sides: no rectangle between them either.
  const std::vector<FaceDisplacementField> outside = {constant_field(12, 0, 3, 3, 1, 1), constant_field(0, -9, 2, 4, 1, 1)};
  // The first field lies right of the image and the second above it. If their clipped bounds were
  // joined without the skip, columns 0 to 10 and rows 0 to 3 would wrongly look covered.
  EXPECT_FALSE(merge_face_hair_flows(outside, {}, 10, 8));
  m = merge_face_hair_flows(edge, outside, 10, 8);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::tuple(m->x, m->y, m->width, m->height), std::tuple(0, 6, 2u, 2u));
  EXPECT_FALSE(merge_face_hair_flows({}, {}, 10, 8));
}

class FaceHairWarpCpu : public ::testing::Test {
 protected:
  // With no context in the slot the warp takes its CPU branch, which the log checks below rely on.
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
};

TEST_F(FaceHairWarpCpu, AHandMadeFieldWarpsAsRemapDoes) {
  const Rgb8Image src = warp::testing::pattern_rgb8(40, 30);
  const WorkingRgb image = working_rgb::from_srgb8(src);
  // The pattern must survive the trip through working values unchanged, or later differences could
  // not be put down to the warp.
  ASSERT_EQ(working_rgb::to_srgb8(image).data, src.data);
  const std::vector<FaceDisplacementField> faces = {grid_field(5, 4, 20, 18, 1)};
  log::testing::ScopedCapture logs;
  const WorkingRgb out = warp_face_hair_merged(image, faces, {});
  // With a single field, adding and composing are the same thing, so one remap by its planes can
  // serve as the reference.
  const auto [dx, dy] = warp::testing::summed_planes(40, 30, {&faces[0]});
  EXPECT_LE(warp::testing::max_level_difference(working_rgb::to_srgb8(out), warp::testing::remap_reference(src, dx, dy)),
            1);
  EXPECT_TRUE(logs.contains("[Warp] 脸发 flow 合并(CPU): ROI 20x18@(5,4), 1 场"));
  EXPECT_TRUE(logs.contains("ms [CPU 逐脸]"));
}

TEST_F(FaceHairWarpCpu, NothingToMoveReturnsTheImageAndSaysSo) {
  const WorkingRgb image = working_rgb::from_srgb8(warp::testing::pattern_rgb8(6, 5));
  log::testing::ScopedCapture logs;
  const std::vector<FaceDisplacementField> outside = {constant_field(7, 0, 2, 2, 1, 1)};
  // Column 7 lies beyond a width of 6. The working values themselves are compared, so a needless
  // trip through 8 bits could show up here.
  EXPECT_EQ(warp_face_hair_merged(image, outside, {}).data, image.data);
  EXPECT_EQ(logs.count("[Warp] 脸发合并warp: 无位移，跳过"), 1u);
}

TEST_F(FaceHairWarpCpu, OnTheCpuTheHairMovesTheReshapedFace) {
  const Rgb8Image src = warp::testing::pattern_rgb8(12, 4);
  const std::vector<FaceDisplacementField> face = {constant_field(0, 0, 12, 4, 1, 0)};
  const std::vector<FaceDisplacementField> hair = {constant_field(0, 0, 12, 4, 1, 0)};
  const WorkingRgb out = warp_face_hair_merged(working_rgb::from_srgb8(src), face, hair);
  // Each pass reads one column to the right, clamped at the edge, so column x ends with source
  // column min(x + 2, 11).
  const Rgb8Image twice =
      face_slimming::warp_image_by_field(face_slimming::warp_image_by_field(src, face[0]), hair[0]);
  EXPECT_EQ(working_rgb::to_srgb8(out).data, twice.data);
}

class FaceHairWarpGpu : public gpu::testing::InstalledLiveContextTest {};

TEST_F(FaceHairWarpGpu, OnePassAddsOverlappingFieldsAndAgreesWithTheCpuWhereTheyDoNot) {
  const Rgb8Image src = warp::testing::pattern_rgb8(48, 36);
  const WorkingRgb image = working_rgb::from_srgb8(src);
  const std::vector<FaceDisplacementField> faces = {grid_field(2, 3, 14, 12, 1), grid_field(30, 20, 12, 10, 2)};
  const std::vector<FaceDisplacementField> hair = {grid_field(10, 8, 10, 9, 5)};  // overlaps the first face
  log::testing::ScopedCapture logs;
  const WorkingRgb gpu = warp_face_hair_merged(image, faces, hair);
  EXPECT_TRUE(logs.contains("ms [GPU]"));
  // The hair field shares columns 10–15 and rows 8–14 with the first face, so the expected flow
  // there is the sum of both.
  const auto [dx, dy] = warp::testing::summed_planes(48, 36, {&faces[0], &faces[1], &hair[0]});
  EXPECT_LE(warp::testing::max_level_difference(working_rgb::to_srgb8(gpu), warp::testing::remap_reference(src, dx, dy)),
            1);

  // Disjoint fields: both paths agree within one level.
  gpu::testing::reset_gpu_context_slot();
  // Hair is left out because the two faces do not touch (columns 2–15 and 30–41), and only then
  // must adding and composing agree.
  const WorkingRgb cpu = warp_face_hair_merged(image, faces, {});
  // The slot was emptied for the CPU run, so the context goes back in before the GPU run.
  gpu::testing::install_gpu_context(context_);
  const WorkingRgb gpu_faces = warp_face_hair_merged(image, faces, {});
  EXPECT_LE(warp::testing::max_level_difference(working_rgb::to_srgb8(cpu), working_rgb::to_srgb8(gpu_faces)), 1);
}

TEST_F(FaceHairWarpGpu, AFailedGpuStepFallsBackToTheCpuFieldByField) {
  const Rgb8Image src = warp::testing::pattern_rgb8(20, 16);
  const std::vector<FaceDisplacementField> faces = {grid_field(1, 1, 10, 10, 3)};
  log::testing::ScopedCapture logs;
  gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
  const WorkingRgb out = warp_face_hair_merged(working_rgb::from_srgb8(src), faces, {});
  // Cleared right after the one call it is meant for, so the fault cannot reach later GPU work.
  gpu::testing::clear_injected_faults();
  // Exact equality holds because the fallback runs the same function on the original pixels, not
  // on anything the failed pass produced.
  EXPECT_EQ(working_rgb::to_srgb8(out).data, face_slimming::warp_image_by_field(src, faces[0]).data);
  EXPECT_EQ(logs.count(log::Level::Warn, "[face_hair_warp] GPU 失败，回退 CPU: GPU readback 映射失败: "), 1u);
  EXPECT_TRUE(logs.contains("ms [CPU 逐脸]"));
}

}  // namespace
}  // namespace zv::pipeline
