// The per-face stage pipeline on scripted steps: outcomes in face order
// whatever their arrival, failing faces left out, missing models, cancel,
// lost faces and stage threads that end abnormally.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/log/log_capture.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/face_stages.hpp"

namespace zv::optimal_group_photo {
namespace {

using namespace std::chrono_literals;
using log::Level;
using log::testing::ScopedCapture;

// Face i sits at x = 40 i; its embedding starts with i, so a face and its
// embedding can be matched after the run.
struct ScriptedSteps final : FaceStageSteps {
  bool detector = true, recognition = true, landmarks = true, eye_models = true;
  // The largest index matches no face, so by default no crop fails or throws.
  FaceIndex failing_crop = ~FaceIndex(0);
  FaceIndex throwing_crop = ~FaceIndex(0);
  bool throw_in_refine = false, throw_in_embed = false;
  // Runs on the refine thread before the arrival is recorded, so a hook that blocks holds up the
  // whole stage.
  std::function<void(FaceIndex)> on_refine;
  // Guards refine_order during the run; the test reads the vector without it, after
  // run_face_stages has joined the threads.
  std::mutex mu;
  std::vector<FaceIndex> refine_order;

  // Inverts the layout of input_of: x = 120 gives face 3. This works after refine too, because the
  // scripted refine leaves the box alone.
  static FaceIndex index_of(const FaceDetection& f) { return FaceIndex(f.box.x / 40); }
  // Later faces wait less, so they overtake earlier ones on a pool of several threads.
  static void stagger(FaceIndex i) { std::this_thread::sleep_for(std::chrono::microseconds((29 - i % 30) * 40)); }

  Result<RoiCrop1024> crop_tile(const Rgb8Image& photo, const FaceDetection& face) override {
    const FaceIndex i = index_of(face);
    // A throw and an error differ downstream: the throw loses the face without an outcome, while
    // the error below still ends in a skipped outcome.
    if (i == throwing_crop) throw std::runtime_error("crop job fault");
    if (i == failing_crop) return make_error("ROI 裁剪参数无效");
    // Face 0 sleeps 29 * 40 = 1160 microseconds and face 29 not at all, which provokes
    // out-of-order arrival.
    stagger(i);
    auto square = image_utils::face_square(photo.width, photo.height, face.box);
    if (!square.ok()) return square.error();
    // The square is computed by the real geometry code, but the tile carries no pixels; no
    // scripted step reads them.
    return RoiCrop1024{Rgb8Image{}, square->x, square->y, square->side};
  }
  bool refine(const RoiCrop1024&, FaceDetection& face, FaceIndex index, const std::string&) override {
    if (throw_in_refine) throw std::runtime_error("refine fault");
    if (on_refine) on_refine(index);
    {
      std::lock_guard<std::mutex> l(mu);
      refine_order.push_back(index);
    }
    if (!detector) return false;
    // Raises the 0.5 set by input_of, so a later 0.9 proves that the refined face was the one
    // passed on.
    face.score = 0.9f;
    return true;
  }
  Result<ChipTensor> chip(const RoiCrop1024&, const FaceDetection& face) override {
    if (!recognition) return make_error(kRecognitionMissingText);
    stagger(index_of(face));
    // The tensor has a shape but no values, which is enough because the scripted embed reads just
    // the face score and the index.
    return ChipTensor{face_cluster::Rgba32fImage(1, 1), FloatTensor{{1, 3, 112, 112}, {}}};
  }
  Result<EmbedVerdict> embed(const PreparedWork& work, float, const std::string&, FaceIndex index) override {
    if (throw_in_embed) throw std::runtime_error("embed fault");
    if (!recognition) return make_error(kRecognitionMissingText);
    std::vector<float> e(512, 0.0f);
    // Slot 0 ties the embedding to its face and slot 1 carries the score seen at embedding time.
    e[0] = float(index);
    e[1] = work.face.score;
    return EmbedVerdict{false, e};
  }
  bool has_landmarks() const override { return landmarks; }
  Status enrich_landmarks(const RoiCrop1024&, FaceDetection& face) override {
    // Dereferences landmarks unchecked, so faces given to these steps need key points, as input_of
    // provides.
    face.landmarks->densePoints = std::vector<bridge::F32Pair>(106, face.landmarks->nose);
    return ok_status();
  }
  bool eye_check_possible() const override { return eye_models; }
  eye_detection::FaceEyeState eye_state(const FaceDetection& face, const Rgb8Image&, const RoiCrop1024* tile,
                                        float) override {
    eye_detection::FaceEyeState s;
    s.face_box = face.box;
    // Odd faces read as closed, and only if a tile arrived, so the closed count also checks that
    // the tile reached the eye step. Each closed face reports two regions.
    s.closed = tile != nullptr && index_of(face) % 2 == 1;
    s.min_open = s.closed ? 0.01f : 0.9f;
    if (s.closed) s.regions = {{face.box.x, face.box.y, 5, 5}, {face.box.x + 10, face.box.y, 5, 5}};
    return s;
  }
};

// Boxes are 30 wide and 40 apart, so they never overlap and each x identifies its face. Callers
// that do not test cancelling leave the task id at 0.
FaceStagesInput input_of(size_t n, uint64_t task = 0) {
  FaceStagesInput in;
  for (size_t i = 0; i < n; ++i) {
    FaceDetection f;
    f.box = {float(40 * i), 100, 30, 30};
    f.score = 0.5f;
    f.landmarks = eye_detection::box_key_points(f.box);
    in.faces.push_back(f);
  }
  // The photo has dimensions but an empty pixel buffer. For 30 faces it is 1300 wide, and the last
  // box ends at 1190, inside it.
  in.photo = std::make_shared<const Rgb8Image>(Rgb8Image{uint32_t(40 * n + 100), 400, {}});
  in.path = "/photos/burst/IMG_0001.jpg";
  in.range = {0.1, 0.15, 0.75};
  in.task_id = task;
  in.detector_scale = 0.5f;
  in.tiled = true;
  in.detect_ms = 12.5;
  return in;
}

TEST(FaceStages, ThirtyFacesComeBackInFaceOrder) {
  ScopedCapture logs;
  auto steps = std::make_shared<ScriptedSteps>();
  FaceStagesInput in = input_of(30);
  in.detect_closed_eyes = true;
  // The reporter is called from stage threads as well as from the calling thread, so the list
  // needs a lock.
  std::mutex mu;
  std::vector<std::pair<std::string, double>> reports;
  in.reporter = [&](std::string_view stage, std::string_view message, double fraction) {
    std::lock_guard<std::mutex> l(mu);
    EXPECT_EQ(stage, "faces");
    reports.emplace_back(std::string(message), fraction);
  };
  // Passes a copy of in, which keeps in.path valid for the comparison further down.
  auto result = run_face_stages(in, steps);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(result->kept, 30u);
  EXPECT_EQ(result->det_faces, 30u);
  EXPECT_EQ(result->pipeline_faces, 30u);
  ASSERT_EQ(result->kept_faces.size(), 30u);
  ASSERT_EQ(result->embeddings.size(), 30u);
  for (size_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result->kept_faces[i].box.x, float(40 * i));
    EXPECT_EQ(result->embeddings[i][0], float(i));
    EXPECT_EQ(result->embeddings[i][1], 0.9f);  // refined before embedding
    EXPECT_EQ(result->kept_faces[i].landmarks->densePoints->size(), 106u);
    EXPECT_EQ(result->kept_faces[i].headYawDeg, 0.0f);
    EXPECT_FALSE(result->kept_faces[i].faceParsing);
  }
  // Every face reached refine once, in whatever order the crop pool let it.
  std::vector<FaceIndex> arrived = steps->refine_order;
  // Arrival order depends on the pool, so the list is sorted first; equality with 0 to 29 then
  // rules out both gaps and repeats.
  std::sort(arrived.begin(), arrived.end());
  for (size_t i = 0; i < arrived.size(); ++i) EXPECT_EQ(arrived[i], i);
  EXPECT_EQ(arrived.size(), 30u);
  EXPECT_EQ(result->eye_batch.path, in.path);
  EXPECT_EQ(result->eye_batch.eyeState.faceCount, 30);
  // Two regions for each of the odd faces: 15 * 2 = 30.
  EXPECT_EQ(result->eye_batch.eyeState.closedEyeRegions.size(), 30u);  // 15 closed faces
  EXPECT_EQ(result->eye_batch.faceClosedEyes[1], true);
  EXPECT_EQ(result->eye_batch.faceClosedEyes[2], false);
  EXPECT_FALSE(result->eye_batch.error);
  EXPECT_EQ(result->detector_scale, 0.5f);
  EXPECT_TRUE(result->tiled);
  EXPECT_EQ(result->detect, 12.5);
  EXPECT_GE(result->crop_wall, 0.0);
  EXPECT_GT(result->refine + result->prep_sum + result->embed + result->lm106 + result->eye, 0.0);

  // One report for each of the 30 faces plus the closing one from the calling thread.
  ASSERT_EQ(reports.size(), 31u);
  EXPECT_EQ(reports.back().first, "正在整理检测结果");
  EXPECT_DOUBLE_EQ(reports.back().second, 0.99);
  for (const auto& report : reports) EXPECT_LE(report.second, 0.99);
  // The full count must show up once; two faces finishing together must not both report 30/30.
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.first == "已处理30/30张人脸"; }),
            1);
  EXPECT_EQ(logs.count(Level::Info, "[ogp 导入] IMG_0001.jpg outcome=30/30 faces_done=30 进入收尾"), 1u);
  for (const char* stage : {"crop", "refine", "prep", "gpu enrich"})
    EXPECT_EQ(logs.count(Level::Info, std::string("[ogp 导入] IMG_0001.jpg 等待 ") + stage + " 结束"), 1u);
  EXPECT_EQ(logs.count(Level::Info, "[ogp 导入] IMG_0001.jpg 流水线收尾完成"), 1u);
  EXPECT_EQ(logs.count("人脸流水线未收齐"), 0u);
}

TEST(FaceStages, AFailingCropLeavesOnlyThatFaceOut) {
  ScopedCapture logs;
  auto steps = std::make_shared<ScriptedSteps>();
  // Face 3 sits at x = 120, the position checked for below.
  steps->failing_crop = 3;
  // The failed crop still travels on as a skipped face and yields an outcome, so the photo
  // succeeds with 8 detected and 7 kept.
  auto result = run_face_stages(input_of(8), steps);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(result->det_faces, 8u);
  EXPECT_EQ(result->kept, 7u);
  for (const auto& f : result->kept_faces) EXPECT_NE(f.box.x, 120.0f);
  EXPECT_EQ(logs.count(Level::Warn, "[ogp 导入] 裁剪 tile 失败 face#3: ROI 裁剪参数无效"), 1u);
  EXPECT_EQ(logs.count(Level::Debug, "[ogp 导入] 跳过人脸 face#3"), 1u);
  EXPECT_EQ(logs.count("跳过人脸"), 1u);
  // Closed-eye check off: the eye output holds only the path.
  EXPECT_EQ(result->eye_batch.path, "/photos/burst/IMG_0001.jpg");
  EXPECT_EQ(result->eye_batch.eyeState.faceCount, 0);
  EXPECT_TRUE(result->eye_batch.faceMinEyeOpen.empty());
}

TEST(FaceStages, MissingModelsSkipFacesOrSteps) {
  {
    SCOPED_TRACE("no recognition model");
    ScopedCapture logs;
    auto steps = std::make_shared<ScriptedSteps>();
    steps->recognition = false;
    auto result = run_face_stages(input_of(5), steps);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(result->kept, 0u);
    EXPECT_EQ(logs.count(Level::Warn, ": 人脸识别模型未加载"), 5u);
    EXPECT_EQ(logs.count(Level::Warn, "[ogp 导入] 112 对齐/tensor 失败 face#"), 5u);
    // Skipped faces count as finished. That is what separates a photo with nothing kept, which is
    // a success, from one with lost faces, which is an error.
    EXPECT_EQ(logs.count("outcome=5/5 faces_done=5 进入收尾"), 1u);
    // Preparation that fails is timed as well.
    EXPECT_GT(result->prep_sum, 0.0);
  }
  {
    SCOPED_TRACE("no detector");
    ScopedCapture logs;
    auto steps = std::make_shared<ScriptedSteps>();
    steps->detector = false;
    auto result = run_face_stages(input_of(5), steps);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(result->kept, 0u);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(logs.count(Level::Debug, "[ogp 导入] ROI 重检失败 face#" + std::to_string(i)), 1u);
  }
  {
    SCOPED_TRACE("no landmark or eye models");
    auto steps = std::make_shared<ScriptedSteps>();
    steps->landmarks = false;
    steps->eye_models = false;
    FaceStagesInput in = input_of(4);
    in.detect_closed_eyes = true;
    auto result = run_face_stages(in, steps);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(result->kept, 4u);
    EXPECT_FALSE(result->kept_faces[0].landmarks->densePoints);
    // With the check switched on, missing eye models surface as an error text in the eye output,
    // while the faces themselves are kept.
    EXPECT_EQ(result->eye_batch.error, "闭眼检测模型未加载");
    EXPECT_EQ(result->eye_batch.eyeState.faceCount, 0);
  }
}

TEST(FaceStages, ACancelReturnsOnlyAfterTheStagesEnded) {
  // The guard registers a live task whose id the stages can poll; it has to stay alive until the
  // run has returned.
  auto guard = face_cluster::service::register_task(face_cluster::service::kOgpImportTask);
  const uint64_t task = guard.id();
  auto steps = std::make_shared<ScriptedSteps>();
  std::promise<void> reached;
  std::atomic<bool> refine_returned{false};
  steps->on_refine = [&](FaceIndex index) {
    // Acting on one index matters because a promise may be fulfilled only once.
    if (index != 5) return;
    reached.set_value();
    while (!face_cluster::service::is_task_cancelled(task)) std::this_thread::sleep_for(1ms);
    // Keeps the refine thread busy well after the cancel.
    std::this_thread::sleep_for(50ms);
    // Set after the extra 50 ms, so finding it true once the call has returned shows that the
    // refine thread was waited for and not abandoned.
    refine_returned = true;
  };
  // Waits until refine is busy with face 5, so the cancel lands in the middle of the run. The
  // lambda owns the future by move and is mutable because waiting happens through that captured
  // object.
  std::thread canceller([&, seen = reached.get_future()]() mutable {
    seen.wait();
    face_cluster::service::cancel_tasks_of_type(face_cluster::service::kOgpImportTask);
  });
  auto result = run_face_stages(input_of(30, task), steps);
  EXPECT_TRUE(refine_returned.load());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "任务已取消");
  { auto ended = std::move(guard); }
  canceller.join();
}

TEST(FaceStages, LostFacesAndStagePanicsFailThePhoto) {
  {
    SCOPED_TRACE("a crop job ends abnormally");
    ScopedCapture logs;
    auto steps = std::make_shared<ScriptedSteps>();
    // The throw hits a pool job, not a stage thread, so all joins succeed and the loss shows only
    // in the count: 5 outcomes for 6 faces.
    steps->throwing_crop = 2;
    auto result = run_face_stages(input_of(6), steps);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), "人脸流水线未完成: outcome 5/6 faces_done 5");
    EXPECT_EQ(logs.count(Level::Warn, "[ogp 导入] IMG_0001.jpg 人脸流水线未收齐 outcome=5/6 faces_done=5"), 1u);
  }
  {
    SCOPED_TRACE("refine");
    auto steps = std::make_shared<ScriptedSteps>();
    // Outcomes are missing here too, but the failed join is checked before the count, so the
    // message names the stage.
    steps->throw_in_refine = true;
    EXPECT_EQ(run_face_stages(input_of(6), steps).message(), "refine 线程异常退出");
  }
  {
    SCOPED_TRACE("gpu enrich");
    auto steps = std::make_shared<ScriptedSteps>();
    // Crop, refine and prep must still end normally after their consumer has gone; if one of them
    // failed, its message would come first.
    steps->throw_in_embed = true;
    EXPECT_EQ(run_face_stages(input_of(6), steps).message(), "GPU enrich 线程异常退出");
  }
}

TEST(FaceStages, OneFaceAndAPhotoWithoutPixels) {
  auto steps = std::make_shared<ScriptedSteps>();
  auto one = run_face_stages(input_of(1), steps);
  ASSERT_TRUE(one.ok()) << one.message();
  EXPECT_EQ(one->kept, 1u);

  // The registry's steps cut tiles from the photo: none without pixels.
  ScopedCapture logs;
  FaceStagesInput in = input_of(3);
  // A default image has no pixels, so each crop returns an error before a model is needed, and the
  // registry's steps can run here with none loaded.
  in.photo = std::make_shared<const Rgb8Image>();
  auto empty = run_face_stages(in);
  // Losing every face to ordinary errors is still a successful run with an empty result.
  ASSERT_TRUE(empty.ok()) << empty.message();
  EXPECT_EQ(empty->kept, 0u);
  EXPECT_EQ(logs.count(Level::Warn, ": ROI 裁剪参数无效"), 3u);
}

}  // namespace
}  // namespace zv::optimal_group_photo
