#include "portrait_retouching/warp/warp_stage.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/warp/face_hair_warp.hpp"
#include "portrait_retouching/warp/testing/warp_fixtures.hpp"

namespace zv::pipeline {
namespace {

using bridge::PortraitRetouchParams;
using face_slimming::FaceDisplacementField;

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
  int face_calls = 0, hair_calls = 0;
  WarpFieldBuilders builders{
      [this](std::uint32_t, std::uint32_t, const bridge::FaceDetection& face, std::span<const face_slimming::Vec2>,
             const face_slimming::FaceShapeValues& v) -> std::optional<FaceDisplacementField> {
        ++face_calls;
        return warp::testing::constant_field(int(face.box.x), 2, 8, 8, v.cheekboneLeft * 4, 0);
      },
      [this](std::uint32_t, std::uint32_t, const bridge::FaceDetection& face, float crown, float, float,
             float) -> std::optional<FaceDisplacementField> {
        ++hair_calls;
        return warp::testing::constant_field(int(face.box.x), 10, 8, 4, 0, crown * 2);
      }};
};

class WarpStage : public ::testing::Test {
 protected:
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }

  WorkingRgb image(std::uint32_t w = 32, std::uint32_t h = 20) {
    return working_rgb::from_srgb8(warp::testing::pattern_rgb8(w, h));
  }

  // One update: `params` against the previous update's values.
  WorkingRgb update(const PortraitRetouchParams& params, WorkingRgb in, bool export_mode = false) {
    const WarpRecord record{faces, {}, &previous, export_mode, &counting.builders};
    auto out = run_warp_stage(cache, record, std::move(in), params);
    EXPECT_TRUE(out.ok());
    previous = params;
    return out.ok() ? std::move(*out) : WorkingRgb{};
  }

  std::vector<bridge::FaceDetection> faces = {face_at(2), face_at(18)};
  PortraitRetouchParams previous;
  WarpCache cache;
  CountingBuilders counting;
};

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
    counting.face_calls = counting.hair_calls = 0;
    log::testing::ScopedCapture logs;
    update(p, image(width));
    EXPECT_EQ(counting.face_calls, s.face_builds);
    EXPECT_EQ(counting.hair_calls, s.hair_builds);
    EXPECT_EQ(logs.count("[Warp] 脸位移场: 使用缓存"), s.face_builds ? 0u : 1u);
    EXPECT_EQ(logs.count("[Warp] 发际线/发量位移场: 使用缓存"), s.hair_builds ? 0u : 1u);
    EXPECT_EQ(logs.count("[Warp] 脸位移场计算: "), s.face_builds ? 1u : 0u);
    EXPECT_EQ(logs.count("[Warp] 发际线/发量位移场: ") - logs.count("[Warp] 发际线/发量位移场: 使用缓存"),
              s.hair_builds ? 1u : 0u);
    EXPECT_EQ(logs.count("[Warp] 完成: "), 1u);
    EXPECT_EQ(cache.face_fields_shape, (WarpCacheShape{width, 20, faces.size()}));
  }
}

TEST_F(WarpStage, HandMadeFieldsMovePixelsAsTheMergedWarpDoes) {
  PortraitRetouchParams p;
  p.cheekboneLeft = 0.5f;  // shifts of 2 pixels
  p.hairCrownAdjust = -0.75f;
  const WorkingRgb in = image();
  const WorkingRgb out = update(p, in);
  ASSERT_EQ(cache.face_fields.size(), 2u);
  ASSERT_EQ(cache.hair_fields.size(), 2u);
  EXPECT_EQ(out.data, warp_face_hair_merged(in, cache.face_fields, cache.hair_fields).data);
  EXPECT_NE(working_rgb::to_srgb8(out).data, working_rgb::to_srgb8(in).data);
}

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
    PortraitRetouchParams q;
    c.set(q);
    if (!c.with_faces) faces.clear();
    counting.face_calls = counting.hair_calls = 0;
    log::testing::ScopedCapture logs;
    const WorkingRgb in = image();
    const WorkingRgb out = update(q, in);
    EXPECT_EQ(out.data, in.data);
    EXPECT_TRUE(cache.face_fields.empty());
    EXPECT_TRUE(cache.hair_fields.empty());
    EXPECT_EQ(counting.face_calls + counting.hair_calls, 0);
    EXPECT_EQ(logs.count("[Warp] 脸发合并warp: 无位移，跳过"), 1u);
    EXPECT_EQ(logs.count("[Warp] 完成: "), 1u);
  }
}

TEST_F(WarpStage, LengthValuesLogTheirLinesAndLeaveTheImageWithoutAPose) {
  PortraitRetouchParams p;
  p.legLengthening = 0.4f, p.longLegs = 0.2f, p.waistLengthAdjust = -0.3f, p.aiBodyReshaping = 0.5f;
  log::testing::ScopedCapture logs;
  const WorkingRgb in = image();
  EXPECT_EQ(update(p, in).data, in.data);
  EXPECT_EQ(logs.count("[Warp] 增高(腰下拉长): "), 1u);
  EXPECT_EQ(logs.count("[Warp] 长腿(髋下向底、裁底): "), 1u);
  EXPECT_EQ(logs.count("腰部长度"), 0u);  // needs a pose
  p.legLengthening = -0.4f, p.longLegs = 0;
  logs.clear();
  update(p, in);
  EXPECT_EQ(logs.count("增高"), 0u);
}

class WarpStageExport : public gpu::testing::InstalledLiveContextTest {
 protected:
  WorkingRgb run(const PortraitRetouchParams& p, const WorkingRgb& in) {
    WarpCache cache;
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
  WarpCache preview_cache;
  const WarpRecord preview{faces, {}, &p, false, &counting.builders};
  const WorkingRgb step_by_step = *run_warp_stage(preview_cache, preview, in, p);

  log::testing::ScopedCapture logs;
  const WorkingRgb chained = run(p, in);
  EXPECT_EQ(logs.count("[Warp] GPU链 脸发 flow_warp: "), 1u);
  EXPECT_EQ(logs.count("[Warp] GPU链 完成: "), 1u);
  ASSERT_EQ(chained.data.size(), step_by_step.data.size());
  for (std::size_t i = 0; i < chained.data.size(); ++i) EXPECT_NEAR(chained.data[i], step_by_step.data[i], 1e-5) << i;

  logs.clear();
  gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
  const WorkingRgb fallback = run(p, in);
  gpu::testing::clear_injected_faults();
  EXPECT_EQ(logs.count(log::Level::Warn, "[Warp] GPU 链失败，回退逐次 warp: GPU readback 映射失败: "), 1u);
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

}  // namespace
}  // namespace zv::pipeline
