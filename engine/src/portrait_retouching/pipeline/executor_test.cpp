/*
 * Drives run_retouch_pipeline on one small session and judges it by three things: the returned
 * bytes, the segment names in the captured log, and the session's slots read under the store lock.
 * Most tests first render the default values to fill the cache, then change something and check
 * which segments ran again. The remaining ones cover unknown sessions, an injected stage failure
 * and the late face analysis.
 */
#include "portrait_retouching/pipeline/executor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/preview/session_store.hpp"
#include "portrait_retouching/preview/testing/preview_fixtures.hpp"

namespace zv::pipeline {
namespace {

using bridge::PortraitRetouchParams;
using retouch_preview::PreviewSession;
using retouch_preview::SessionStore;

class Executor : public preview_testing::PreviewStoreTest {
 protected:
  static constexpr int64_t kId = 21;
  static constexpr uint32_t kWidth = 96, kHeight = 64;
  // Full renders of a colour-only session analyse it and need the generator.
  std::optional<preview_testing::StandInRetouchModels> models{std::in_place};

  void SetUp() override {
    PreviewStoreTest::SetUp();
    const std::string photo =
        preview_testing::write_jpeg(preview_testing::temp_dir("executor"), "photo.jpg", kWidth, kHeight);
    ASSERT_TRUE(retouch_preview::init_preview_session(photo, kId, 2000, true).ok());
  }
  // The injected fault is process-wide, so a test that ends before its segment runs would
  // otherwise pass it on to the next test.
  void TearDown() override {
    testing_fail_next_segment(std::nullopt);
    PreviewStoreTest::TearDown();
  }

  // Runs `fn` on the session under the store lock.
  static void with_session(const std::function<void(PreviewSession&)>& fn) {
    // The lock is held while fn runs, so keep calls to render out of fn: they lock the store
    // themselves. A failed ASSERT leaves only this helper, not the calling test.
    auto held = SessionStore::instance().lock();
    PreviewSession* session = SessionStore::instance().find(held, kId);
    ASSERT_NE(session, nullptr);
    fn(*session);
  }

  // The segments a render ran, in order, from its log.
  static std::vector<std::string> segments_run(const log::testing::ScopedCapture& logs) {
    std::vector<std::string> out;
    const std::string tag = "[pipeline] 运行段: ";
    // rfind from position 0 is a prefix test; the rest of the message is the name, so "[pipeline]
    // 运行段: Skin" yields "Skin".
    for (const auto& r : logs.records())
      if (r.message.rfind(tag, 0) == 0) out.push_back(r.message.substr(tag.size()));
    return out;
  }

  // ASSERT cannot be used in a function that returns a value, so a failure is recorded with EXPECT
  // and an empty vector is handed back.
  static std::vector<uint8_t> render(const PortraitRetouchParams& p, bool colour_only = false) {
    auto bytes = run_retouch_pipeline(kId, p, colour_only);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.message());
    return bytes.ok() ? std::move(*bytes) : std::vector<uint8_t>{};
  }
};

TEST_F(Executor, FirstRenderRunsEverySegmentThenAnUnchangedSetRunsNone) {
  log::testing::ScopedCapture logs;
  // The default set equals the session's initial last values, so no dirty segment is logged; all
  // four run because their slots are empty.
  const auto first = render({});
  EXPECT_FALSE(logs.contains("[pipeline] 脏段"));
  EXPECT_EQ(segments_run(logs), (std::vector<std::string>{"A", "Warp", "Skin", "Color"}));
  EXPECT_FALSE(logs.contains("未接入"));
  EXPECT_TRUE(logs.contains("[Warp] 完成: "));
  EXPECT_TRUE(logs.contains("[Skin] 完成: "));
  EXPECT_EQ(logs.count("[pipeline] 完成: "), 1u);

  logs.clear();
  // The cached branch returns before any pipeline log line, so even the completion message is
  // absent.
  EXPECT_EQ(render({}), first);
  EXPECT_FALSE(logs.contains("[pipeline]"));
  EXPECT_FALSE(logs.contains("[调色]"));
}

TEST_F(Executor, StageAAndTheSkinStageRunForReal) {
  render({});
  PortraitRetouchParams p;
  // Body smoothing belongs to A and whitening to Skin. The earlier one decides where the run
  // starts, so all four segments follow.
  p.retouchBodyDegree = 0.8f;
  p.skinWhiteningDegree = 0.5f;
  log::testing::ScopedCapture logs;
  const auto retouched = render(p);
  EXPECT_EQ(segments_run(logs), (std::vector<std::string>{"A", "Warp", "Skin", "Color"}));
  EXPECT_TRUE(logs.contains("[A] 身体磨皮完成"));
  EXPECT_TRUE(logs.contains("[A] 完成: "));
  EXPECT_TRUE(logs.contains("[Skin] 完成: "));
  with_session([](PreviewSession& s) {
    EXPECT_TRUE(s.state.body_smoothing_output.has_value());
    EXPECT_TRUE(s.state.skin_mask.has_value());
    EXPECT_NE(s.state.stage_a_output->data, s.state.base.data);
  });
  // Going back to the defaults changes A again, so this compares with a fresh render, not a cached
  // one.
  EXPECT_NE(retouched, render({}));
}

TEST_F(Executor, AChangeRerunsItsSegmentAndThoseAfterIt) {
  using Edit = std::function<void(PortraitRetouchParams&)>;
  // One edit against the defaults: the segment expected in the log, the segments expected to run,
  // and whether each planted mask survives.
  struct Case {
    const char* what;
    Edit edit;
    const char* dirty;
    std::vector<std::string> runs;
    bool skin_mask_kept;
    bool protect_mask_kept;
  };
  const std::vector<std::string> all{"A", "Warp", "Skin", "Color"};
  // Where an edit touches two segments, the earlier wins: exposure alone starts at Color, but
  // together with smoothing it starts at A. The skin mask is lost only from A, the protect mask
  // from A or Warp.
  const Case cases[] = {
      {"exposure", [](auto& p) { p.exposure = 1.0f; }, "Color", {"Color"}, true, true},
      {"one more curve point", [](auto& p) { p.curveRgbPoints = {0, 0, 0.5f, 0.6f, 1, 1}; }, "Color", {"Color"}, true, true},
      {"constrain crop", [](auto& p) { p.lensConstrainCrop = false; }, "Color", {"Color"}, true, true},
      {"calibration", [](auto& p) { p.calibBlueSat = 0.3f; }, "Color", {"Color"}, true, true},
      {"whitening", [](auto& p) { p.skinWhiteningDegree = 0.2f; }, "Skin", {"Skin", "Color"}, true, true},
      {"skin preset", [](auto& p) { p.skinPresetIndex = 3; }, "Skin", {"Skin", "Color"}, true, true},
      {"face slimming", [](auto& p) { p.faceSlimmingDegree = 0.5f; }, "Warp", {"Warp", "Skin", "Color"}, true, false},
      {"head shrink", [](auto& p) { p.headShrinkAdjust = -0.5f; }, "Warp", {"Warp", "Skin", "Color"}, true, false},
      {"exposure and smoothing", [](auto& p) { p.exposure = 1.0f; p.retouchDegree = 0.4f; }, "A", all, false, false},
      {"neutral grey", [](auto& p) { p.neutralGraySkinDegree = 0.7f; }, "A", all, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the previous case's edit, so that every case is measured from the defaults.
    render({});
    with_session([](PreviewSession& s) {
      // Masks are planted by hand so that an empty slot afterwards means it was dropped, not that
      // it had never been filled. Where false is expected, the segments that run again must leave
      // the slot empty too.
      s.state.skin_mask = FloatMask(kHeight, kWidth, 1.0f);
      s.state.face_protect_mask = FloatMask(kHeight, kWidth, 0.0f);
    });
    PortraitRetouchParams changed;
    c.edit(changed);
    log::testing::ScopedCapture logs;
    render(changed);
    EXPECT_EQ(logs.count("[pipeline] 脏段: "), 1u);
    EXPECT_TRUE(logs.contains(std::string("[pipeline] 脏段: ") + c.dirty));
    EXPECT_EQ(segments_run(logs), c.runs);
    with_session([&](PreviewSession& s) {
      EXPECT_EQ(s.state.skin_mask.has_value(), c.skin_mask_kept);
      EXPECT_EQ(s.state.face_protect_mask.has_value(), c.protect_mask_kept);
      // Holds because every edit lies inside the clamped ranges; a value that clamping altered
      // would be stored differently.
      EXPECT_EQ(s.state.last_params, changed);
    });
  }
}

TEST_F(Executor, ColourChangeRegradesTheCachedImageAsAColourOnlyCallWould) {
  // Fills the first three slots, so that the warmer set needs only the Color segment.
  render({});
  PortraitRetouchParams warm;
  warm.globalTemperature = 0.6f;
  warm.exposure = 0.5f;
  log::testing::ScopedCapture logs;
  const auto full = render(warm);
  EXPECT_EQ(segments_run(logs), std::vector<std::string>{"Color"});
  EXPECT_FALSE(logs.contains("未接入"));

  logs.clear();
  const auto colour_only = render(warm, true);
  EXPECT_FALSE(logs.contains("[pipeline]"));
  // With no skin or smoothing values the stages before grading leave the
  // picture alone, so grading the base gives the same picture as grading the
  // cached skin output.
  EXPECT_EQ(colour_only, full);
  // Guards against a trivial match: the warm values must visibly differ from a neutral grade.
  EXPECT_NE(colour_only, render({}, true));
}

TEST_F(Executor, ColourOnlyLeavesTheStagesAndIsDroppedByTheNextFullRender) {
  const auto rendered = render({});
  PortraitRetouchParams vivid;
  vivid.vibrance = 0.8f;
  vivid.exposure = -1.0f;
  const auto colour = render(vivid, true);
  EXPECT_NE(colour, rendered);
  // The vivid grade lives only in last_color_preview; the cached colour output and last values
  // still belong to the default render.
  with_session([](PreviewSession& s) {
    EXPECT_TRUE(s.last_color_preview.has_value());
    EXPECT_TRUE(s.state.color_output.has_value());
    EXPECT_EQ(s.state.last_params, PortraitRetouchParams{});
  });
  log::testing::ScopedCapture logs;
  // Unchanged against the last full render, so it answers from the cache, yet it still clears the
  // colour preview.
  EXPECT_EQ(render({}), rendered);
  EXPECT_TRUE(segments_run(logs).empty());
  with_session([](PreviewSession& s) { EXPECT_FALSE(s.last_color_preview.has_value()); });
}

TEST_F(Executor, UnknownSessionsFailInBothModes) {
  for (bool colour_only : {false, true}) {
    // Id 42 was never opened; the fixture's session is 21. Both paths look the session up before
    // doing any other work.
    auto missing = run_retouch_pipeline(42, {}, colour_only);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "预览会话不存在: 42");
  }
}

TEST_F(Executor, AFailedStageKeepsEarlierOutputsAndTheOlderValues) {
  render({});
  PortraitRetouchParams next;
  // The two edits dirty A and Warp. A runs and stores its output, then the fault stops Warp,
  // leaving its slot and the later ones empty.
  next.retouchDegree = 0.5f;
  next.faceSlimmingDegree = 0.3f;
  testing_fail_next_segment(DirtySegment::Warp, "warp failed");
  auto failed = run_retouch_pipeline(kId, next, false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "warp failed");
  with_session([](PreviewSession& s) {
    EXPECT_TRUE(s.state.stage_a_output.has_value());
    EXPECT_FALSE(s.state.warp_output.has_value());
    EXPECT_FALSE(s.state.color_output.has_value());
    EXPECT_EQ(s.state.last_params, PortraitRetouchParams{});
  });
  // Compared with the older set again: stage A is dirty once more.
  log::testing::ScopedCapture logs;
  // The fault was used up by the failed run, so this render goes through; the retained default
  // values make smoothing count as changed once more.
  render(next);
  EXPECT_TRUE(logs.contains("[pipeline] 脏段: A"));
  EXPECT_EQ(segments_run(logs), (std::vector<std::string>{"A", "Warp", "Skin", "Color"}));
}

TEST_F(Executor, ColourOnlySessionIsAnalysedOnItsFirstFullRender) {
  models.reset();
  PortraitRetouchParams p;
  p.exposure = 0.5f;
  EXPECT_TRUE(run_retouch_pipeline(kId, p, true).ok());
  auto refused = run_retouch_pipeline(kId, p, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "portrait_generator 未加载");
  // The refusal came before anything was adopted, so the session still has its photo and can be
  // analysed later.
  with_session([](PreviewSession& s) {
    EXPECT_TRUE(s.inference_pending);
    EXPECT_TRUE(s.deferred_dyn_img.has_value());
  });

  models.emplace();
  log::testing::ScopedCapture logs;
  render(p);
  EXPECT_TRUE(logs.contains("[session] 懒加载推理缓存: image_id=21"));
  EXPECT_TRUE(logs.contains("[cache] 人脸检测: "));
  with_session([](PreviewSession& s) {
    EXPECT_FALSE(s.inference_pending);
    EXPECT_FALSE(s.deferred_dyn_img.has_value());
  });
  // The analysis happens once: the pending flag is now clear, so a further full render skips it.
  logs.clear();
  render(p);
  EXPECT_FALSE(logs.contains("懒加载"));
}

}  // namespace
}  // namespace zv::pipeline
