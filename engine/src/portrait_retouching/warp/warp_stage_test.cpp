/*
 * Runs run_warp_stage on small pictures and compares the result with the same warps called
 * directly, or with the preview's step-by-step result. The fixtures fill a WarpRecord with faces,
 * the previous values, the export flag, and either counting field builders or a pose and a body
 * model's flow. Preview tests keep one WarpCache from update to update, so the order of updates
 * decides what is rebuilt. Captured log lines show which branch ran: cache, CPU, GPU chain or
 * fallback. The last test leaves the stage out and checks the standard face field builder against
 * a computation over the whole image.
 */
#include "portrait_retouching/warp/warp_stage.hpp"

#include <gtest/gtest.h>

#include "common/image/masks/face_parsing_batch.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/body/length_warps.hpp"
#include "portrait_retouching/body/neck_length_warp.hpp"
#include "portrait_retouching/body/testing/body_fixtures.hpp"
#include "portrait_retouching/face_reshaping/face_displacement.hpp"
#include "portrait_retouching/face_reshaping/testing/parsing_record.hpp"
#include "portrait_retouching/warp/flow_warp.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/warp/face_hair_warp.hpp"
#include "portrait_retouching/warp/testing/warp_fixtures.hpp"

namespace zv::pipeline {
namespace {

using bridge::PortraitRetouchParams;
using face_slimming::FaceDisplacementField;

// All 106 dense points sit on one spot, the centre of the 8 × 8 box: for x = 2 the box covers
// columns 2 to 9 and the points are at (6, 6). The hand-made builders below read nothing but
// box.x.
bridge::FaceDetection face_at(float x) {
  bridge::FaceDetection f;
  f.box = {x, 2, 8, 8};
  f.landmarks.emplace();
  f.landmarks->densePoints = std::vector<bridge::F32Pair>(106, {x + 4, 6});
  return f;
}

// Hand-made fields in place of the face and hair reshaping: a shift right
// over each face's box, and a shift down below it for the hair.
struct CountingBuilders {
  // Calls since the counters were last set to zero. There is one call per face, so a rebuild with
  // two faces counts 2.
  int face_calls = 0, hair_calls = 0;
  // The lambdas capture this, so builders taken from a copy of the struct would still count in the
  // original. The fixtures therefore keep the struct as a member and hand the stage a pointer to
  // its builders.
  WarpFieldBuilders builders{
      [this](std::uint32_t, std::uint32_t, const bridge::FaceDetection& face, std::span<const face_slimming::Vec2>,
             const face_slimming::FaceShapeValues& v) -> std::optional<FaceDisplacementField> {
        ++face_calls;
        // The shift is four times the cheekbone value: 0.25 gives 1 pixel and 0.5 gives 2. No
        // other face value changes the field, although others still cause a rebuild.
        return warp::testing::constant_field(int(face.box.x), 2, 8, 8, v.cheekboneLeft * 4, 0);
      },
      [this](std::uint32_t, std::uint32_t, const bridge::FaceDetection& face, float crown, float, float,
             float) -> std::optional<FaceDisplacementField> {
        ++hair_calls;
        // Starts at row 10, right under the face box's rows 2 to 9, so one face's two fields do
        // not overlap. A crown value of -0.75 gives -1.5 pixels, a fraction that makes the warp
        // interpolate.
        return warp::testing::constant_field(int(face.box.x), 10, 8, 4, 0, crown * 2);
      }};
};

// The cache, the previous values and the faces are members, so successive updates within one test
// act like successive slider moves on one photo.
class WarpStage : public ::testing::Test {
 protected:
  // Drops a GPU context that an earlier test may have left installed, so these tests run on the
  // CPU.
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }

  WorkingRgb image(std::uint32_t w = 32, std::uint32_t h = 20) {
    return working_rgb::from_srgb8(warp::testing::pattern_rgb8(w, h));
  }

  // One update: `params` against the previous update's values.
  WorkingRgb update(const PortraitRetouchParams& params, WorkingRgb in, bool export_mode = false) {
    // No pose and no model flow are set here, so the body steps have nothing to work from.
    const WarpRecord record{faces, {}, &previous, export_mode, &counting.builders};
    auto out = run_warp_stage(cache, record, std::move(in), params);
    EXPECT_TRUE(out.ok());
    // Stored only after the run: the record points at previous, and the stage has to see the
    // values of the update before this one.
    previous = params;
    return out.ok() ? std::move(*out) : WorkingRgb{};
  }

  // Columns 2 to 9 and 18 to 25 of a picture 32 wide, so the two faces' fields stay apart.
  std::vector<bridge::FaceDetection> faces = {face_at(2), face_at(18)};
  PortraitRetouchParams previous;
  WarpCache cache;
  CountingBuilders counting;
};

// The steps add up: the values, the faces and the width all carry over to the next one. The last
// step therefore runs at width 40 with one face, which is why it expects one builder call of each
// kind and not two. Moving a step changes what the later ones should count.
TEST_F(WarpStage, EqualKeysHitTheCacheAndOnlyTheirOwnValuesRebuild) {
  PortraitRetouchParams p;
  p.cheekboneLeft = 0.25f;
  p.hairCrownAdjust = 0.5f;
  struct Step {
    const char* name;
    void (*change)(PortraitRetouchParams&, std::vector<bridge::FaceDetection>&, std::uint32_t&);
    int face_builds, hair_builds;  // builder calls in this update
  } steps[] = {
      {"first update builds both", [](auto&, auto&, auto&) {}, 2, 2},
      {"same values", [](auto&, auto&, auto&) {}, 0, 0},
      {"an unrelated slider", [](PortraitRetouchParams& q, auto&, auto&) { q.exposure = 0.7f; }, 0, 0},
      {"brow thickness keeps the face fields",
       [](PortraitRetouchParams& q, auto&, auto&) { q.browThicknessLeft = 0.4f; }, 0, 0},
      {"a face value rebuilds the face fields only",
       [](PortraitRetouchParams& q, auto&, auto&) { q.cheekboneLeft = 0.5f; }, 2, 0},
      {"a hair value rebuilds the hair fields only",
       [](PortraitRetouchParams& q, auto&, auto&) { q.hairVolumeLeft = 0.2f; }, 0, 2},
      {"another working size rebuilds both", [](auto&, auto&, std::uint32_t& w) { w = 40; }, 2, 2},
      {"another face count rebuilds both",
       [](auto&, std::vector<bridge::FaceDetection>& f, auto&) { f.pop_back(); }, 1, 1},
  };
  std::uint32_t width = 32;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(p, faces, width);
    // Counts are per update, so they start again at each step.
    counting.face_calls = counting.hair_calls = 0;
    log::testing::ScopedCapture logs;
    update(p, image(width));
    EXPECT_EQ(counting.face_calls, s.face_builds);
    EXPECT_EQ(counting.hair_calls, s.hair_builds);
    // The cache line appears once for the whole set of fields, not once per face.
    EXPECT_EQ(logs.count("[Warp] 脸位移场: 使用缓存"), s.face_builds ? 0u : 1u);
    EXPECT_EQ(logs.count("[Warp] 发际线/发量位移场: 使用缓存"), s.hair_builds ? 0u : 1u);
    EXPECT_EQ(logs.count("[Warp] 脸位移场计算: "), s.face_builds ? 1u : 0u);
    // The text of the hair computation line is also the start of its cache line, so a plain count
    // would take in both. On a hit this gives 1 - 1 = 0, on a rebuild 1 - 0 = 1. The face line has
    // its own wording and needs no subtraction.
    EXPECT_EQ(logs.count("[Warp] 发际线/发量位移场: ") - logs.count("[Warp] 发际线/发量位移场: 使用缓存"),
              s.hair_builds ? 1u : 0u);
    EXPECT_EQ(logs.count("[Warp] 完成: "), 1u);
    // The shape is part of the key: after the last step it reads 40 × 20 with one face, and cached
    // fields of another shape would not fit the picture.
    EXPECT_EQ(cache.face_fields_shape, (WarpCacheShape{width, 20, faces.size()}));
  }
}

// The expected picture is made from the very fields the stage cached, so this checks how the stage
// applies them and not how they were built.
TEST_F(WarpStage, HandMadeFieldsMovePixelsAsTheMergedWarpDoes) {
  PortraitRetouchParams p;
  p.cheekboneLeft = 0.5f;  // shifts of 2 pixels
  p.hairCrownAdjust = -0.75f;
  const WorkingRgb in = image();
  const WorkingRgb out = update(p, in);
  ASSERT_EQ(cache.face_fields.size(), 2u);
  ASSERT_EQ(cache.hair_fields.size(), 2u);
  // Exact equality holds because both sides run the same CPU warp on the same floats.
  EXPECT_EQ(out.data, warp_face_hair_merged(in, cache.face_fields, cache.hair_fields).data);
  // Compared in 8 bits, so the warp must make a visible change. Without this, two untouched
  // pictures would pass the line above.
  EXPECT_NE(working_rgb::to_srgb8(out).data, working_rgb::to_srgb8(in).data);
}

// The first update fills both caches, so that the first case really has something to clear.
// Inactive covers more than zeros: a negative slimming value and brow thickness also need no
// displacement field, and without faces even active values build nothing.
TEST_F(WarpStage, InactiveStepsClearTheirCachesAndBuildNothing) {
  PortraitRetouchParams p;
  p.cheekboneLeft = 0.5f;
  p.hairlineAdjust = 0.3f;
  update(p, image());
  ASSERT_FALSE(cache.face_fields.empty());
  struct Case {
    const char* name;
    void (*set)(PortraitRetouchParams&);
    bool with_faces;
  } cases[] = {
      {"all values zero", [](PortraitRetouchParams&) {}, true},
      {"negative slimming alone", [](PortraitRetouchParams& q) { q.faceSlimmingDegree = -0.5f; }, true},
      {"brow thickness alone", [](PortraitRetouchParams& q) { q.browThicknessRight = 0.5f; }, true},
      {"no faces", [](PortraitRetouchParams& q) { q.cheekboneLeft = 0.5f, q.hairlineAdjust = 0.3f; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from default values, not from those of the case before.
    PortraitRetouchParams q;
    c.set(q);
    // The fixture's own list is emptied and not filled again, so this case has to stay last.
    if (!c.with_faces) faces.clear();
    counting.face_calls = counting.hair_calls = 0;
    log::testing::ScopedCapture logs;
    const WorkingRgb in = image();
    const WorkingRgb out = update(q, in);
    // Bit for bit the input: with no displacement the picture is passed on without being
    // resampled.
    EXPECT_EQ(out.data, in.data);
    EXPECT_TRUE(cache.face_fields.empty());
    EXPECT_TRUE(cache.hair_fields.empty());
    EXPECT_EQ(counting.face_calls + counting.hair_calls, 0);
    EXPECT_EQ(logs.count("[Warp] 脸发合并warp: 无位移，跳过"), 1u);
    EXPECT_EQ(logs.count("[Warp] 完成: "), 1u);
  }
}

// The two leg steps log their lines even without a pose and then leave the picture as it is, while
// the waist step does not log at all. AI reshaping is set as well and must not change the pixels
// either.
TEST_F(WarpStage, LengthValuesLogTheirLinesAndLeaveTheImageWithoutAPose) {
  PortraitRetouchParams p;
  p.legLengthening = 0.4f, p.longLegs = 0.2f, p.waistLengthAdjust = -0.3f, p.aiBodyReshaping = 0.5f;
  log::testing::ScopedCapture logs;
  const WorkingRgb in = image();
  EXPECT_EQ(update(p, in).data, in.data);
  EXPECT_EQ(logs.count("[Warp] 增高(腰下拉长): "), 1u);
  EXPECT_EQ(logs.count("[Warp] 长腿(髋下向底、裁底): "), 1u);
  EXPECT_EQ(logs.count("腰部长度"), 0u);  // needs a pose
  // A negative lengthening does not run the step, so its line is gone, and the zero for the long
  // legs switches the other one off.
  p.legLengthening = -0.4f, p.longLegs = 0;
  logs.clear();
  update(p, in);
  EXPECT_EQ(logs.count("增高"), 0u);
}

// The same hand-made fields with a live GPU context installed, which the export chain needs.
class WarpStageExport : public gpu::testing::InstalledLiveContextTest {
 protected:
  WorkingRgb run(const PortraitRetouchParams& p, const WorkingRgb& in) {
    // A new cache for each run, so the fields are built every time and no run can lean on the one
    // before.
    WarpCache cache;
    // The current values also stand as the previous ones. The fields are still built, because the
    // cache is empty.
    const WarpRecord record{faces, {}, &p, true, &counting.builders};
    auto out = run_warp_stage(cache, record, in, p);
    EXPECT_TRUE(out.ok());
    return out.ok() ? std::move(*out) : WorkingRgb{};
  }

  std::vector<bridge::FaceDetection> faces = {face_at(2), face_at(18)};
  CountingBuilders counting;
};

TEST_F(WarpStageExport, TheGpuChainMatchesTheStepByStepWarpAndFallsBackToIt) {
  PortraitRetouchParams p;
  p.cheekboneLeft = 0.3f;
  p.hairCrownAdjust = 0.6f;
  const WorkingRgb in = working_rgb::from_srgb8(warp::testing::pattern_rgb8(32, 20));
  // The reference picture: same values, same builders and same context, but with export off, so
  // the stage warps step by step.
  WarpCache preview_cache;
  const WarpRecord preview{faces, {}, &p, false, &counting.builders};
  const WorkingRgb step_by_step = *run_warp_stage(preview_cache, preview, in, p);

  log::testing::ScopedCapture logs;
  const WorkingRgb chained = run(p, in);
  EXPECT_EQ(logs.count("[Warp] GPU链 脸发 flow_warp: "), 1u);
  EXPECT_EQ(logs.count("[Warp] GPU链 完成: "), 1u);
  ASSERT_EQ(chained.data.size(), step_by_step.data.size());
  // The chain computes on the GPU, so its floats may differ slightly from the reference; the index
  // is printed for the pixel that strays.
  for (std::size_t i = 0; i < chained.data.size(); ++i) EXPECT_NEAR(chained.data[i], step_by_step.data[i], 1e-5) << i;

  logs.clear();
  // The fault strikes when the result is mapped for reading, after the chain's passes were
  // submitted. The stage must then begin again from the untouched input.
  gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
  const WorkingRgb fallback = run(p, in);
  // Cleared before the checks, so that the runs further down meet a working GPU.
  gpu::testing::clear_injected_faults();
  EXPECT_EQ(logs.count(log::Level::Warn, "[Warp] GPU 链失败，回退逐次 warp: GPU readback 映射失败: "), 1u);
  // Equal without a tolerance, unlike the chain's result, because the fallback is the same
  // step-by-step path that made the reference.
  EXPECT_EQ(fallback.data, step_by_step.data);

  // Brow thickness keeps the export off the chain.
  logs.clear();
  p.browThicknessLeft = 0.2f;
  run(p, in);
  EXPECT_EQ(logs.count("GPU链"), 0u);
  EXPECT_EQ(logs.count("[Warp] 脸发 flow_warp: "), 1u);

  // Nothing to move: the chain passes the image through and says only that it finished.
  logs.clear();
  EXPECT_EQ(run(PortraitRetouchParams{}, in).data, in.data);
  EXPECT_EQ(logs.count("[Warp] "), 1u);
  EXPECT_EQ(logs.count("[Warp] 完成: "), 1u);
}


// The body steps with a person's keypoints and the body model's flow.
class WarpStageBody : public ::testing::Test {
 protected:
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }

  Result<WorkingRgb> update(const PortraitRetouchParams& params) { return update_with(params, &body_model); }

  Result<WorkingRgb> update_with(const PortraitRetouchParams& params, const fbbr::FbbrFlowResult* model) {
    // No faces, so the null builders are never needed.
    WarpRecord record{{}, {}, &previous, false, nullptr};
    record.body_pose = &pose;
    record.body_model = model;
    // The pointer is set but the optional behind it is empty, which means no protection. The
    // direct calls in these tests pass nullptr for the same thing.
    record.face_protect_mask = &protect;
    auto out = run_warp_stage(cache, record, in, params);
    previous = params;
    // Hands back the Result itself, so each test decides what a failure means.
    return out;
  }

  const WorkingRgb in = working_rgb::from_srgb8(warp::testing::pattern_rgb8(fbbr::testing::kPersonW,
                                                                              fbbr::testing::kPersonH));
  const fbbr::BodyPose pose = fbbr::testing::standing_person();
  const fbbr::FbbrFlowResult body_model = fbbr::testing::model_result();
  std::optional<FloatMask> protect;
  PortraitRetouchParams previous;
  WarpCache cache;
};

TEST_F(WarpStageBody, BodyFlowIsBuiltOnTheCpuCachedAndWarpsThePicture) {
  PortraitRetouchParams p;
  p.aiBodyReshaping = 0.8f, p.armSlimming = 0.5f;
  log::testing::ScopedCapture logs;
  auto out = update(p);
  ASSERT_TRUE(out.ok());
  // The four slimming values go by position: in these tests the arm is second, the waist third and
  // the leg fourth. A mix-up would still compile.
  const auto cpu = fbbr::ai_body_flow_cpu(body_model, 0.8f, pose, {0, 0.5f, 0, 0}, nullptr, true);
  ASSERT_TRUE(cache.body_flow);
  EXPECT_EQ(*cache.body_flow, cpu);
  // The flow has the picture's full size, so it is applied without scaling.
  EXPECT_EQ(out->data, flow_warp_with_fallback(in, cpu, in.width, in.height)->data);
  // Rules out a flow that moves nothing, which would satisfy the comparison above.
  EXPECT_NE(out->data, in.data);
  EXPECT_EQ(logs.count("[Warp] 身体流场生成: "), 1u);
  EXPECT_EQ(logs.count("(ai=true extra=true)"), 1u);
  EXPECT_EQ(logs.count("GPU fused body flow"), 0u);  // no GPU: the CPU without a warning
  // Same values: the cached flow; a slimming value rebuilds it.
  logs.clear();
  ASSERT_TRUE(update(p).ok());
  EXPECT_EQ(logs.count("[Warp] 身体流场: 使用缓存"), 1u);
  p.legSlimming = 0.3f;
  logs.clear();
  ASSERT_TRUE(update(p).ok());
  EXPECT_EQ(logs.count("[Warp] 身体流场生成: "), 1u);
  // The rebuilt flow carries both the old arm value and the new leg value, so the cache was
  // replaced as a whole.
  EXPECT_EQ(*cache.body_flow, fbbr::ai_body_flow_cpu(body_model, 0.8f, pose, {0, 0.5f, 0, 0.3f}, nullptr, true));
}

// The cache lives through all the cases: the first one leaves a flow behind, and the second has to
// drop it. In that second case the arm value alone would give a flow, but an AI value without a
// model result stops the whole body flow.
TEST_F(WarpStageBody, WhichBodyFlowEachValueSetGets) {
  struct Case {
    const char* name;
    float ai, arm;
    bool with_model;
    bool flow;  // a flow is cached afterwards
  };
  for (const Case& c : {Case{"slimming alone gathers the extra flow", 0, 0.6f, true, true},
                        Case{"AI reshaping without a model flow builds nothing", 0.5f, 0.6f, false, false},
                        Case{"nothing set drops the flow", 0, 0, true, false}}) {
    SCOPED_TRACE(c.name);
    PortraitRetouchParams p;
    p.aiBodyReshaping = c.ai, p.armSlimming = c.arm;
    auto out = update_with(p, c.with_model ? &body_model : nullptr);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(cache.body_flow.has_value(), c.flow);
    // Without AI reshaping the expected flow comes from the pose and the slimming values alone,
    // even though a model result is at hand.
    if (c.flow)
      EXPECT_EQ(*cache.body_flow, fbbr::gather_extra_body_flow(pose, in.width, in.height, {0, c.arm, 0, 0}, nullptr));
    else
      EXPECT_EQ(out->data, in.data);
  }
  // A model flow made for another picture size is not applied here.
  PortraitRetouchParams p;
  p.aiBodyReshaping = 0.5f;
  // One column wider than the picture is enough: the sizes must match exactly, and the update
  // still succeeds without a body flow.
  const auto other = fbbr::testing::model_result(fbbr::testing::kPersonW + 1, fbbr::testing::kPersonH);
  ASSERT_TRUE(update_with(p, &other).ok());
  EXPECT_FALSE(cache.body_flow);
}

// Each warp resamples the rows the one before it has moved, so another order would give other
// pixels. The expected picture is built in the stage's order: neck, waist, upper body, below the
// waist, below the hips. Every step gets the same original pose.
TEST_F(WarpStageBody, NeckAndLengthWarpsRunInOrderOnThePreview) {
  PortraitRetouchParams p;
  p.neckLengthAdjust = 0.8f, p.waistLengthAdjust = 0.6f, p.upperBodyLengthAdjust = -0.4f, p.legLengthening = 0.5f,
  p.longLegs = 0.7f;
  log::testing::ScopedCapture logs;
  auto out = update(p);
  ASSERT_TRUE(out.ok());
  // The last argument is the head span. It is empty here, which matches the head_span text in the
  // neck's log line.
  const auto neck = neck_length_warp::neck_length_flow(in.width, in.height, pose, 0.8f, std::nullopt);
  ASSERT_TRUE(neck);
  WorkingRgb want = neck_length_warp::warp_rows_by_flow(in, *neck);
  want = waist_length_warp::stretch_torso_band(want, &pose, 0.6f);
  want = upper_body_length_warp::stretch_torso_band(want, &pose, -0.4f);
  want = body_length::lengthen_below_waist(want, &pose, 0.5f);
  want = body_length::lengthen_below_hips(want, &pose, 0.7f);
  EXPECT_EQ(out->data, want.data);
  for (const char* line : {"[Warp] 脖子长度(纵向带+warp, head_span=无): ", "[Warp] 腰部长度(纵向带+warp): ",
                           "[Warp] 上身长度(纵向带+warp): ", "[Warp] 增高(腰下拉长): ", "[Warp] 长腿(髋下向底、裁底): "})
    EXPECT_EQ(logs.count(line), 1u) << line;
}

class WarpStageBodyGpu : public gpu::testing::InstalledLiveContextTest {
 protected:
  // The caller owns the cache, so a test can look at the flow that was kept or start a run from an
  // empty one.
  Result<WorkingRgb> run(const PortraitRetouchParams& p, bool export_mode, WarpCache& cache) {
    WarpRecord record{{}, {}, &p, export_mode, nullptr};
    record.body_pose = &pose;
    record.body_model = &body_model;
    return run_warp_stage(cache, record, in, p);
  }

  const WorkingRgb in = working_rgb::from_srgb8(warp::testing::pattern_rgb8(fbbr::testing::kPersonW,
                                                                              fbbr::testing::kPersonH));
  const fbbr::BodyPose pose = fbbr::testing::standing_person();
  const fbbr::FbbrFlowResult body_model = fbbr::testing::model_result();
};

TEST_F(WarpStageBodyGpu, PreviewTakesTheGpuChainAndFallsBackToTheCpuFlow) {
  PortraitRetouchParams p;
  p.aiBodyReshaping = 0.8f, p.waistSlimming = 0.7f;
  const auto cpu = fbbr::ai_body_flow_cpu(body_model, 0.8f, pose, {0, 0, 0.7f, 0}, nullptr, true);
  {
    WarpCache cache;
    log::testing::ScopedCapture logs;
    ASSERT_TRUE(run(p, false, cache).ok());
    EXPECT_EQ(logs.count("[fbbr] GPU 链式管线完成: 120×160, extra=true"), 1u);
    ASSERT_TRUE(cache.body_flow);
    ASSERT_EQ(cache.body_flow->size(), cpu.size());
    // The GPU flow is compared within a thousandth, since its arithmetic rounds differently from
    // the CPU's.
    for (std::size_t i = 0; i < cpu.size(); ++i) ASSERT_NEAR((*cache.body_flow)[i], cpu[i], 1e-3f) << i;
  }
  const auto fused = context_->fused_body;
  // Takes the fused body pass out of the installed context, so the GPU chain fails at once with
  // its own message and the stage turns to the CPU.
  context_->fused_body.reset();
  WarpCache cache;
  log::testing::ScopedCapture logs;
  ASSERT_TRUE(run(p, false, cache).ok());
  // Put back before the checks, because the context is shared with whatever runs after this.
  context_->fused_body = fused;
  EXPECT_EQ(logs.count(log::Level::Warn, "[fbbr] GPU 链式管线失败: fused_body_flow 不可用"), 1u);
  EXPECT_EQ(logs.count(log::Level::Warn, "[fbbr] GPU fused body flow 失败，回退 CPU"), 1u);
  // Exact this time: the fallback calls the same CPU function with the same values.
  EXPECT_EQ(*cache.body_flow, cpu);
}

// The preview run gives the reference and the export run gets its own empty cache, so the chain
// cannot pick up the preview's body flow.
TEST_F(WarpStageBodyGpu, ExportChainCarriesBodyAndNeckLikeTheStepByStepWarps) {
  PortraitRetouchParams p;
  p.aiBodyReshaping = 0.8f, p.neckLengthAdjust = 1.0f;
  WarpCache preview_cache;
  auto step_by_step = run(p, false, preview_cache);
  ASSERT_TRUE(step_by_step.ok());
  WarpCache export_cache;
  log::testing::ScopedCapture logs;
  auto chained = run(p, true, export_cache);
  ASSERT_TRUE(chained.ok());
  for (const char* line : {"[Warp] GPU链 身体 flow_warp: ", "[Warp] GPU链 脖子 flow_warp: ", "[Warp] 脖子长度: 已并入 GPU 链"})
    EXPECT_EQ(logs.count(line), 1u) << line;
  // The neck must not be warped a second time by its separate step once the chain has taken it in.
  EXPECT_EQ(logs.count("[Warp] 脖子长度(纵向带"), 0u);
  ASSERT_EQ(chained->data.size(), step_by_step->data.size());
  for (std::size_t i = 0; i < chained->data.size(); ++i) ASSERT_NEAR(chained->data[i], step_by_step->data[i], 1e-4) << i;
  EXPECT_NE(chained->data, in.data);
}

// The standard face field is computed over a frame around the face: on a
// photo larger than the face, near its corner (the frame cut by the image
// there) and with values whose reach makes the frame widen, it is the
// whole image's field within float rounding.
TEST(StandardFaceField, AFrameAroundTheFaceGivesTheWholeImagesField) {
  const face_slimming::testing::Fixture fixture = face_slimming::testing::make_face();
  bridge::FaceDetection face;
  // The box ends at column 310 and row 350 of a 1600 × 1200 photo, so a frame around it is far
  // smaller than the photo and meets the top left edges once it widens.
  face.box = {90, 110, 220, 240};
  face.landmarks.emplace();
  face.landmarks->densePoints = fixture.landmarks;
  face.faceParsing = face_slimming::testing::face_parsing_record(false);
  struct Case {
    const char* name;
    void (*set)(PortraitRetouchParams&);
  };
  const Case cases[] = {
      {"slimming and the eyes", [](PortraitRetouchParams& p) { p.faceSlimmingDegree = 0.8f, p.eyeSizeLeft = 0.6f; }},
      {"the head and the jaw, reaching far", [](PortraitRetouchParams& p) {
         p.headShrinkAdjust = 1.0f, p.smallFaceAdjust = 1.0f, p.jawlineLeft = 1.0f, p.chinLengthAdjust = -1.0f;
       }},
  };
  constexpr std::uint32_t kW = 1600, kH = 1200;
  constexpr std::uint64_t kClasses[] = {1, 2, 3, 4, 5, 6};
  // The direct computation needs the masks at the photo's full size, while the builder gets only
  // the parsing record on the face and prepares its own.
  const auto masks = face_slimming::to_parsing_masks(models::expand_mask_batch(*face.faceParsing, kClasses, kW, kH));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortraitRetouchParams p;
    c.set(p);
    const face_slimming::FaceShapeValues values = face_slimming::face_shape_values(p);
    log::testing::ScopedCapture logs;
    const auto framed = WarpFieldBuilders::standard().face(kW, kH, face, fixture.mesh, values);
    // The line gives the frame's size. It must be there and must not be the full 1600x1200, or the
    // comparison would set the whole image against itself.
    EXPECT_TRUE(logs.contains("(局部 "));
    EXPECT_FALSE(logs.contains("(局部 1600x1200)"));
    const auto whole =
        face_slimming::compute_face_displacement(kW, kH, fixture.landmarks, fixture.mesh, values, &masks);
    ASSERT_TRUE(framed && whole);
    // Both fields must cover the same rectangle of the photo, or equal indices below would mean
    // different pixels.
    ASSERT_EQ(framed->x0, whole->x0);
    ASSERT_EQ(framed->y0, whole->y0);
    ASSERT_EQ(framed->width, whole->width);
    ASSERT_EQ(framed->height, whole->height);
    float worst = 0;
    for (std::size_t i = 0; i < whole->dx.size(); ++i)
      worst = std::max({worst, std::fabs(framed->dx[i] - whole->dx[i]), std::fabs(framed->dy[i] - whole->dy[i])});
    // The largest difference on either axis, in pixels.
    EXPECT_LT(worst, 1e-4f);
    // Guards against agreement between two fields that hardly move anything.
    EXPECT_GT(std::fabs(*std::max_element(whole->dx.begin(), whole->dx.end())), 0.5f);
  }
}

}  // namespace
}  // namespace zv::pipeline
