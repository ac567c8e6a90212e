// Operations 21 and 119 on the stand-in models: outputs in input order
// whatever order the photos finish in, a failed photo carrying its error, the
// per-photo progress records and the batch slot.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "common/log/log_capture.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "common/system/decode_budget.hpp"
#include "eye_detection/eye_batch.hpp"
#include "eye_detection/eye_ops_fixtures.hpp"
#include "eye_detection/face_box_eye_operations.hpp"

namespace zv::eye_detection {
namespace {

using namespace eye_ops_testing;

// Every test starts with both models registered and an empty result slot. Both are reached through
// free functions and so outlive a single test.
class EyeBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_eye_models();
    // Discards a result an earlier test may have stored, so a later take can only see this test's
    // batch.
    eye_batch_slot().take();
  }
  void TearDown() override {
    remove_eye_models();
    // Tests set 3, 4 or 5 workers for the whole process; the count must not carry over into the
    // next test.
    set_parallel_threads(0);
  }

  // Runs operation 21 with a recording sink; its items.
  static std::vector<bridge::ClusterProgress> run(std::vector<bridge::OgpEyeBatchInput> inputs) {
    // Only the port number leaves the inner block: the sink is destroyed first, and its recorded
    // items are looked up by port afterwards.
    std::int64_t port = 0;
    {
      const bridge::StreamSink sink = recording_sink();
      port = sink.port();
      // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
      // this one returns the items.
      EXPECT_TRUE(detect_ogp_eye_state_batch_with_progress(std::move(inputs),
                                                           bridge::ProgressSink<bridge::ClusterProgress>(sink), 0.9f)
                      .ok());
    }
    return progress_items(port);
  }
};

// Nothing to do counts as complete: the single item has fraction 1.0 although current and total
// are both 0, so the fraction cannot come from a plain division.
TEST_F(EyeBatchTest, AnEmptyBatchSaysSoAndStoresAnEmptyList) {
  const auto items = run({});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].stage, "ogp_eye_batch");
  EXPECT_EQ(items[0].message, "无照片可检查");
  EXPECT_EQ(items[0].current, 0u);
  EXPECT_EQ(items[0].total, 0u);
  EXPECT_EQ(items[0].fraction, 1.0);
  auto taken = take_ogp_eye_state_batch_result();
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(taken->empty());
  // The first take emptied the slot. A stored empty list and no stored result are therefore
  // different answers: ok with no elements, then an error.
  EXPECT_EQ(take_ogp_eye_state_batch_result().message(), "无 OGP 闭眼批量检测结果");
}

// One batch mixes the three ways a photo can end: judged faces, a file that cannot be opened, and
// no boxes at all. Three workers let them finish in any order while the outputs must keep input
// order.
TEST_F(EyeBatchTest, AnUndecodableMiddlePhotoKeepsItsPlaceWithItsError) {
  // The colours meet at x = 400. The boxes span 100 to 250 and 550 to 700, so each face sees a
  // single colour.
  const std::string first = write_png("batch_a.png", blue_red_photo(800, 400));
  const std::string missing = testing_tmp::process_tmp_dir("face_box_eye") + "/缺失 的照片.jpg";
  const std::string last = write_png("batch_c.png", face_testing::solid_rgb8(320, 240, 0, 0, 255));
  log::testing::ScopedCapture capture;
  set_parallel_threads(3);
  run({{first, {{100, 100, 150, 150}, {550, 100, 150, 150}}}, {missing, {{0, 0, 10, 10}}}, {last, {}}});
  auto taken = take_ogp_eye_state_batch_result();
  ASSERT_TRUE(taken.ok());
  ASSERT_EQ(taken->size(), 3u);
  const auto& a = (*taken)[0];
  EXPECT_EQ(a.path, first);
  EXPECT_FALSE(a.error);
  EXPECT_EQ(a.eyeState.faceCount, 2);
  EXPECT_EQ(a.faceClosedEyes, (std::vector<bool>{true, false}));
  // Only the blue face is closed, and a closed face adds one region for each of its two eyes.
  EXPECT_EQ(a.eyeState.closedEyeRegions.size(), 2u);
  const auto& b = (*taken)[1];
  EXPECT_EQ(b.path, missing);
  ASSERT_TRUE(b.error);
  EXPECT_FALSE(b.error->empty());
  EXPECT_EQ(b.eyeState.faceCount, 0);
  EXPECT_EQ(b.eyeState.imageWidth, 0u);
  EXPECT_EQ(b.eyeState.imageHeight, 0u);
  EXPECT_TRUE(b.faceMinEyeOpen.empty());
  EXPECT_TRUE(b.faceClosedEyes.empty());
  // The failure is logged exactly once, with the same text the output carries.
  EXPECT_EQ(capture.count(log::Level::Warn, "[ogp] eye batch 单张失败 " + missing + ": " + *b.error), 1u);
  // No boxes: the probed size and empty lists, no error.
  const auto& c = (*taken)[2];
  EXPECT_EQ(c.path, last);
  EXPECT_FALSE(c.error);
  EXPECT_EQ(c.eyeState.imageWidth, 320u);
  EXPECT_EQ(c.eyeState.faceCount, 0);
  EXPECT_EQ(take_ogp_eye_state_batch_result().message(), "无 OGP 闭眼批量检测结果");
}

TEST_F(EyeBatchTest, TwelvePhotosEndWithTwelveDone) {
  std::vector<bridge::OgpEyeBatchInput> inputs;
  for (int i = 0; i < 12; ++i) {
    inputs.push_back({write_png("twelve_" + std::to_string(i) + ".png", blue_red_photo(400, 200)),
                      {{20, 20, 120, 120}, {260, 20, 120, 120}}});
  }
  set_parallel_threads(4);
  const auto items = run(inputs);
  // One announcement, then a started and a finished item for each photo: 1 + 12 + 12 = 25.
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items[0].message, "共 12 张照片要检测闭眼");
  EXPECT_EQ(items[0].current, 0u);
  EXPECT_EQ(items[0].fraction, 0.0);
  size_t started = 0, finished = 0;
  // Item 0 is the announcement checked above. Started and finished items of different workers may
  // interleave, so the loop counts them by message prefix and assumes no order between them.
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_EQ(items[i].stage, "ogp_eye_batch");
    EXPECT_EQ(items[i].total, 12u);
    EXPECT_LE(items[i].current, 12u);
    EXPECT_DOUBLE_EQ(items[i].fraction, double(items[i].current) / 12.0);
    if (items[i].message.rfind("正在检测第 ", 0) == 0) ++started;
    if (items[i].message.rfind("已完成 ", 0) == 0) ++finished;
  }
  EXPECT_EQ(started, 12u);
  EXPECT_EQ(finished, 12u);
  // The final count is searched for instead of being read from the back of the list, so the test
  // does not depend on which item arrives last.
  const auto last_done = std::find_if(items.begin(), items.end(),
                                      [](const auto& p) { return p.message == "已完成 12/12 张闭眼检测"; });
  ASSERT_NE(last_done, items.end());
  EXPECT_EQ(last_done->current, 12u);
  EXPECT_EQ(last_done->fraction, 1.0);
  // The counter is padded to the two digits of 12, hence two spaces before the 1.
  EXPECT_EQ(std::count_if(items.begin(), items.end(),
                          [](const auto& p) { return p.message == "正在检测第  1/12 张照片是否闭眼"; }),
            1);

  auto taken = take_ogp_eye_state_batch_result();
  ASSERT_TRUE(taken.ok());
  ASSERT_EQ(taken->size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ((*taken)[i].path, inputs[i].path);
    EXPECT_EQ((*taken)[i].faceClosedEyes, (std::vector<bool>{true, false}));
  }
}

// A batch cuts its photos' faces first and judges them once the photo is
// gone; each output must still be what operation 20 stores for that photo
// alone, on any number of workers and with more photos than may be open.
TEST_F(EyeBatchTest, EachPhotoMatchesTheOnePhotoRunOnAnyWorkerCount) {
  // Replaces the classifier from SetUp with the one that fails on green, which gives the batch a
  // face without a verdict.
  register_eye_models(true, true, "eye_classifier_green_fails.onnx");
  const std::string wide = write_png("same_wide.png", blue_red_photo(900, 300));
  const std::string bands =
      write_png("same_bands.png", banded_photo(600, 400, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {128, 128, 128}}));
  const std::string missing = testing_tmp::process_tmp_dir("face_box_eye") + "/same_missing.png";
  // The third box starts inside the 900 × 300 photo but reaches to x = 1050 and y = 450, so its
  // tile has to deal with the photo's edge.
  const std::vector<bridge::FaceBox> wide_boxes = {{20, 20, 180, 180}, {500, 40, 150, 150}, {850, 250, 200, 200}};
  // Closed, unjudged (green), open, the grey band, and a box outside the photo.
  const std::vector<bridge::FaceBox> band_boxes = {
      {10, 100, 120, 120}, {160, 100, 120, 120}, {310, 100, 120, 120}, {460, 100, 120, 120}, {-400, 900, 90, 90}};
  std::vector<bridge::OgpEyeBatchInput> inputs;
  // Three rounds of four give twelve inputs, nine of them with boxes, well above the two photos
  // that may be open together. The same files recur, so outputs must be matched by position and
  // not by path.
  for (int round = 0; round < 3; ++round) {
    inputs.push_back({wide, wide_boxes});
    inputs.push_back({missing, wide_boxes});
    inputs.push_back({bands, band_boxes});
    inputs.push_back({bands, {}});
  }

  std::vector<bridge::OgpEyeBatchOutput> expected;
  for (const auto& in : inputs) {
    bridge::OgpEyeBatchOutput one;
    one.path = in.path;
    // The reference is built one photo at a time, and each result is taken before the next run
    // stores its own. Port 0 is used because progress is not looked at here.
    const auto status = detect_eye_state_and_min_open_for_face_bboxes_with_progress(
        in.path, in.faceBoxes, bridge::ProgressSink<bridge::ClusterProgress>(bridge::StreamSink(0)), 0.9f);
    if (!status.ok()) {
      one.error = status.message();
    } else {
      auto taken = take_eye_state_detection_result_for_face_boxes();
      ASSERT_TRUE(taken.ok()) << taken.message();
      one.eyeState = taken->eyeState;
      one.faceMinEyeOpen = taken->faceMinEyeOpen;
      one.faceClosedEyes = taken->faceClosedEyes;
    }
    expected.push_back(std::move(one));
  }
  // The cases the photos were painted for, so equal outputs cannot be equally empty.
  EXPECT_EQ(expected[0].faceClosedEyes, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(expected[1].error);
  ASSERT_EQ(expected[2].faceClosedEyes.size(), 5u);
  // Only the first four faces are pinned. The fifth box lies wholly outside the photo, and its
  // flag is compared only between the two operations.
  EXPECT_EQ(std::vector<bool>(expected[2].faceClosedEyes.begin(), expected[2].faceClosedEyes.begin() + 4),
            (std::vector<bool>{true, false, false, false}));
  // Green and grey both read as not closed, for different reasons. Green has no verdict and so no
  // minimum; grey is judged, but its closed probability near 0.8 stays under the threshold of 0.9.
  EXPECT_FALSE(expected[2].faceMinEyeOpen[1]);
  EXPECT_TRUE(expected[2].faceMinEyeOpen[3]);
  // The blue face accounts for both regions, so the box outside the photo adds none.
  EXPECT_EQ(expected[2].eyeState.closedEyeRegions.size(), 2u);
  EXPECT_EQ(expected[3].eyeState.imageWidth, 600u);

  // One worker must cut and judge everything alone, two match the number of photos that may be
  // open, and five exceed it.
  for (const int workers : {1, 2, 5}) {
    SCOPED_TRACE(workers);
    set_parallel_threads(workers);
    const auto outputs = run_eye_batch(inputs, bridge::StreamSink(0), 0.9f);
    // Every reservation must have been returned by now, including on the path of the file that
    // cannot be opened.
    EXPECT_EQ(decode_budget::in_use(), 0u);
    ASSERT_EQ(outputs.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(outputs[i] == expected[i]);
    }
  }
}

TEST_F(EyeBatchTest, MissingModelsFailEachPhotoWithBoxesAfterItsDecode) {
  remove_eye_models();
  const std::string path = write_png("batch_nomodel.png", face_testing::solid_rgb8(200, 100, 0, 0, 255));
  run({{path, {{10, 10, 50, 50}}}, {path + ".missing", {{10, 10, 50, 50}}}, {path, {}}});
  auto taken = take_ogp_eye_state_batch_result();
  ASSERT_TRUE(taken.ok());
  ASSERT_EQ(taken->size(), 3u);
  EXPECT_EQ((*taken)[0].error, std::optional<std::string>("闭眼检测模型未加载"));
  ASSERT_TRUE((*taken)[1].error);
  // A missing file reports its own error even with no models registered, which shows that opening
  // the photo comes before the model check.
  EXPECT_NE(*(*taken)[1].error, "闭眼检测模型未加载");
  // Without boxes nothing is judged, so the absent models do not matter and the size is still
  // reported.
  EXPECT_FALSE((*taken)[2].error);
  EXPECT_EQ((*taken)[2].eyeState.imageWidth, 200u);
}

TEST_F(EyeBatchTest, PhotosWaitForRoomInTheDecodeBudget) {
  const std::string path = write_png("batch_budget.png", face_testing::solid_rgb8(200, 100, 0, 0, 255));
  // Takes the whole budget, so the batch cannot be admitted to decode its photo until this is
  // released.
  const uint64_t held = decode_budget::acquire(decode_budget::kBudgetBytes);
  std::atomic<bool> finished{false};
  std::thread batch([&] {
    run({{path, {{10, 10, 50, 50}}}});
    finished = true;
  });
  // The pause can only catch a batch that finishes too early; a batch that is merely slow passes
  // this check too.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(finished);
  // Must come before the join: the batch is waiting for this room, so joining first would block
  // for ever.
  decode_budget::release(held);
  batch.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(decode_budget::in_use(), 0u);
  auto taken = take_ogp_eye_state_batch_result();
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->at(0).faceClosedEyes, std::vector<bool>{true});
}

TEST_F(EyeBatchTest, APoisonedBatchSlotRecovers) {
  const std::string path = write_png("batch_poison.png", face_testing::solid_rgb8(200, 100, 0, 0, 255));
  // Marks the slot's mutex as poisoned, a state the next store and take must both get past.
  eye_batch_slot().mutex_for_testing().mark_poisoned_for_testing();
  run({{path, {}}});
  auto taken = take_ogp_eye_state_batch_result();
  ASSERT_TRUE(taken.ok()) << taken.message();
  EXPECT_EQ(taken->size(), 1u);
}

}  // namespace
}  // namespace zv::eye_detection
