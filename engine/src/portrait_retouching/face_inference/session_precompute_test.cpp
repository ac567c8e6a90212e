#include "portrait_retouching/face_inference/session_precompute.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/generated_model_slots.hpp"
#include "common/log/log_capture.hpp"

namespace zv::face_inference {
namespace {

using log::Level;

using inference_testing::slot_of;

Rgb8Image photo(uint32_t w, uint32_t h) { return {w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, 200)}; }

// Only the two sides matter to the large-face check; the corner at (10, 10) is arbitrary.
bridge::FaceDetection box_face(float w, float h) {
  bridge::FaceDetection f;
  f.box = {10, 10, w, h};
  return f;
}

// Steps of the other areas that record their calls; each answers as told.
// The body's blemishes are found on a thread of their own.
struct FakeSteps {
  // Guards `calls`, since "flaws" can arrive from the second thread while the test's own thread
  // records "keypoints" and "flow". Tests read `calls` without the lock because
  // precompute_session_inference joins that thread before it returns.
  std::mutex mu;
  std::vector<std::string> calls;
  void call(const char* name) {
    std::lock_guard lock(mu);
    calls.push_back(name);
  }
  // The defaults make each step succeed and the blemish search report a change, so a test sets
  // only the deviation it is about.
  bool keypoints_fail = false, flow_fail = false, flow_declines = false, flaws_change = true;
  int keypoints_ms = 0;  // a slow faces' side

  // The lambdas capture `this` and read the flags when they are called, so the FakeSteps object
  // must outlive the returned steps.
  OtherAnalyses steps() {
    OtherAnalyses s;
    s.detect_keypoints = [this](const ModelHandle&, const Rgb8Image&) -> Result<BodyPose> {
      // The wait comes before the call is recorded, so "keypoints" enters the list only when the
      // delay is over.
      std::this_thread::sleep_for(std::chrono::milliseconds(keypoints_ms));
      call("keypoints");
      if (keypoints_fail) return make_error("pose broke");
      // Seventeen stored points scored 0.9, above BodyPose::kMinScore; the fake flow step ignores
      // their positions.
      return BodyPose{std::vector<std::pair<float, float>>(17, {1, 2}), std::vector<float>(17, 0.9f)};
    };
    s.precompute_flow = [this](const BodyPose&, const Rgb8Image&) -> Result<std::optional<BodyFlow>> {
      call("flow");
      if (flow_fail) return make_error("flow broke");
      // Declining is a successful result holding nothing. It leaves fbbr_flow empty without a
      // warning, unlike the error above.
      if (flow_declines) return std::optional<BodyFlow>{};
      // The crop reads top 1, left 2, 60 × 70, and with 3 pixels of padding on each side 66 × 76.
      // The values differ enough for a swapped field to show.
      return std::optional<BodyFlow>{BodyFlow{{0.5f, 0.25f}, FbbrCrop{1, 2, 60, 70, 66, 76, 3, 3}}};
    };
    s.find_flaws = [this](const Rgb8Image& img, SessionSlot&, SessionSlot&,
                          const flaw_removal::FillPlan&) -> Result<flaw_removal::FlawPixels> {
      call("flaws");
      flaw_removal::FlawPixels found(img.width, img.height);
      const uint8_t changed[3] = {1, 2, 3};
      // One changed pixel at row 0, column 0 is enough to make the result non-empty; with none,
      // the precompute leaves body_flaws absent.
      if (flaws_change) found.add_run(0, 0, changed, 1);
      return found;
    };
    return s;
  }
};

// Skin segmentation really runs here, because the blemish step depends on its mask; the steps of
// the other areas are meant to come from `fake_`.
class PrecomputeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    // The blemish step looks both models up by these names and does nothing unless both are there.
    // The fake search never runs them, so any loadable model will do.
    ASSERT_TRUE(api::load_model("flaw_detection", inference_testing::model_path("double.onnx"), "").ok());
    ASSERT_TRUE(api::load_model("flaw_inpainting", inference_testing::model_path("double.onnx"), "").ok());
    models_.skin_seg = slot_of("skin_seg", "skin_seg.onnx");
    // The handle only has to be present for the keypoint step to be called; the fake does not use
    // it or its 192 × 256 input size.
    models_.rtmpose = slot_handle(ModelKind::RtmPose, slot_of("rtmpose", "double.onnx"), 192, 256);
  }
  void TearDown() override { inference_testing::reset_registry(); }

  // Keeps the step name and drops the elapsed time, which varies from run to run: "[cache] 皮肤分割:
  // 12 ms" becomes "[cache] 皮肤分割". Other messages are left out.
  std::vector<std::string> cache_lines(const log::testing::ScopedCapture& capture) const {
    std::vector<std::string> lines;
    for (const auto& r : capture.records())
      if (r.message.rfind("[cache] ", 0) == 0) lines.push_back(r.message.substr(0, r.message.find(':')));
    return lines;
  }

  PrecomputeModels models_;
  FakeSteps fake_;
};

// The faces' analysis and the keypoints on one side, the skin and then the
// body's blemishes on the other: each step once, each side in its order,
// and the hook for the face entries after the faces' side.
TEST_F(PrecomputeTest, EveryStepRunsOnceEachSideInItsOrder) {
  std::vector<bridge::FaceDetection> faces;
  log::testing::ScopedCapture capture;
  bool hooked = false;
  // The photo and the steps are temporaries that the second thread reads by reference. That holds
  // because the thread is joined before the call returns, while both are still alive.
  auto out = precompute_session_inference(models_, photo(40, 30), faces, InferenceNeeds::every(), fake_.steps(),
                                          [&] {
                                            hooked = true;
                                            fake_.call("after faces");
                                          });
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(hooked);
  const std::vector<std::string> lines = cache_lines(capture);
  // Also checks that the line occurs exactly once, so the position returned is never that of a
  // missing or repeated step.
  const auto at = [&lines](const char* line) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  // One line per step. The face line is there although there are no faces, because the face block
  // logs its time even when it had nothing to do.
  EXPECT_EQ(lines.size(), 4u);
  // Positions are compared only inside a side; how the two sides' lines interleave depends on the
  // threads.
  EXPECT_LT(at("[cache] 预处理人脸"), at("[cache] RTMPose+FBBR"));
  EXPECT_LT(at("[cache] 皮肤分割"), at("[cache] 全身祛瑕疵"));
  // "flaws" may land anywhere among the other calls, so it is taken out before the exact order of
  // the faces' side is compared and counted separately below.
  std::vector<std::string> faces_side = fake_.calls;
  std::erase(faces_side, "flaws");
  EXPECT_EQ(faces_side, (std::vector<std::string>{"keypoints", "flow", "after faces"}));
  EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(), "flaws"), 1);
  ASSERT_TRUE(out->skin_seg && out->body_pose && out->fbbr_flow && out->body_flaws);
  EXPECT_EQ(out->fbbr_crop.padded_width, 66u);
  EXPECT_EQ(out->image_width, 40u);
  EXPECT_EQ(out->image_height, 30u);
  EXPECT_EQ(capture.count(Level::Warn, ""), 0u);
}

// A photo opened ahead: its skin and body blemishes run after the faces'
// side; a photo the user waits for runs them beside it.
TEST_F(PrecomputeTest, HeldBackTheSkinSideStartsWhenTheFacesSideIsDone) {
  for (const bool after : {true, false}) {
    // A fresh recorder for each round, so positions are not shifted by the calls of the round
    // before.
    FakeSteps fake;
    // The delay gives the skin side, when it runs beside, time to reach its blemish call before
    // "keypoints" is recorded.
    fake.keypoints_ms = 200;
    std::vector<bridge::FaceDetection> faces;
    auto out = precompute_session_inference(models_, photo(40, 30), faces, InferenceNeeds::every(), fake.steps(), {},
                                            {}, {}, after);
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(out->skin_seg && out->body_flaws && out->body_pose);
    const auto at = [&](const char* call) {
      return std::find(fake.calls.begin(), fake.calls.end(), call) - fake.calls.begin();
    };
    if (after) {
      // "flow" is the last call of the faces' side here, so coming after it means coming after
      // that whole side.
      EXPECT_GT(at("flaws"), at("flow")) << "the skin side ran beside the faces' side";
    } else {
      EXPECT_LT(at("flaws"), at("keypoints")) << "the skin side waited for the faces' side";
    }
    // at() gives the end position for a missing name, which would pass the greater-than check; the
    // count rules that out, and a second search as well.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "flaws"), 1);
  }
}

TEST_F(PrecomputeTest, BodyBlemishesMostlyInAFacesBoxAreLeftToItWhole) {
  // The body step finds blemishes along row 5, columns 0 … 19 and columns
  // 30 … 34, and on row 9, column 3; a face's box covers columns 5 … 9 and
  // 30 … 39 of rows 3 … 7, a second face's the whole of row 9. A blemish
  // mostly outside the boxes stays whole, one mostly inside goes back
  // whole: cut at a box, it left a straight edge.
  OtherAnalyses steps = fake_.steps();
  steps.find_flaws = [](const Rgb8Image& img, SessionSlot&, SessionSlot&,
                        const flaw_removal::FillPlan&) -> Result<flaw_removal::FlawPixels> {
    flaw_removal::FlawPixels found(img.width, img.height);
    std::vector<uint8_t> bytes(20 * 3);
    // Byte i holds i, so pixel x of a run has the channel values 3x, 3x + 1 and 3x + 2. They stay
    // below 60 and so differ from the photo's 200.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    // Five of these 20 pixels (columns 5 to 9) lie in the first box, leaving 15 / 20 = 0.75
    // outside. That is above the 0.5 share the precompute asks for, so all 20 are kept.
    found.add_run(5, 0, bytes.data(), 20);
    // All five pixels lie in the second box, a share of 0 outside, so the blemish is dropped. The
    // gap from column 20 to 29 keeps it separate from the first one.
    found.add_run(5, 30, bytes.data(), 5);
    const uint8_t one[3] = {9, 9, 9};
    found.add_run(9, 3, one, 1);
    return found;
  };
  std::vector<bridge::FaceDetection> faces(3);
  // Boxes are x, y, width, height, and a pixel belongs to one by its centre: x 5 with width 5
  // takes the centres 5.5 to 9.5, columns 5 to 9.
  faces[0].box = {5, 3, 5, 5};
  faces[1].box = {30, 3, 10, 5};
  faces[2].box = {0, 9, 40, 1};
  InferenceNeeds needs;
  needs[params::Need::SkinSegmentation] = needs[params::Need::BodyBlemish] = true;
  auto out = precompute_session_inference(models_, photo(40, 30), faces, needs, steps);
  ASSERT_TRUE(out.ok() && out->body_flaws);
  // The full first blemish, including its five pixels inside the face box; cutting at the box
  // would give 15.
  EXPECT_EQ(out->body_flaws->pixels(), 20u);
  Rgb8Image image = photo(40, 30), before = image;
  out->body_flaws->apply(image);
  // Columns 0 to 19 carry the new bytes, and everything right of them, the dropped blemish
  // included, keeps the photo's own.
  for (uint32_t x = 0; x < 40; ++x)
    for (int c = 0; c < 3; ++c) {
      const std::size_t k = (5 * 40 + x) * 3 + std::size_t(c);
      EXPECT_EQ(image.data[k], x < 20 ? uint8_t(x * 3 + uint32_t(c)) : before.data[k]) << x;
    }
  EXPECT_EQ(image.data[(9 * 40 + 3) * 3], before.data[(9 * 40 + 3) * 3]);
}

// The stand-in skin model reads the red channel as skin: a scene without
// any skips the blemish search, and a photo with skin in its left part has
// only the tiles there filled, two at a time.
TEST_F(PrecomputeTest, TheBodysBlemishesAreSoughtOnlyWhereSkinIsSure) {
  struct Case {
    const char* name;
    uint32_t skin_columns;  // red 255 left of it, 0 right of it
    bool searched;
    std::vector<bool> wanted;  // tiles (0, 0), (0, 1), (0, 2)
  };
  for (const Case& c : {Case{"no skin", 0, false, {}}, Case{"skin on the left", 300, true, {true, false, false}},
                        Case{"skin everywhere", 1100, true, {true, true, true}}}) {
    SCOPED_TRACE(c.name);
    Rgb8Image rgb = photo(1100, 500);
    for (uint32_t y = 0; y < 500; ++y)
      for (uint32_t x = 0; x < 1100; ++x) rgb.data[(std::size_t(y) * 1100 + x) * 3] = x < c.skin_columns ? 255 : 0;
    OtherAnalyses steps = fake_.steps();
    // Stays empty when the search is never called, which is how a skipped search is told from one
    // that found nothing.
    std::optional<flaw_removal::FillPlan> seen;
    steps.find_flaws = [&seen](const Rgb8Image& img, SessionSlot&, SessionSlot&,
                               const flaw_removal::FillPlan& plan) -> Result<flaw_removal::FlawPixels> {
      // The copied plan can still be asked after the call, because its `wanted` function owns the
      // tile flags and the column count.
      seen = plan;
      return flaw_removal::FlawPixels(img.width, img.height);
    };
    InferenceNeeds needs;
    needs[params::Need::SkinSegmentation] = needs[params::Need::BodyBlemish] = true;
    std::vector<bridge::FaceDetection> faces;
    log::testing::ScopedCapture capture;
    auto out = precompute_session_inference(models_, rgb, faces, needs, steps);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(seen.has_value(), c.searched);
    EXPECT_EQ(capture.count(Level::Info, "全身无确定皮肤，跳过全身祛瑕疵"), c.searched ? 0u : 1u);
    if (!seen) continue;
    EXPECT_EQ(seen->in_flight, flaw_removal::kTilesInFlight);
    // If choosing tiles fails, the plan goes out with no `wanted` function, meaning every tile.
    // Requiring one shows that the skin mask did the choosing, and calling an empty one below
    // would throw.
    ASSERT_TRUE(seen->wanted);
    for (uint32_t tc = 0; tc < 3; ++tc) EXPECT_EQ(seen->wanted(0, tc), c.wanted[tc]) << tc;
  }
}

TEST_F(PrecomputeTest, FlagsGateTheirStepsAndNothingElse) {
  struct Case {
    const char* name;
    InferenceNeeds needs;
    std::vector<std::string> lines;
    std::vector<std::string> calls;
  };
  // Blemish removal needs the skin mask of the same run. Without the segmentation flag there is no
  // mask, so the step is not entered and logs no line.
  InferenceNeeds flaws_without_skin;
  flaws_without_skin[params::Need::BodyBlemish] = true;
  // The flow step sits inside the keypoint step, so its flag alone starts nothing.
  InferenceNeeds flow_without_pose;
  flow_without_pose[params::Need::BodyFlow] = true;
  InferenceNeeds faces_only;
  faces_only[params::Need::Landmarks106] = faces_only[params::Need::FaceParsing] = faces_only[params::Need::HairParsing] = true;
  // The fake flow step is available here too; its absence from the calls shows that the clear flag
  // holds it back.
  InferenceNeeds pose_only;
  pose_only[params::Need::BodyKeypoints] = true;
  for (const Case& c : {Case{"none", InferenceNeeds{}, {}, {}},
                        Case{"flaws without skin", flaws_without_skin, {}, {}},
                        Case{"flow without pose", flow_without_pose, {}, {}},
                        Case{"faces, no faces", faces_only, {"[cache] 预处理人脸"}, {}},
                        Case{"pose only", pose_only, {"[cache] RTMPose+FBBR"}, {"keypoints"}}}) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by all the cases, so the last case's calls have to go first.
    fake_.calls.clear();
    std::vector<bridge::FaceDetection> faces;
    log::testing::ScopedCapture capture;
    auto out = precompute_session_inference(models_, photo(40, 30), faces, c.needs, fake_.steps());
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(cache_lines(capture), c.lines);
    EXPECT_EQ(fake_.calls, c.calls);
    EXPECT_FALSE(out->skin_seg || out->body_flaws || out->fbbr_flow);
    // The captured records are exactly the timing lines, so a step that is switched off leaves no
    // warning or other message either.
    EXPECT_EQ(capture.records().size(), c.lines.size());
  }
}

TEST_F(PrecomputeTest, EachFailureStaysInItsOwnStep) {
  struct Case {
    const char* name;
    bool no_skin_model, keypoints_fail, flow_fail, flow_declines, flaws_change;
    // Null means the case must pass without any warning.
    const char* warning;
    // Which results must be present. `flaw_free` stands for body_flaws: it is false both when the
    // search could not run and when it changed nothing.
    bool skin, pose, flow, flaw_free;
  };
  // Failures carry over only along dependencies. Without a skin mask there is no blemish search,
  // but pose and flow remain; without keypoints there is no flow, but skin and blemishes remain.
  for (const Case& c : {
           Case{"skin model missing", true, false, false, false, true, "皮肤分割失败: 皮肤分割模型未加载", false, true,
                true, false},
           Case{"keypoints fail", false, true, false, false, true, "骨骼检测失败: pose broke", true, false, false, true},
           Case{"flow fails", false, false, true, false, true, "FBBR预计算失败: flow broke", true, true, false, true},
           Case{"flow declines", false, false, false, true, true, nullptr, true, true, false, true},
           Case{"flaws change nothing", false, false, false, false, false, nullptr, true, true, true, false},
       }) {
    SCOPED_TRACE(c.name);
    // A copy, so that taking the skin model away in one case does not reach the next.
    PrecomputeModels models = models_;
    if (c.no_skin_model) models.skin_seg = nullptr;
    fake_.calls.clear();
    fake_.keypoints_fail = c.keypoints_fail;
    fake_.flow_fail = c.flow_fail;
    fake_.flow_declines = c.flow_declines;
    fake_.flaws_change = c.flaws_change;
    std::vector<bridge::FaceDetection> faces;
    log::testing::ScopedCapture capture;
    auto out = precompute_session_inference(models, photo(40, 30), faces, InferenceNeeds::every(), fake_.steps());
    ASSERT_TRUE(out.ok());
    // An empty text counts every warning, so a failed step must warn once and the steps that
    // depend on it must not add their own.
    EXPECT_EQ(capture.count(Level::Warn, ""), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(capture.count(Level::Warn, c.warning), 1u);
    }
    EXPECT_EQ(out->skin_seg.has_value(), c.skin);
    EXPECT_EQ(out->body_pose.has_value(), c.pose);
    EXPECT_EQ(out->fbbr_flow.has_value(), c.flow);
    EXPECT_EQ(out->body_flaws.has_value(), c.flaw_free);
    // The time is logged whether or not the step succeeded, so this line appears even with the
    // skin model missing.
    EXPECT_EQ(capture.count(Level::Info, "[cache] 皮肤分割: "), 1u);
    EXPECT_EQ(capture.count(Level::Info, "[cache] RTMPose+FBBR: "), 1u);
    // The blemish step is entered only with a skin mask, so its line goes missing together with
    // the mask.
    EXPECT_EQ(capture.count(Level::Info, "[cache] 全身祛瑕疵: "), c.skin ? 1u : 0u);
  }
}

TEST_F(PrecomputeTest, MissingModelsSkipSilently) {
  PrecomputeModels models = models_;
  models.rtmpose.reset();
  // Removing one of the two blemish models is enough, since the search needs both.
  model_registry::remove_model_handle("flaw_inpainting");
  std::vector<bridge::FaceDetection> faces;
  log::testing::ScopedCapture capture;
  auto out = precompute_session_inference(models, photo(40, 30), faces, InferenceNeeds::every(), fake_.steps());
  ASSERT_TRUE(out.ok());
  // No keypoint model means no flow call either, and the blemish search is not reached. Only the
  // real skin segmentation still runs.
  EXPECT_TRUE(fake_.calls.empty());
  EXPECT_EQ(capture.count(Level::Warn, ""), 0u);
  EXPECT_EQ(capture.count(Level::Info, "[cache] RTMPose+FBBR: "), 1u);
  EXPECT_EQ(capture.count(Level::Info, "[cache] 全身祛瑕疵: "), 1u);
  EXPECT_FALSE(out->body_pose || out->body_flaws);
}

TEST(LargeFace, StrictlyAboveFourTenthsOfTheLongerSide) {
  struct Case {
    float w, h;
    bool large;
  };
  // 1000 × 600 photo: the threshold is 400.
  for (const Case& c : {Case{400, 300, false}, Case{300, 400, false}, Case{400.1f, 10, true},
                        Case{std::nanf(""), 401, true}, Case{std::nanf(""), std::nanf(""), false}}) {
    // The small first face must not settle the answer: the check has to go on to the second. With
    // sides NaN and 401 fmax yields 401, which is large; with two NaN sides the comparison is
    // false.
    std::vector<bridge::FaceDetection> faces{box_face(10, 10), box_face(c.w, c.h)};
    EXPECT_EQ(has_large_face(faces, 1000, 600), c.large) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(has_large_face({}, 1000, 600));
  // All flags clear still computes it.
  std::vector<bridge::FaceDetection> faces{box_face(500, 10)};
  // The side of 500 is above 0.4 × 1000 = 400. No model or step is given, which shows that the
  // flag comes from the boxes alone.
  auto out = precompute_session_inference({}, photo(1000, 600), faces, InferenceNeeds{}, OtherAnalyses{});
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->has_large_face);
}

}  // namespace
}  // namespace zv::face_inference

namespace zv::face_inference {
namespace {

// The installed steps carry the blemish removal: with the stand-in blemish
// models a bright red spot on skin is found and filled.
TEST(PrecomputeInstalledSteps, BodyBlemishRemovalRunsOnTheStandInModels) {
  inference_testing::reset_registry();
  ASSERT_TRUE(api::load_model("flaw_detection", inference_testing::model_path("flaw_detection.onnx"), "").ok());
  ASSERT_TRUE(api::load_model("flaw_inpainting", inference_testing::model_path("flaw_inpainting.onnx"), "").ok());
  PrecomputeModels models;
  models.skin_seg = slot_of("skin_seg", "skin_seg.onnx");
  // Starts black; the loop then sets only red, to 180 for skin and 255 for the spot. The strict
  // bounds 28 and 36 make the spot columns and rows 29 to 35, 7 × 7 pixels.
  Rgb8Image rgb{64, 64, std::vector<uint8_t>(64 * 64 * 3, 0)};
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) rgb.data[(y * 64 + x) * 3] = (x > 28 && x < 36 && y > 28 && y < 36) ? 255 : 180;
  InferenceNeeds needs;
  needs[params::Need::SkinSegmentation] = needs[params::Need::BodyBlemish] = true;
  std::vector<bridge::FaceDetection> faces;
  auto out = precompute_session_inference(models, rgb, faces, needs, OtherAnalyses::installed());
  // Comes before the assertions, because a failing ASSERT leaves the test at once and the models
  // would stay registered for the next one.
  inference_testing::reset_registry();
  ASSERT_TRUE(out.ok()) << out.message();
  ASSERT_TRUE(out->skin_seg.has_value());
  ASSERT_TRUE(out->body_flaws.has_value());
  // Pixels of the spot change, none of the plain skin around it does.
  Rgb8Image cleaned = rgb;
  out->body_flaws->apply(cleaned);
  // Counts pixels whose red value changed, split by whether they belong to the spot.
  std::size_t inside = 0, outside = 0;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      const bool spot = x > 28 && x < 36 && y > 28 && y < 36;
      const bool changed = cleaned.data[(y * 64 + x) * 3] != rgb.data[(y * 64 + x) * 3];
      (spot ? inside : outside) += changed;
    }
  // Some of the spot must change but not necessarily all of it, so only a lower bound is set.
  EXPECT_GT(inside, 0u);
  EXPECT_EQ(outside, 0u);
  // 49 is the whole 7 × 7 spot. This also bounds stored pixels whose new red equals the old, which
  // the comparison above cannot see.
  EXPECT_LE(out->body_flaws->pixels(), 49u);
}

}  // namespace
}  // namespace zv::face_inference

namespace zv::face_inference {
namespace {

// The installed body steps on the stand-in models: keypoints of the fixed
// person, then the body flow over the crop around them.
class PrecomputeInstalledBody : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_registry(); }
  void TearDown() override { inference_testing::reset_registry(); }
  // The model file is a parameter so that the same handle setup serves both well-formed and
  // malformed keypoint outputs.
  PrecomputeModels models(const char* rtmpose_file) {
    PrecomputeModels m;
    m.rtmpose = slot_handle(ModelKind::RtmPose, slot_of("rtmpose", rtmpose_file), 192, 256);
    return m;
  }
};

TEST_F(PrecomputeInstalledBody, KeypointsAndFlowComeFromTheModels) {
  // PrecomputeModels has no field for the flow model, so it is loaded into the registry under its
  // name.
  ASSERT_TRUE(api::load_model("fbbr", inference_testing::model_path("fbbr.onnx"), "").ok());
  InferenceNeeds needs;
  needs[params::Need::BodyKeypoints] = needs[params::Need::BodyFlow] = true;
  std::vector<bridge::FaceDetection> faces;
  log::testing::ScopedCapture capture;
  // The photo is exactly twice the 192 × 256 model input in both directions, so a canvas position
  // maps to the photo by doubling: (120, 70) becomes (240, 140).
  auto out = precompute_session_inference(models("rtmpose.onnx"), photo(384, 512), faces, needs,
                                          OtherAnalyses::installed());
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(out->body_pose.has_value());
  EXPECT_FLOAT_EQ(out->body_pose->points[5].first, 240.0f);  // left shoulder at canvas (120, 70)
  EXPECT_FLOAT_EQ(out->body_pose->points[5].second, 140.0f);
  ASSERT_TRUE(out->fbbr_flow.has_value());
  EXPECT_EQ(out->fbbr_flow->size(), 256u * 256u * 2u);
  // Keypoints span x 114 … 270 and y 70 … 480; grown by a quarter each side.
  EXPECT_EQ(out->fbbr_crop.left, 75u);
  // The span of 270 − 114 = 156 grows by 39 on each side, from 75 to 309, which makes 234.
  EXPECT_EQ(out->fbbr_crop.width, 234u);
  // The span of 410 grows by 102.5 on each side, to −32.5 and 582.5; both ends leave the photo and
  // are cut to 0 and 512.
  EXPECT_EQ(out->fbbr_crop.top, 0u);
  EXPECT_EQ(out->fbbr_crop.height, 512u);
  EXPECT_EQ(capture.count(Level::Warn, ""), 0u);
}

TEST_F(PrecomputeInstalledBody, KeypointOutputsOfTheWrongRankAreRefused) {
  // With the flow model loaded and its flag set, a missing flow below can only come from the
  // refused keypoints.
  ASSERT_TRUE(api::load_model("fbbr", inference_testing::model_path("fbbr.onnx"), "").ok());
  InferenceNeeds needs;
  needs[params::Need::BodyKeypoints] = needs[params::Need::BodyFlow] = true;
  for (const char* file : {"rtmpose_rank2.onnx", "rtmpose_16.onnx"}) {
    SCOPED_TRACE(file);
    std::vector<bridge::FaceDetection> faces;
    log::testing::ScopedCapture capture;
    auto out = precompute_session_inference(models(file), photo(384, 512), faces, needs, OtherAnalyses::installed());
    // A refused output is a failed step, not a failed call: the result is still ok, with pose and
    // flow empty.
    ASSERT_TRUE(out.ok());
    EXPECT_FALSE(out->body_pose || out->fbbr_flow);
    EXPECT_EQ(capture.count(Level::Warn, "骨骼检测失败: rtmpose 输出格式错误"), 1u);
  }
}

}  // namespace
}  // namespace zv::face_inference
