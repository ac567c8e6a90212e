// The warp stage of a session leaves, beside the warped image, the fields it
// used for the skin masks: indexed by face, so a face without a field keeps
// its masks as they are.
#include "portrait_retouching/pipeline/stage_seams.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/body/testing/body_fixtures.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/preview/preview_session.hpp"

namespace zv::pipeline {
namespace {

namespace fx = face_slimming::testing;

bridge::FaceDetection fixture_face() {
  bridge::FaceDetection face;
  face.box = {90, 150, 220, 220};
  face.landmarks.emplace();
  face.landmarks->densePoints = fx::make_face().landmarks;
  return face;
}

// A vertical edge across the face: anything that moves the cheeks sideways
// moves it.
FloatMask edge_mask() {
  FloatMask mask(fx::kSide, fx::kSide);
  for (std::size_t y = 0; y < fx::kSide; ++y)
    for (std::size_t x = 0; x < 120; ++x) mask.values[y * fx::kSide + x] = 1.0f;
  return mask;
}

TEST(SessionWarpStage, LeavesEachFacesFieldsForTheMasksAtThatFacesIndex) {
  retouch_preview::RetouchState state;
  bridge::FaceDetection without_landmarks;
  without_landmarks.box = {10, 10, 30, 30};
  state.inference.faces = {without_landmarks, fixture_face()};
  WorkingRgb image{std::vector<float>(std::size_t(fx::kSide) * fx::kSide * 3, 0.5f), fx::kSide, fx::kSide};
  bridge::PortraitRetouchParams params;
  params.faceSlimmingDegree = 1.0f;

  auto warped = run_warp_stage(state, image, params);
  ASSERT_TRUE(warped.ok()) << warped.message();
  ASSERT_EQ(state.reshaping.face_fields.size(), 2u);
  EXPECT_FALSE(state.reshaping.face_fields[0]);
  ASSERT_TRUE(state.reshaping.face_fields[1]);
  EXPECT_TRUE(state.reshaping.hair_fields.empty());

  const FloatMask mask = edge_mask();
  EXPECT_EQ(state.reshaping.apply_face(0, mask).values, mask.values);
  EXPECT_NE(state.reshaping.apply_face(1, mask).values, mask.values);
  EXPECT_NE(warped->data, image.data);

  // Back to no reshaping: the masks follow nothing any more.
  params.faceSlimmingDegree = 0.0f;
  ASSERT_TRUE(run_warp_stage(state, image, params).ok());
  EXPECT_TRUE(state.reshaping.empty());
}

TEST(SessionWarpStage, BodyValuesReadThePosesAndModelFlowOfTheSession) {
  gpu::testing::reset_gpu_context_slot();
  namespace bx = fbbr::testing;
  retouch_preview::RetouchState state;
  const fbbr::FbbrFlowResult model = bx::model_result();
  WorkingRgb image{std::vector<float>(std::size_t(bx::kPersonW) * bx::kPersonH * 3), bx::kPersonW, bx::kPersonH};
  for (std::size_t i = 0; i < image.data.size(); ++i) image.data[i] = float(i % 97) / 97.0f;
  bridge::PortraitRetouchParams params;
  params.aiBodyReshaping = 0.6f;
  params.waistLengthAdjust = 0.5f;

  // Without the session's analysis the body values move nothing.
  auto untouched = run_warp_stage(state, image, params);
  ASSERT_TRUE(untouched.ok());
  EXPECT_EQ(untouched->data, image.data);

  state.inference.precompute.body_pose = bx::standing_person();
  state.inference.precompute.fbbr_flow = model.flow;
  state.inference.precompute.fbbr_crop = model.crop;
  state.inference.precompute.image_width = bx::kPersonW;
  state.inference.precompute.image_height = bx::kPersonH;
  auto warped = run_warp_stage(state, image, params);
  ASSERT_TRUE(warped.ok()) << warped.message();
  ASSERT_TRUE(state.warp_cache.body_flow);
  EXPECT_EQ(*state.warp_cache.body_flow,
            fbbr::ai_body_flow_cpu(model, 0.6f, bx::standing_person(), {0, 0, 0, 0}, nullptr, false));
  EXPECT_NE(warped->data, image.data);
}

}  // namespace
}  // namespace zv::pipeline
