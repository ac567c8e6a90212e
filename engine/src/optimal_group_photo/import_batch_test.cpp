// The import batch with a scripted per-photo analysis on generated JPEGs:
// records, slots, endings, cancellation and the result slot's take.

#include "optimal_group_photo/import_batch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/image/image_test_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"

namespace zv::optimal_group_photo {
namespace {

using bridge::OgpImportImageProgress;
using bridge::OgpImportPipelineImageInput;

// Collects the progress of a batch. The callback from post() runs on the worker threads and holds
// a pointer to this object, so a Records must outlive the batch it is passed to.
struct Records {
  std::mutex mu;
  std::vector<OgpImportImageProgress> all;
  ImportProgressPost post() {
    return [this](const OgpImportImageProgress& p) {
      std::lock_guard<std::mutex> l(mu);
      all.push_back(p);
    };
  }
  // Reads without the lock, as of() does, so both belong after the batch has returned.
  std::vector<OgpImportImageProgress> finals() {
    std::vector<OgpImportImageProgress> out;
    for (const auto& p : all) {
      if (p.stage == "completed" || p.stage == "failed") out.push_back(p);
    }
    return out;
  }
  std::vector<OgpImportImageProgress> of(const std::string& path) {
    std::vector<OgpImportImageProgress> out;
    for (const auto& p : all) {
      if (p.path == path) out.push_back(p);
    }
    return out;
  }
};

// One face per photo; the file name picks a failure.
Result<PhotoFaceResult> scripted(PhotoFacesInput in) {
  const std::string name = file_name_of(in.path);
  // The three failures leave by different routes: a thrown exception, an ordinary error, and the
  // exact text that the import takes for a cancellation and not for a failure.
  if (name.starts_with("panic")) throw std::runtime_error("boom");
  if (name.starts_with("broken")) return make_error("模型坏了");
  if (name.starts_with("cancel")) return make_error("任务已取消");
  PhotoFaceResult r;
  FaceDetection f;
  f.box = {1, 2, 60, 60};
  r.kept_faces = {f};
  r.embeddings = {std::vector<float>(512, 0.5f)};
  r.eye_batch.path = in.path;
  r.det_faces = r.kept = 1;
  r.pipeline_faces = 1;
  r.detector_scale = 0.5f;
  // Reports just past the start of the range it was given, so the record falls after the ones for
  // opening and reading.
  if (in.reporter) in.reporter("faces", "正在找出每张人脸", in.range.base + 0.01);
  return r;
}

class ImportBatch : public ::testing::Test {
 protected:
  // Also empties the result slot, so that a take in this test cannot return what an earlier test
  // left behind.
  void SetUp() override {
    testing_set_photo_analyser(scripted);
    dir_ = testing_image::temp_dir("ogp_import");
    (void)import_pipeline_result().take();
  }
  // The analyser is global and would outlast the test; an empty one brings the real analysis back.
  void TearDown() override { testing_set_photo_analyser({}); }

  // Writes a real 64x48 JPEG, because opening and decoding are not scripted; the tests check for
  // this size in the results.
  std::string jpeg(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    testing_image::write_file(path, testing_image::make_jpeg(testing_image::pattern(64, 48), 90));
    return path;
  }
  static OgpImportPipelineImageInput input(std::string path) {
    OgpImportPipelineImageInput in;
    in.path = std::move(path);
    return in;
  }
  // Runs a batch to its end and takes its output, which empties the result slot.
  bridge::OgpImportPipelineBatchOutput run(std::vector<OgpImportPipelineImageInput> inputs, Records& records,
                                           bool eyes = false) {
    const Status s = run_import_batch(std::move(inputs), 0.9f, eyes, 0.4f, records.post());
    EXPECT_TRUE(s.ok()) << s.message();
    auto out = import_pipeline_result().take();
    EXPECT_TRUE(out.ok());
    // ASSERT cannot be used in a function that returns a value, so a failed take is recorded above
    // and an empty output goes back to the caller.
    return out.ok() ? std::move(out).value() : bridge::OgpImportPipelineBatchOutput{};
  }

  std::string dir_;
};

TEST_F(ImportBatch, FivePhotosEndOnceEachWithDistinctDoneInInputOrder) {
  std::vector<OgpImportPipelineImageInput> inputs;
  for (int i = 0; i < 5; ++i) inputs.push_back(input(jpeg("p" + std::to_string(i) + ".jpg")));
  Records records;
  log::testing::ScopedCapture capture;
  const auto out = run(inputs, records);
  ASSERT_EQ(out.imageResults.size(), 5u);
  ASSERT_EQ(out.eyeResults.size(), 5u);
  // Workers finish in no fixed order, so the counts are compared as a set. Five final records
  // holding exactly 1 to 5 show that no count was skipped or given twice.
  std::set<uint32_t> done;
  for (const auto& p : records.finals()) {
    EXPECT_EQ(p.stage, "completed");
    EXPECT_EQ(p.message, "已完成");
    EXPECT_EQ(p.fraction, 1.0);
    done.insert(p.doneImages);
  }
  EXPECT_EQ(records.finals().size(), 5u);
  EXPECT_EQ(done, (std::set<uint32_t>{1, 2, 3, 4, 5}));
  for (const auto& p : records.all) EXPECT_EQ(p.totalImages, 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto& r = out.imageResults[i];
    // Output order follows the inputs, whatever order the photos finished in.
    EXPECT_EQ(r.path, inputs[i].path);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.faces.size(), 1u);
    EXPECT_EQ(r.imageWidth, 64u);
    EXPECT_EQ(r.imageHeight, 48u);
    EXPECT_EQ(r.fileSize, std::filesystem::file_size(inputs[i].path));
    ASSERT_TRUE(r.detectDiag);
    EXPECT_EQ(r.detectDiag->keptCount, 1u);
    // Each photo: queued, started ("正在打开照片" then "正在读取照片" at base), faces, completed.
    const auto mine = records.of(inputs[i].path);
    // Stops here if records are missing, since the checks below index into the list.
    ASSERT_GE(mine.size(), 4u);
    EXPECT_EQ(mine.front().stage, "queued");
    EXPECT_EQ(mine.front().message, "排队等待");
    EXPECT_EQ(mine[1].stage, "started");
    EXPECT_EQ(mine[1].message, "正在打开照片");
    EXPECT_EQ(mine.back().stage, "completed");
  }
  EXPECT_EQ(capture.count(log::Level::Info, "[ogp 导入][perf] p0.jpg 64x48 det_faces=1 kept=1 gpu="), 1u);
  EXPECT_EQ(capture.count(log::Level::Info, "[ogp 导入][perf] 批量完成 images=5 wall="), 1u);
  EXPECT_EQ(capture.count("cancel=false"), 1u);
  // Taken once: the second take finds nothing.
  auto again = import_pipeline_result().take();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "无 OGP 导入流水线结果");
}

TEST_F(ImportBatch, EveryFailureEndsItsPhotoAndTheBatchCompletes) {
  // `message` is what the last progress record shows the user; `error_prefix` is how the error
  // stored in the result begins.
  struct Case {
    std::string name;
    bool exists;
    std::string message, error_prefix;
  } cases[] = {
      {"missing.jpg", false, "照片打不开，已跳过", "打开照片失败: "},
      {"broken.jpg", true, "处理失败", "找人脸失败: 模型坏了"},
      {"cancel.jpg", true, "已取消", "任务已取消"},
      {"panic.jpg", true, "处理异常", "处理异常: "},
      {"empty.jpg", true, "照片打不开，已跳过", "打开照片失败: "},
  };
  std::vector<OgpImportPipelineImageInput> inputs;
  for (const auto& c : cases) {
    std::string path = c.exists ? jpeg(c.name) : dir_ + "/" + c.name;
    // Replaces the valid JPEG with zero bytes: the file exists, yet it must end like a missing
    // one.
    if (c.name == "empty.jpg") testing_image::write_file(path, {});
    inputs.push_back(input(path));
  }
  // A good photo after all the bad ones shows that the workers carry on past failures.
  inputs.push_back(input(jpeg("fine.jpg")));
  Records records;
  log::testing::ScopedCapture capture;
  const auto out = run(inputs, records);
  ASSERT_EQ(out.imageResults.size(), inputs.size());
  std::set<uint32_t> done;
  for (const auto& p : records.finals()) done.insert(p.doneImages);
  EXPECT_EQ(records.finals().size(), inputs.size());
  EXPECT_EQ(done.size(), inputs.size());
  // The last element of the ordered set is its largest. Six finals with six distinct counts and a
  // maximum of 6 mean that failed photos count as done just like completed ones.
  EXPECT_EQ(*done.rbegin(), uint32_t(inputs.size()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto mine = records.of(inputs[i].path);
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine.back().stage, "failed");
    EXPECT_EQ(mine.back().message, cases[i].message);
    const auto& r = out.imageResults[i];
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->starts_with(cases[i].error_prefix)) << *r.error;
    EXPECT_TRUE(r.faces.empty());
    EXPECT_FALSE(r.detectDiag);
    // A failed photo still gets an eye row with its path and no faces, which keeps the two lists
    // aligned by index.
    EXPECT_EQ(out.eyeResults[i].path, inputs[i].path);
    EXPECT_EQ(out.eyeResults[i].eyeState.faceCount, 0);
  }
  // Index 3 is panic.jpg; the text of the exception is carried into the stored error.
  EXPECT_EQ(*out.imageResults[3].error, "处理异常: boom");
  EXPECT_EQ(out.imageResults[1].imageWidth, 64u);  // decoded before the analysis failed
  EXPECT_FALSE(out.imageResults.back().error);
  EXPECT_EQ(capture.count(log::Level::Error, "[ogp 导入] 处理图片异常，已跳过: "), 1u);
  EXPECT_EQ(capture.count(log::Level::Warn, "[ogp 导入] 人脸处理失败 "), 1u);
  // One for missing.jpg and one for empty.jpg.
  EXPECT_EQ(capture.count(log::Level::Warn, "[ogp 导入] 打开照片失败 "), 2u);
  EXPECT_EQ(capture.count("人脸处理失败 " + inputs[2].path), 0u);  // a cancelled analysis is no failure
}

TEST_F(ImportBatch, RawSourceWithItsWorkingJpegIsNotDevelopedAgain) {
  OgpImportPipelineImageInput raw = input(dir_ + "/IMG_1.dng");  // never read: its JPEG exists
  raw.workingPath = jpeg("IMG_1.jpg");
  OgpImportPipelineImageInput plain = input(jpeg("plain.jpg"));
  plain.workingPath = jpeg("plain_work.jpg");
  Records records;
  // The one run in this file with closed-eye detection on, so the batch also goes through the eye
  // model warm-up.
  const auto out = run({raw, plain}, records, true);
  ASSERT_EQ(out.imageResults.size(), 2u);
  EXPECT_EQ(out.imageResults[0].path, *raw.workingPath);
  EXPECT_FALSE(out.imageResults[0].error);
  const auto mine = records.of(raw.path);  // progress keeps the source path
  // Stays at -1 if no "raw" record arrives; otherwise the loop leaves the fraction of the last one
  // here.
  double raw_end = -1;
  // 0 stands for "not found yet", which works because a photo's first record is "queued" and never
  // "started".
  size_t started_at = 0;
  for (size_t i = 0; i < mine.size(); ++i) {
    if (mine[i].stage == "raw") raw_end = mine[i].fraction;
    if (mine[i].stage == "started" && started_at == 0) started_at = i;
  }
  EXPECT_DOUBLE_EQ(raw_end, 0.04);
  // Opening begins at the fraction where the RAW step ended, so the progress does not jump back.
  EXPECT_EQ(mine[started_at].fraction, 0.04);
  EXPECT_EQ(mine.back().stage, "completed");
  // A JPEG source with a working file: no RAW step, opened from the working file at 0.
  EXPECT_EQ(out.imageResults[1].path, *plain.workingPath);
  for (const auto& p : records.of(plain.path)) {
    EXPECT_NE(p.stage, "raw");
    if (p.message == "正在打开照片") {
      EXPECT_EQ(p.fraction, 0.0);
    }
  }
}

TEST_F(ImportBatch, EmptyBatchStoresTwoEmptyLists) {
  Records records;
  const auto out = run({}, records);
  EXPECT_TRUE(out.imageResults.empty());
  EXPECT_TRUE(out.eyeResults.empty());
  EXPECT_TRUE(records.all.empty());
}

TEST_F(ImportBatch, CancelMidBatchLeavesCancelledRowsAndSaysSo) {
  // The delay keeps photos waiting: at most 16 workers share 40 photos, so many are still untaken
  // when the first one completes.
  testing_set_photo_analyser([](PhotoFacesInput in) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return scripted(std::move(in));
  });
  std::vector<OgpImportPipelineImageInput> inputs;
  for (int i = 0; i < 40; ++i) inputs.push_back(input(jpeg("c" + std::to_string(i) + ".jpg")));
  Records records;
  log::testing::ScopedCapture capture;
  std::thread canceller([&] {
    // Once the first photo has ended, cancel.
    for (;;) {
      {
        // The workers are appending to the list at this moment, so it is read under their lock.
        // The sleep comes after the lock is released, or posting would stall.
        std::lock_guard<std::mutex> l(records.mu);
        bool ended = false;
        // Only "completed" counts, which guarantees at least one row without an error in the
        // output.
        for (const auto& p : records.all) ended = ended || p.stage == "completed";
        if (ended) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel_ogp_import_tasks();
  });
  const auto out = run(inputs, records);
  canceller.join();
  ASSERT_EQ(out.imageResults.size(), 40u);
  size_t cancelled = 0, completed = 0;
  for (const auto& r : out.imageResults) {
    if (r.error && *r.error == "任务已取消") ++cancelled;
    if (!r.error) ++completed;
  }
  EXPECT_GT(completed, 0u);
  EXPECT_GT(cancelled, 0u);
  // Leaves no room for a third ending: each of the 40 rows is either complete or carries the
  // cancellation text.
  EXPECT_EQ(cancelled + completed, 40u);
  // Photos cancelled before they were taken post nothing at all.
  size_t silent = 0;
  for (const auto& in : inputs) silent += records.of(in.path).empty() ? 1 : 0;
  EXPECT_GT(silent, 0u);
  EXPECT_EQ(capture.count("cancel=true"), 1u);
}

TEST_F(ImportBatch, ASecondBatchWaitsForTheFirstToStoreItsOutput) {
  testing_set_photo_analyser([](PhotoFacesInput in) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return scripted(std::move(in));
  });
  std::vector<OgpImportPipelineImageInput> first;
  for (int i = 0; i < 6; ++i) first.push_back(input(jpeg("first" + std::to_string(i) + ".jpg")));
  const std::string second = jpeg("second.jpg");
  Records records;  // both batches post here, in arrival order
  // Works on a copy of `first` and posts into the shared records, where arrival order tells the
  // batches apart.
  std::thread a([&] { EXPECT_TRUE(run_import_batch(first, 0.9f, false, 0.4f, records.post()).ok()); });
  for (;;) {  // the first batch is under way
    {
      std::lock_guard<std::mutex> l(records.mu);
      // Progress is posted only from inside a batch, so one record proves that the first batch
      // already holds the guard.
      if (!records.all.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(run_import_batch({input(second)}, 0.9f, false, 0.4f, records.post()).ok());
  a.join();
  size_t first_finals = 0;
  bool second_seen = false;
  for (const auto& p : records.all) {
    if (p.path == second) {
      second_seen = true;
      // Checked at every record of the second batch, the earliest included: by then all 6 photos
      // of the first must have completed.
      EXPECT_EQ(first_finals, 6u) << "the second batch ran beside the first";
    } else if (p.stage == "completed") {
      ++first_finals;
    }
  }
  EXPECT_TRUE(second_seen);
  // The first output was never taken; the second store replaced it.
  auto out = import_pipeline_result().take();  // the batch that finished last
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->imageResults.size(), 1u);
  EXPECT_EQ(out->imageResults[0].path, second);
}

TEST_F(ImportBatch, PoisonedLocksAreRebuiltOnTheNextCall) {
  // Stores a value first, so that the failing take below is due to the broken lock and not to an
  // empty slot.
  import_pipeline_result().store({});
  import_pipeline_result().mutex_for_testing().mark_poisoned_for_testing();
  import_pipeline_guard().mark_poisoned_for_testing();
  log::testing::ScopedCapture capture;
  // This take repairs the lock of the result slot; the guard stays broken until the batch below
  // locks it.
  auto taken = import_pipeline_result().take();
  ASSERT_FALSE(taken.ok());  // the value behind a broken lock is dropped
  EXPECT_EQ(taken.message(), "无 OGP 导入流水线结果");
  Records records;
  const auto out = run({input(jpeg("after.jpg"))}, records);
  EXPECT_EQ(out.imageResults.size(), 1u);
  EXPECT_EQ(capture.count(log::Level::Warn, "ogp import pipeline guard"), 1u);
  // The search text is also the beginning of the guard's message, so the 2 is one warning for the
  // result slot plus the one for the guard counted above.
  EXPECT_EQ(capture.count(log::Level::Warn, "ogp import pipeline"), 2u);
}

TEST(ImportBudget, RequestsAndWorkerCapacity) {
  OgpImportPipelineImageInput known;
  known.path = "/nowhere/a.jpg";
  known.sourceWidth = 4000;
  known.sourceHeight = 3000;
  EXPECT_EQ(photo_decode_request(known), 360606720u);
  known.sourceHeight.reset();  // header read instead; nothing there
  // A width alone is not enough. With no file to read a header from, only the fixed part of the
  // request remains.
  EXPECT_EQ(photo_decode_request(known), kPhotoFixedBytes);
  known.sourceWidth = 0xFFFFFFFF;
  known.sourceHeight = 0xFFFFFFFF;
  // The product of the two sides is 2^64 − 2^33 + 1 and still fits in 64 bits; anything larger
  // must stop at the maximum and not wrap to a small request.
  EXPECT_EQ(photo_decode_request(known), UINT64_MAX);
  // 8 logical processors give 6 crop threads, 32 are capped at 12, and 2 give one. 300 MiB less 11
  // stays above the floor, 260 less 11 falls below it, and a plan of 0 must not wrap.
  struct Case {
    uint64_t planned;
    uint32_t logical;
    uint64_t capacity;
  } cases[] = {{2ull << 30, 8, (2ull << 30) - 6 * kCropThreadReserve},
               {4ull << 30, 32, (4ull << 30) - 12 * kCropThreadReserve},
               {300ull << 20, 2, (300ull << 20) - kCropThreadReserve},
               {260ull << 20, 2, kMinWorkerBudget},
               {0, 1, kMinWorkerBudget}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planned);
    EXPECT_EQ(worker_decode_capacity(c.planned, c.logical), c.capacity);
  }
  EXPECT_EQ(import_thread_name(3), "ogp-import-3");
}

}  // namespace
}  // namespace zv::optimal_group_photo
