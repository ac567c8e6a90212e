/*
 * Runs the motion, appearance, generator, stitching and retargeting networks on small models and
 * checks caching, output lengths, input binding and the switch from GPU to CPU. The fixture resets
 * the model registry, telemetry and switches around each test, because these are shared by the
 * whole process. Faults are injected in two ways: the fake GPU backend fails a set number of runs,
 * or a test passes its own failing callable to the fallback wrapper. The last two tests cover pure
 * tensor functions and need no models.
 */
#include <gtest/gtest.h>

#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"
#include "live_portrait/appearance_cache.hpp"
#include "live_portrait/chain/feature_networks.hpp"
#include "live_portrait/chain/keypoint_networks.hpp"
#include "live_portrait/chain/lp_session.hpp"
#include "live_portrait/chain/motion_run.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"

namespace zv::live_portrait {
namespace {

using chain_testing::load_set;

FloatTensor input_of(float v) { return FloatTensor{{1, 3, 256, 256}, std::vector<float>(3 * 256 * 256, v)}; }
FloatTensor keypoints(float v) { return FloatTensor{{1, 21, 3}, std::vector<float>(63, v)}; }

class LpNetworksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    // Throws away reports left by earlier tests, since the tests below count them.
    onnx_infer_telemetry::drain_reports();
  }
  void TearDown() override {
    model_registry::release_deferred("live_portrait");
    inference_testing::reset_switches({"live_portrait"});
  }
  // A set must have been loaded before; the returned copy still reaches the same sessions through
  // its slots.
  LpModelSet set() {
    auto s = lp_model_set("unloaded");
    EXPECT_TRUE(s.ok());
    return *s;
  }
  inference_testing::ScopedFailingGpu gpu_;
};

TEST_F(LpNetworksTest, MotionHitRunsNoNetworkAndTakesNoSessionLock) {
  ASSERT_TRUE(load_set("motion_hit").ok());
  SessionSlot& slot = set().motion();
  // No other test here uses this key, so the first run cannot pick up an entry one of them left
  // behind.
  const std::uint64_t key = 0x6d6f74696f6e0001ULL;
  auto first = run_lp_motion(slot, input_of(0.4f), key);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->kp.shape, (std::vector<int64_t>{1, 21, 3}));
  EXPECT_EQ(first->pitch.size(), 66u);

  // A locked-out broken session: any run would warn about the lock and fail.
  system::set_onnx_gpu_enabled(true);
  gpu_.backend->runs_to_fail = 5;
  slot.mark_poisoned_for_testing();
  log::testing::ScopedCapture capture;
  // The input differs from the first run but the key is the same. Equal results therefore have to
  // come from the cache, which goes by the key alone.
  auto second = run_lp_motion(slot, input_of(0.9f), key);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->pitch, first->pitch);
  EXPECT_EQ(second->t, first->t);
  EXPECT_EQ(second->exp.data, first->exp.data);
  EXPECT_EQ(second->kp.data, first->kp.data);
  EXPECT_EQ(capture.count("SessionSlot"), 0u);
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());

  auto other = run_lp_motion(slot, input_of(0.9f), key + 1);  // a miss does run
  EXPECT_TRUE(other.ok());
  // Gives the earlier count of zero its meaning: the broken slot does log as soon as a run takes
  // it.
  EXPECT_GE(capture.count("SessionSlot"), 1u);
}

TEST_F(LpNetworksTest, SixtyFifthKeyEvictsTheLeastRecentlyUsed) {
  ASSERT_TRUE(load_set("motion_lru").ok());
  SessionSlot& slot = set().motion();
  const std::uint64_t base = 0x6c72750000000000ULL;  // k1 .. k65 = base + 1 .. base + 65
  const FloatTensor input = input_of(0.5f);
  // 64 new entries fill the cache and push out whatever earlier tests left, so the outcome does
  // not depend on test order.
  for (std::uint64_t k = 1; k <= 64; ++k) ASSERT_TRUE(run_lp_motion(slot, input, base + k).ok());
  // Reading counts as use. k1 becomes the newest entry and k2 the oldest, so adding k65 must drop
  // k2 and keep k1.
  ASSERT_TRUE(init_motion_cache().get(base + 1).has_value());  // k1 refreshed after k64
  ASSERT_TRUE(run_lp_motion(slot, input, base + 65).ok());
  EXPECT_FALSE(init_motion_cache().get(base + 2).has_value());
  EXPECT_TRUE(init_motion_cache().get(base + 1).has_value());
  EXPECT_TRUE(init_motion_cache().get(base + 65).has_value());
}

TEST_F(LpNetworksTest, WrongOutputSizesFailAndCacheNothing) {
  struct Case {
    const char* file;
    const char* variant;
    // The expected lengths are products of the tensor shapes: 32 × 16 × 64 × 64 = 2097152, 3 × 512
    // × 512 = 786432 and 21 × 3 = 63. Lengths one too short and one too long both appear, so a
    // check for "at least" would not pass.
    const char* message;
  } cases[] = {
      {"appearance_feature_extractor.onnx", "appearance_2097151.onnx", "期望 2097152 个值，实得 2097151"},
      {"appearance_feature_extractor.onnx", "appearance_2097153.onnx", "期望 2097152 个值，实得 2097153"},
      {"generator_fix_grid.onnx", "generator_786433.onnx", "期望 786432 个值，实得 786433"},
      {"motion_extractor.onnx", "motion_exp62.onnx", "motion exp 期望 63 个值，实得 62"},
      {"stitching_eye.onnx", "stitching_eye_62.onnx", "眼/唇 stitching 输出维 62 期望 63"},
      {"stitching_eye.onnx", "stitching_eye_65.onnx", "眼/唇 stitching 输出维 65 期望 63"},
      {"stitching_lip.onnx", "stitching_lip_62.onnx", "眼/唇 stitching 输出维 62 期望 63"},
  };
  // One key serves all cases. If a failed run did store its result, the next case for the same
  // network would hit it and succeed.
  const std::uint64_t key = 0x626164000000000ULL;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    ASSERT_TRUE(load_set(c.variant, {{c.file, c.variant}}).ok());
    const LpModelSet s = set();
    // The networks return different result types, so each outcome is reduced to success or error
    // and checked once after the branches.
    Result<Unit> run = ok_status();
    const std::string file = c.file;
    if (file == "appearance_feature_extractor.onnx") {
      auto r = run_lp_appearance(s.appearance(), input_of(0.3f), key);
      run = r.ok() ? ok_status() : Result<Unit>(r.error());
      EXPECT_FALSE(init_appearance_cache().get(key).has_value());
    } else if (file == "motion_extractor.onnx") {
      auto r = run_lp_motion(s.motion(), input_of(0.3f), key);
      run = r.ok() ? ok_status() : Result<Unit>(r.error());
      EXPECT_FALSE(init_motion_cache().get(key).has_value());
    } else if (file == "generator_fix_grid.onnx") {
      auto r = run_lp_generator(s.generator(), FloatTensor{{1, 32, 16, 64, 64}, std::vector<float>(kFeatureValues, 0.5f)},
                                keypoints(0.1f), keypoints(0.0f));
      run = r.ok() ? ok_status() : Result<Unit>(r.error());
    } else if (file == "stitching_eye.onnx") {
      auto r = retarget_eyes(s.eye(), keypoints(0.1f), {0.3f, 0.3f, 0.2f});
      run = r.ok() ? ok_status() : Result<Unit>(r.error());
    } else {
      auto r = retarget_lip(s.lip(), keypoints(0.1f), {0.3f, 0.2f});
      run = r.ok() ? ok_status() : Result<Unit>(r.error());
    }
    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.message().find(c.message), std::string::npos) << run.message();
    // The retargeting length check comes after the guarded run: no tag.
    const bool retarget = file.rfind("stitching_", 0) == 0;
    // Compares two truth values: the tag must be missing for the retargeting files and present for
    // the others.
    EXPECT_EQ(run.message().find("AI_ENGINE_INFERENCE_FAILED") == std::string::npos, retarget) << run.message();
  }
}

TEST_F(LpNetworksTest, GeneratorBindsInputsByName) {
  const FloatTensor feature{{1, 32, 16, 64, 64}, std::vector<float>(kFeatureValues, 0.5f)};
  ASSERT_TRUE(load_set("generator").ok());
  auto plain = run_lp_generator(set().generator(), feature, keypoints(0.1f), keypoints(0.0f));
  ASSERT_TRUE(plain.ok()) << plain.message();
  ASSERT_EQ(plain->shape, (std::vector<int64_t>{1, 3, 512, 512}));
  // The first keypoints argument raises the output and the second lowers it: 0.5 + 0.4 = 0.9 here
  // and 0.5 - 0.4 = 0.1 when swapped. Both inputs have the same shape, so a mix-up would cause no
  // shape error and shows only in these values.
  EXPECT_NEAR(plain->data[0], 0.5f + 4 * 0.1f, 1e-5);
  auto swapped = run_lp_generator(set().generator(), feature, keypoints(0.0f), keypoints(0.1f));
  ASSERT_TRUE(swapped.ok());
  EXPECT_NEAR(swapped->data[0], 0.5f - 4 * 0.1f, 1e-5);

  ASSERT_TRUE(load_set("generator_reordered", {{"generator_fix_grid.onnx", "generator_reordered.onnx"}}).ok());
  auto reordered = run_lp_generator(set().generator(), feature, keypoints(0.1f), keypoints(0.0f));
  ASSERT_TRUE(reordered.ok()) << reordered.message();
  // The model with reordered inputs must give exactly the same values, which binding by position
  // would not.
  EXPECT_EQ(reordered->data, plain->data);
}

TEST_F(LpNetworksTest, GpuFaultSwitchesTheWholeSetAndRetriesOnce) {
  system::set_onnx_gpu_enabled(true);
  ASSERT_TRUE(load_set("gpu").ok());
  const LpModelSet s = set();
  // Makes sure the set starts on the GPU; otherwise finding it on the CPU later would prove
  // nothing.
  ASSERT_EQ(s.stitching().lock()->ep(), EpKind::DirectMl);
  // Only the first run fails, so the single retry after the switch can succeed.
  gpu_.backend->runs_to_fail = 1;
  auto out = run_lp_stitching(s.stitching(), keypoints(0.1f), keypoints(0.2f));
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->shape, (std::vector<int64_t>{1, 65}));
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu("live_portrait"));
  // One faulty network moves the whole set, including sessions that never ran. The landmark
  // session is checked separately because it is reached through its own accessor.
  for (const auto& part : s.models->parts) EXPECT_EQ(part->lock()->ep(), EpKind::Cpu);
  EXPECT_EQ(s.landmark()->lock()->ep(), EpKind::Cpu);
  const auto reports = onnx_infer_telemetry::drain_reports();
  // One fault leaves two reports in order, the failure and then the recovery on the CPU.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].phase, "fail");
  EXPECT_EQ(reports[1], (onnx_infer_telemetry::OnnxGpuInferFailReport{"live_portrait", "DirectML", "cpu_recovered", ""}));

  // Pinned to the CPU: a later fault is not retried.
  int calls = 0;
  // The error text looks like a GPU fault, yet with the set pinned to the CPU there is nothing
  // left to switch to, so the callable runs once.
  auto failing = infer_with_ep_fallback(s.motion(), [&](OnnxSession&) -> Result<int> {
    ++calls;
    return make_error("DirectML ExecutionProviderFailure: device removed");
  });
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(calls, 1);
  EXPECT_NE(failing.message().find("AI 推理失败，请在「性能设置」中关闭 GPU 加速后重试"), std::string::npos)
      << failing.message();
}

TEST_F(LpNetworksTest, SecondFailureAfterSwitchAndOutOfMemoryAreNotRetriedFurther) {
  system::set_onnx_gpu_enabled(true);
  ASSERT_TRUE(load_set("gpu_oom").ok());
  const LpModelSet s = set();
  gpu_.backend->run_error = "DirectML out of memory";
  // Just one run is set to fail, so a retry would have succeeded. The error below therefore shows
  // that running out of memory is not retried.
  gpu_.backend->runs_to_fail = 1;
  auto oom = run_lp_stitching(s.stitching(), keypoints(0.1f), keypoints(0.2f));
  ASSERT_FALSE(oom.ok());
  EXPECT_NE(oom.message().find("cause=oom"), std::string::npos) << oom.message();
  // Running out of memory leaves no pin, no report and the sessions still on the GPU, which the
  // second half of this test needs as its starting point.
  EXPECT_FALSE(onnx_ep_policy::is_sticky_cpu("live_portrait"));
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
  EXPECT_EQ(s.generator().lock()->ep(), EpKind::DirectMl);

  int calls = 0;
  // This callable fails on either provider: the first call triggers the switch, the second fails
  // on the CPU, and no third follows.
  auto twice = infer_with_ep_fallback(s.generator(), [&](OnnxSession&) -> Result<int> {
    ++calls;
    return make_error("device hung up");
  });
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(calls, 2);
  EXPECT_NE(twice.message().find("AI 加速异常且已自动切换仍失败，请在「性能设置」中关闭 GPU 加速后重试"), std::string::npos)
      << twice.message();
  // One report against two in the recovered case, since no recovery took place.
  EXPECT_EQ(onnx_infer_telemetry::drain_reports().size(), 1u);
}

TEST(LpStitching, OutputMovesDrivingKeypointsOrIsSkipped) {
  const FloatTensor kp{{1, 21, 3}, [] {
                         std::vector<float> v(63);
                         // Rising values make the keypoints differ, so an offset applied to the
                         // wrong place or a changed order would show.
                         for (std::size_t i = 0; i < 63; ++i) v[i] = 0.01f * float(i);
                         return v;
                       }()};
  // Builds an output of n values. At the proper length of 65, the first 63 are offsets per
  // coordinate and the last two are the common x and y shift.
  const auto out = [](std::size_t n, float body, float sx, float sy) {
    FloatTensor t{{1, int64_t(n)}, std::vector<float>(n, body)};
    if (n == 65) {
      t.data[63] = sx;
      t.data[64] = sy;
    }
    return t;
  };
  struct Case {
    FloatTensor output;
    float dx, dy, dz;
  } cases[] = {{out(65, 0, 0, 0), 0, 0, 0},
               {out(65, 0, 0.1f, -0.2f), 0.1f, -0.2f, 0},
               {out(65, 0.01f, 0, 0), 0.01f, 0.01f, 0.01f},
               {out(63, 0.5f, 0, 0), 0, 0, 0},
               {out(66, 0.5f, 0, 0), 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output.data.size());
    log::testing::ScopedCapture capture;
    const FloatTensor moved = apply_stitching(c.output, kp);
    for (std::size_t k = 0; k < 21; ++k) {
      EXPECT_NEAR(moved.data[3 * k], kp.data[3 * k] + c.dx, 1e-6);
      EXPECT_NEAR(moved.data[3 * k + 1], kp.data[3 * k + 1] + c.dy, 1e-6);
      EXPECT_NEAR(moved.data[3 * k + 2], kp.data[3 * k + 2] + c.dz, 1e-6);
    }
    const std::size_t n = c.output.data.size();
    // A skipped output must leave exactly one log line with its length, and a proper one none.
    EXPECT_EQ(capture.count("live_portrait stitching 输出维 " + std::to_string(n) + " 与期望 65 不符，跳过"),
              n == 65 ? 0u : 1u);
  }
}

TEST(LpRetargeting, WeightedDeltaTakesOnlyFiniteClampedPositiveWeights) {
  const FloatTensor delta{{1, 21, 3}, std::vector<float>(63, 0.2f)};
  struct Case {
    float weight, added;
  } cases[] = {{1.7f, 0.2f}, {1.0f, 0.2f}, {0.5f, 0.1f}, {-0.3f, 0}, {0, 0}, {NAN, 0}, {INFINITY, 0}};
  for (const auto& c : cases) {
    FloatTensor kp{{1, 21, 3}, std::vector<float>(63, 1.0f)};
    add_weighted_delta(kp, delta, c.weight);
    for (float v : kp.data) ASSERT_FLOAT_EQ(v, 1.0f + c.added) << c.weight;
  }
  // A list of exactly 63 values is accepted and takes the keypoint shape.
  auto ok = retargeting::delta_from_output(std::vector<float>(63, 0.5f));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->shape, (std::vector<int64_t>{1, 21, 3}));
}

}  // namespace
}  // namespace zv::live_portrait
