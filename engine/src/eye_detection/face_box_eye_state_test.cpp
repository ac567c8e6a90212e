// The eye state of known face boxes and operations 19, 20, 54 and 117 on the
// stand-in models: what a box list yields, the order of the errors, the
// progress records, and the result slot.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "common/log/log_capture.hpp"
#include "eye_detection/eye_ops_fixtures.hpp"
#include "eye_detection/face_box_eye_operations.hpp"
#include "eye_detection/face_box_eye_state.hpp"

namespace zv::eye_detection {
namespace {

using namespace eye_ops_testing;

// Used as a threshold that fails every ordered comparison.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Registered models and the result slot outlive a single test, so the fixture clears both before
// each test and removes the models again afterwards. Each test starts with no model and must
// register what it needs.
class FaceBoxEyeStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    remove_eye_models();
    eye_result_slot().take();  // whatever an earlier test left
  }
  void TearDown() override { remove_eye_models(); }

  // Runs with a recording sink and returns the result with the items.
  static std::pair<Result<bridge::EyeStateWithFaceMinOpenResult>, std::vector<bridge::ClusterProgress>> with_sink(
      const std::string& path, std::vector<bridge::FaceBox> boxes, float threshold) {
    // Optional because the result is assigned inside the inner block but read after it.
    std::optional<Result<bridge::EyeStateWithFaceMinOpenResult>> r;
    std::int64_t port = 0;
    {
      // The sink lives only in this block, so it is destroyed before the recorded items are read;
      // the port is copied out first because it is the key to those items.
      const bridge::StreamSink sink = recording_sink();
      port = sink.port();
      r = detect_eye_state_for_faces(path, std::move(boxes), &sink, threshold);
    }
    return {std::move(*r), progress_items(port)};
  }
};

// No model is registered here, so success shows that an empty list never reaches the model lookup.
// The sink is passed too, and no record may come from it.
TEST_F(FaceBoxEyeStateTest, NoBoxesProbesTheSizeWithoutModels) {
  const std::string path = write_png("small.png", face_testing::solid_rgb8(40, 30, 0, 0, 255));
  auto [r, items] = with_sink(path, {}, 0.9f);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->eyeState.faceCount, 0);
  EXPECT_EQ(r->eyeState.imageWidth, 40u);
  EXPECT_EQ(r->eyeState.imageHeight, 30u);
  EXPECT_FALSE(r->eyeState.hasClosedEyes);
  EXPECT_TRUE(r->faceMinEyeOpen.empty());
  EXPECT_TRUE(r->faceClosedEyes.empty());
  EXPECT_TRUE(items.empty());
  // An empty list still needs a readable image, since the size probe's error is returned.
  EXPECT_FALSE(detect_eye_state_for_faces(path + ".missing", {}, nullptr, 0.9f).ok());
}

// The photo is decoded first, then the eye classifier is looked for, then the face mesh. Each step
// below repairs one cause and expects the next error to show.
TEST_F(FaceBoxEyeStateTest, DecodeErrorsComeBeforeMissingModelsInOrder) {
  const std::string path = write_png("blue.png", face_testing::solid_rgb8(200, 200, 0, 0, 255));
  const std::vector<bridge::FaceBox> box = {{50, 50, 100, 100}};
  auto undecodable = detect_eye_state_for_faces(path + ".missing", box, nullptr, 0.9f);
  ASSERT_FALSE(undecodable.ok());
  // Nothing is registered yet, so a lookup made before the decode would give exactly this message.
  EXPECT_NE(undecodable.message(), "闭眼检测模型未加载");
  register_eye_models(false, false);
  EXPECT_EQ(detect_eye_state_for_faces(path, box, nullptr, 0.9f).message(), "闭眼检测模型未加载");
  // The first flag stands for the eye classifier and the second for the mesh; with only the mesh
  // there, the classifier's error still shows.
  register_eye_models(false, true);
  EXPECT_EQ(detect_eye_state_for_faces(path, box, nullptr, 0.9f).message(), "闭眼检测模型未加载");
  register_eye_models(true, false);
  EXPECT_EQ(detect_eye_state_for_faces(path, box, nullptr, 0.9f).message(), "FaceMesh模型未加载");
  // Operation 54 passes the errors on unchanged.
  EXPECT_EQ(min_eye_open_for_face_bbox(path, box[0], 0.9f).message(), "FaceMesh模型未加载");
}

TEST_F(FaceBoxEyeStateTest, ThreeBoxesWithTheMiddleUnjudgedGiveSixRecords) {
  // Blue reads as closed, green cannot be judged by this classifier, red is open.
  register_eye_models(true, true, "eye_classifier_green_fails.onnx");
  // Three bands of 300 pixels each. The boxes are 200 wide and start 50 pixels into their band, so
  // each face lies on one colour.
  const std::string path = write_png("bands.png", banded_photo(900, 300, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}));
  auto [r, items] = with_sink(path, {{50, 50, 200, 200}, {350, 50, 200, 200}, {650, 50, 200, 200}}, 0.9f);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->eyeState.faceCount, 3);
  EXPECT_EQ(r->eyeState.imageWidth, 900u);
  EXPECT_EQ(r->eyeState.imageHeight, 300u);
  EXPECT_TRUE(r->eyeState.hasClosedEyes);
  // Two regions for three faces: both eyes of the closed one, and nothing from the other two.
  ASSERT_EQ(r->eyeState.closedEyeRegions.size(), 2u);
  EXPECT_LT(r->eyeState.closedEyeRegions[0].x, 300.0f);  // on the closed face's band
  ASSERT_EQ(r->faceMinEyeOpen.size(), 3u);
  ASSERT_EQ(r->faceClosedEyes.size(), 3u);
  ASSERT_TRUE(r->faceMinEyeOpen[0]);
  EXPECT_LT(*r->faceMinEyeOpen[0], 0.05f);
  EXPECT_TRUE(r->faceClosedEyes[0]);
  // The unjudged face keeps its place with an empty value, so index 2 still belongs to the third
  // box.
  EXPECT_FALSE(r->faceMinEyeOpen[1]);
  EXPECT_FALSE(r->faceClosedEyes[1]);
  ASSERT_TRUE(r->faceMinEyeOpen[2]);
  EXPECT_GT(*r->faceMinEyeOpen[2], 0.95f);
  EXPECT_FALSE(r->faceClosedEyes[2]);

  // Two records for each of three faces. The unjudged middle face has both, because its tile was
  // cut and only the classification failed.
  ASSERT_EQ(items.size(), 6u);
  const char* messages[] = {"正在检查第 1/3 个人脸是否闭眼", "第 1/3 个人脸：闭眼检查已完成",
                            "正在检查第 2/3 个人脸是否闭眼", "第 2/3 个人脸：闭眼检查已完成",
                            "正在检查第 3/3 个人脸是否闭眼", "第 3/3 个人脸：闭眼检查已完成"};
  // One face's closing fraction equals the next face's opening one, so the progress never steps
  // back.
  const double fractions[] = {0.0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].stage, "eye_detection");
    // Integer division pairs the records: items 2 and 3 both give 2, the second face.
    EXPECT_EQ(items[i].current, i / 2 + 1);
    EXPECT_EQ(items[i].total, 3u);
    EXPECT_DOUBLE_EQ(items[i].fraction, fractions[i]);
    EXPECT_EQ(items[i].message, messages[i]);
  }

  // A box wholly outside the photo is judged on the tile clamped into its
  // corner, with both records.
  auto [outside, outside_items] = with_sink(path, {{5000, -900, 120, 120}}, 0.9f);
  ASSERT_TRUE(outside.ok());
  ASSERT_TRUE(outside->faceMinEyeOpen.at(0));
  EXPECT_EQ(outside_items.size(), 2u);
}

// With a total of two digits the counter pads single digits with a space, so "9/10" takes the same
// width as "10/10".
TEST_F(FaceBoxEyeStateTest, TheNinthOfTenBoxesIsRightAligned) {
  register_eye_models();
  const std::string path = write_png("ten.png", face_testing::solid_rgb8(600, 300, 255, 0, 0));
  std::vector<bridge::FaceBox> boxes;
  for (int i = 0; i < 10; ++i) boxes.push_back({float(i * 50), 100, 50, 50});
  auto [r, items] = with_sink(path, boxes, 0.9f);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(items.size(), 20u);
  // Box i owns items 2i and 2i + 1, so the ninth box (i = 8) has items 16 and 17.
  EXPECT_EQ(items[16].message, "正在检查第  9/10 个人脸是否闭眼");
  EXPECT_EQ(items[17].message, "第  9/10 个人脸：闭眼检查已完成");
  EXPECT_EQ(items[19].message, "第 10/10 个人脸：闭眼检查已完成");
  EXPECT_EQ(items[19].fraction, 1.0);
}

TEST_F(FaceBoxEyeStateTest, ThresholdsOutsideZeroToOneActAsNinetyPercent) {
  register_eye_models();
  // Grey 128 reads as closed with a probability near 0.8.
  const std::string path = write_png("grey.png", face_testing::solid_rgb8(300, 300, 128, 128, 128));
  const std::vector<bridge::FaceBox> box = {{75, 75, 150, 150}};
  const struct {
    float threshold;
    // At 0.5 the face is closed, as 0.8 is above it, and at 0.95 it is open. The rest are replaced
    // by 0.9, which 0.8 does not reach; taken literally, 0 and -0.5 would have made the face
    // closed.
    bool closed;
  } cases[] = {{0.5f, true}, {0.95f, false}, {0.0f, false}, {1.0f, false}, {-0.5f, false}, {kNaN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    auto r = detect_eye_state_for_faces(path, box, nullptr, c.threshold);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->faceClosedEyes.at(0), c.closed);
    EXPECT_EQ(r->eyeState.closedEyeRegions.size(), c.closed ? 2u : 0u);
  }
}

TEST_F(FaceBoxEyeStateTest, OpennessOfOneBox) {
  register_eye_models();
  const std::string path = write_png("one.png", blue_red_photo(800, 400));
  // The photo changes from blue to red halfway, at x 400. This box spans x 550 to 700 and lies on
  // red, the open side; the later one spans 100 to 250 on blue.
  auto open = min_eye_open_for_face_bbox(path, {550, 100, 150, 150}, 0.9f);
  ASSERT_TRUE(open.ok()) << open.message();
  EXPECT_GT(*open, 0.95f);
  EXPECT_LT(*open, 1.0f);
  auto closed = min_eye_open_for_face_bbox(path, {100, 100, 150, 150}, 0.9f);
  ASSERT_TRUE(closed.ok());
  EXPECT_LT(*closed, 0.05f);
  register_eye_models(true, true, "eye_classifier_green_fails.onnx");
  const std::string green = write_png("green.png", face_testing::solid_rgb8(300, 300, 0, 255, 0));
  // The detection succeeds here with an empty entry, so this message comes from the single-box
  // operation itself.
  EXPECT_EQ(min_eye_open_for_face_bbox(green, {75, 75, 150, 150}, 0.9f).message(),
            "左右眼分类失败或 tile 内未匹配到人脸");
}

// The two photos differ in width and the runs in face count, so whatever is taken shows which run
// stored it.
TEST_F(FaceBoxEyeStateTest, TheSlotHandsEachStoredResultOutOnce) {
  register_eye_models();
  const std::string two = write_png("slot_two.png", blue_red_photo(800, 400));
  const std::string one = write_png("slot_one.png", face_testing::solid_rgb8(300, 200, 0, 0, 255));
  const auto run = [](const std::string& path, std::vector<bridge::FaceBox> boxes) {
    return detect_eye_state_and_min_open_for_face_bboxes_with_progress(
        path, std::move(boxes), bridge::ProgressSink<bridge::ClusterProgress>(recording_sink()), 0.9f);
  };
  // The fixture emptied the slot, so a take before any run fails.
  EXPECT_EQ(take_eye_state_detection_result_for_face_boxes().message(), "无闭眼检测结果");

  // An empty box list succeeds and stores the photo's size.
  ASSERT_TRUE(run(one, {}).ok());
  auto empty = take_eye_state_detection_result_for_face_boxes();
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->eyeState.faceCount, 0);
  EXPECT_EQ(empty->eyeState.imageWidth, 300u);

  // Two runs without a take: the second one's result; then nothing.
  ASSERT_TRUE(run(two, {{100, 100, 150, 150}, {550, 100, 150, 150}}).ok());
  // A store replaces what is there and does not queue: the 800-wide photo's two faces are lost,
  // and one face on a 300-wide photo is left.
  ASSERT_TRUE(run(one, {{75, 50, 100, 100}}).ok());
  // A failed run leaves the stored result alone.
  EXPECT_FALSE(run(one + ".missing", {{75, 50, 100, 100}}).ok());
  // This take returns the last successful run's result and empties the slot, so the take after it
  // fails again.
  auto taken = take_eye_state_detection_result_for_face_boxes();
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->eyeState.faceCount, 1);
  EXPECT_EQ(taken->eyeState.imageWidth, 300u);
  EXPECT_EQ(take_eye_state_detection_result_for_face_boxes().message(), "无闭眼检测结果");

  // Operation 19 answers what 20 stores.
  const std::vector<bridge::FaceBox> boxes = {{100, 100, 150, 150}, {550, 100, 150, 150}};
  // The direct call does not touch the slot, so the later take can only return what the run
  // stored.
  auto direct = detect_eye_state_and_min_open_for_face_bboxes(two, boxes, 0.9f);
  ASSERT_TRUE(run(two, boxes).ok());
  auto stored = take_eye_state_detection_result_for_face_boxes();
  ASSERT_TRUE(direct.ok());
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(*direct == *stored);
}

// A mark left on the slot's mutex must not block later work: the next store or take clears it,
// logs one warning and carries on.
TEST_F(FaceBoxEyeStateTest, APoisonedSlotRecoversOnTheNextRunAndSaysSo) {
  register_eye_models();
  const std::string path = write_png("poison.png", face_testing::solid_rgb8(300, 200, 0, 0, 255));
  log::testing::ScopedCapture capture;
  eye_result_slot().mutex_for_testing().mark_poisoned_for_testing();
  ASSERT_TRUE(detect_eye_state_and_min_open_for_face_bboxes_with_progress(
                  path, {{75, 50, 100, 100}}, bridge::ProgressSink<bridge::ClusterProgress>(recording_sink()), 0.9f)
                  .ok());
  auto taken = take_eye_state_detection_result_for_face_boxes();
  ASSERT_TRUE(taken.ok()) << taken.message();
  EXPECT_TRUE(taken->faceClosedEyes.at(0));
  // One warning for a store and a take together: the store cleared the mark, so the take found
  // none.
  EXPECT_EQ(capture.count(log::Level::Warn, "eye result"), 1u);

  // A take that finds the mark drops what the slot held and goes on.
  ASSERT_TRUE(detect_eye_state_and_min_open_for_face_bboxes(path, {}, 0.9f).ok());
  eye_result_slot().mutex_for_testing().mark_poisoned_for_testing();
  EXPECT_EQ(take_eye_state_detection_result_for_face_boxes().message(), "无闭眼检测结果");
  // The capture covers the whole test, so 2 is the store's warning plus one from this take.
  EXPECT_EQ(capture.count(log::Level::Warn, "eye result"), 2u);
}

}  // namespace
}  // namespace zv::eye_detection
