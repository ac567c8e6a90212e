#include "face_cluster/face_batch_beside.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

#include <unistd.h>

#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/inference/model_registry.hpp"
#include "face_cluster/cluster_result_slot.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/recognition.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {
namespace {

using face_testing::model_slot;

// The batch's three stand-in models registered as the program loads them,
// and a folder of small photos with a painted face, the one at `cut` cut
// short inside its headers.
class FaceBatchBeside : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* ids[] = {detection::kModelId, recognition::kModelId, quality::kModelId};
    inference_testing::reset_switches({ids[0], ids[1], ids[2]});
    model_registry::register_model_handle(
        ids[0], slot_handle(ModelKind::FaceDetection, model_slot(ids[0], "face_detection.onnx")));
    model_registry::register_model_handle(
        ids[1], slot_handle(ModelKind::FaceRecognition, model_slot(ids[1], "face_recognition.onnx")));
    model_registry::register_model_handle(ids[2],
                                          slot_handle(ModelKind::FaceQuality, model_slot(ids[2], "face_quality.onnx")));
    dir_ = std::filesystem::temp_directory_path() / ("zv_beside_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    for (const char* id : {detection::kModelId, recognition::kModelId, quality::kModelId})
      model_registry::remove_model_handle(id);
    std::filesystem::remove_all(dir_);
  }

  std::vector<std::string> photos(size_t n, size_t cut) const {
    Rgb8Image image = face_testing::solid_rgb8(640, 480, 40, 40, 40);
    face_testing::paint_face(image, 240, 120, 160, 160);
    auto jpeg = image_utils::encode_jpeg(image, 90, 0);
    if (!jpeg) ADD_FAILURE() << jpeg.message();
    std::vector<std::string> paths;
    for (size_t i = 0; i < n && jpeg; ++i) {
      paths.push_back((dir_ / ("p" + std::to_string(i) + ".jpg")).string());
      std::ofstream(paths.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(i == cut ? 300 : jpeg->size()));
    }
    return paths;
  }

  const bridge::ProgressSink<bridge::ClusterProgress> sink_{bridge::StreamSink(1)};
  std::filesystem::path dir_;
};

// The batch and the analysis beside it each do every photo and name the
// damaged one; the thumbnails' share of the batch's decodes comes once for
// each photo that decodes.
TEST_F(FaceBatchBeside, EachLineDoesEveryPhotoAndNamesTheDamagedOne) {
  const auto paths = photos(6, 2);
  ASSERT_EQ(paths.size(), 6u);
  std::mutex lock;
  std::multiset<std::string> lent;
  std::vector<std::optional<std::string>> analysed(paths.size());
  BesideWork work;
  work.lent = [&](const std::string& path, const DecodedImage&) {
    const std::lock_guard guard(lock);
    lent.insert(path);
  };
  work.beside = [&](size_t i) {
    // Work that reads the photo itself, as the smart-pick analysis does.
    auto own = image_utils::open_image(paths[i]);
    analysed[i] = own ? "" : own.message();
  };
  work.threads = 3;
  const BesideRun run = run_face_batch_beside(paths, 0.55, false, sink_, {}, work);
  ASSERT_TRUE(run.batch) << run.batch.message();
  ASSERT_TRUE(run.batch->success) << run.batch->message.value_or("");
  auto stored = take_cluster_result();
  ASSERT_TRUE(stored) << stored.message();
  ASSERT_EQ(stored->imageResults.size(), paths.size());
  EXPECT_EQ(run.beside_done, paths.size());
  EXPECT_TRUE(run.beside_error.empty()) << run.beside_error;
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const bool damaged = i == 2;
    EXPECT_EQ(lent.count(paths[i]), damaged ? 0u : 1u);
    ASSERT_TRUE(analysed[i].has_value());
    EXPECT_EQ(analysed[i]->empty(), !damaged) << *analysed[i];
    const auto& image = stored->imageResults[i];
    EXPECT_EQ(image.path, paths[i]);
    EXPECT_EQ(image.error.has_value(), damaged);
  }
}

// A batch cancelled in the middle and a fault of the work beside it: the
// run returns with every thread ended, the side threads taking no further
// photos once the batch was cancelled or their work failed.
TEST_F(FaceBatchBeside, ACancelOrAFaultEndsEveryThread) {
  const auto paths = photos(24, 5);
  ASSERT_EQ(paths.size(), 24u);
  enum class Stop { BatchCancelled, SideFault };
  for (const Stop stop : {Stop::BatchCancelled, Stop::SideFault}) {
    SCOPED_TRACE(stop == Stop::BatchCancelled ? "cancelled" : "fault");
    std::promise<void> cancel_called, batch_ended;
    std::shared_future<void> called = cancel_called.get_future().share(), ended = batch_ended.get_future().share();
    std::future<uint64_t> cancelling;
    std::once_flag cancel_once;
    std::atomic<size_t> side_calls{0};
    BesideWork work;
    work.lent = [&](const std::string& path, const DecodedImage&) {
      if (stop != Stop::BatchCancelled) return;
      const size_t i = size_t(std::find(paths.begin(), paths.end(), path) - paths.begin());
      // The photos after the fourth wait for the cancel, so it lands in the
      // middle however the threads are scheduled.
      if (i > 3) called.wait();
      if (i != 3) return;
      // From a thread of its own: the cancel waits for the batch to end.
      std::call_once(cancel_once, [&] {
        cancelling = std::async(std::launch::async, [&] {
          cancel_called.set_value();
          const uint64_t waited = cancel_tasks_of_type(kFaceClusteringTask);
          batch_ended.set_value();
          return waited;
        });
      });
    };
    work.beside = [&](size_t i) {
      ++side_calls;
      if (stop == Stop::SideFault && i == 1) throw std::runtime_error("side fault");
      // The first photo's work outlasts the cancelled batch, as a slow one would.
      if (stop == Stop::BatchCancelled && i == 0) ended.wait();
    };
    work.threads = 1;
    const BesideRun run = run_face_batch_beside(paths, 0.55, false, sink_, {}, work);
    ASSERT_TRUE(run.batch) << run.batch.message();
    if (stop == Stop::BatchCancelled) {
      ASSERT_TRUE(cancelling.valid());
      cancelling.get();
      EXPECT_FALSE(run.batch->success);
      EXPECT_EQ(run.batch->message.value_or(""), "已取消");
      // Photo 0, and at most the one taken before the stop was seen.
      EXPECT_LE(side_calls.load(), 2u);
      EXPECT_TRUE(run.beside_error.empty()) << run.beside_error;
      EXPECT_TRUE(take_cluster_result());
    } else {
      EXPECT_TRUE(run.batch->success) << run.batch->message.value_or("");
      EXPECT_EQ(side_calls.load(), 2u);
      EXPECT_EQ(run.beside_done, 1u);
      EXPECT_EQ(run.beside_error, "side fault");
      auto stored = take_cluster_result();
      ASSERT_TRUE(stored) << stored.message();
      EXPECT_TRUE(stored->imageResults[5].error.has_value());
    }
    EXPECT_LT(run.beside_done, paths.size());
  }
}

// One side thread while the batch runs, a second once it has ended: the
// second takes the next photo while the first is still on its own.
TEST_F(FaceBatchBeside, SideThreadsAreAddedOnceTheBatchHasEnded) {
  const auto paths = photos(4, 99);
  ASSERT_EQ(paths.size(), 4u);
  std::promise<void> second_done;
  std::future<void> second = second_done.get_future();
  std::atomic<bool> second_came{false};
  BesideWork work;
  work.beside = [&](size_t i) {
    if (i == 1) second_done.set_value();
    if (i == 0) second_came = second.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  };
  work.threads = 1;
  work.threads_after_batch = 2;
  const BesideRun run = run_face_batch_beside(paths, 0.55, false, sink_, {}, work);
  ASSERT_TRUE(run.batch) << run.batch.message();
  EXPECT_TRUE(run.batch->success);
  EXPECT_TRUE(second_came);
  EXPECT_EQ(run.beside_done, paths.size());
  EXPECT_TRUE(take_cluster_result());
}

}  // namespace
}  // namespace zv::face_cluster::service
