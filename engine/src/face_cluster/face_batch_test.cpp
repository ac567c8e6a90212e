#include "face_cluster/face_batch.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>

#include "common/log/log_capture.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {
namespace {

using log::Level;

FloatTensor tensor(float v) { return FloatTensor{{1, 3, 112, 112}, std::vector<float>(3 * 112 * 112, v)}; }

PreparedFaceImage record(const std::string& path, size_t faces) {
  PreparedFaceImage r;
  r.path = path;
  for (size_t i = 0; i < faces; ++i) {
    FaceDetectionCore d;
    d.box = {float(i), 0, 10, 10};
    d.score = 0.9f;
    d.landmarks = landmark_from_five({{{1, 1}, {2, 1}, {1.5f, 2}, {1, 3}, {2, 3}}});
    r.detections.push_back(d);
    r.face_tensors.push_back(tensor(float(i)));
  }
  r.phash_words = std::vector<uint64_t>{1, 2, 3, 4};
  return r;
}

// A channel already holding the records, every sender gone.
FaceReceiver filled(std::vector<PreparedFaceImage> records) {
  auto ch = std::make_shared<FaceChannel>(records.size() + 1);
  {
    FaceSender s(ch);
    for (auto& r : records) s.send(std::move(r));
  }
  return FaceReceiver(ch);
}

// Embeds to 512 copies of the tensor's first value; fails for value 1.
Result<std::vector<float>> fake_embed(const FloatTensor& t) {
  if (t.data[0] == 1.0f) return make_error("device lost");
  return std::vector<float>(512, t.data[0]);
}

TEST(FaceBatch, UnitStepsShareAThousandPerImage) {
  EXPECT_EQ(unit_steps(1), (std::vector<uint64_t>{1000}));
  EXPECT_EQ(unit_steps(3), (std::vector<uint64_t>{333, 333, 334}));
  EXPECT_EQ(unit_steps(7), (std::vector<uint64_t>{142, 142, 142, 142, 142, 142, 148}));
  const auto many = unit_steps(1500);
  EXPECT_EQ(many[0], 1u);
  EXPECT_EQ(many[999], 1u);
  EXPECT_EQ(many[1000], 0u);
  EXPECT_EQ(many[1499], 0u);
}

TEST(FaceBatch, ConsumerSkipsAFailedFaceAndCountsEveryStep) {
  log::testing::ScopedCapture capture;
  PipelineTiming timing;
  std::atomic<uint64_t> units{0};
  std::vector<uint64_t> seen_units;
  PreparedFaceImage broken;
  broken.path = "bad.jpg";
  broken.error = "加载图片失败: truncated";
  broken.phash_words = std::vector<uint64_t>{9};
  PlainConsumerInputs in{fake_embed, &timing, &units, [&] { seen_units.push_back(units.load()); }, 3, 0};
  auto results = face_embed_consumer(filled({record("three.jpg", 3), std::move(broken), record("none.jpg", 0)}), in);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].faces.size(), 2u);  // the second face failed
  EXPECT_EQ(results[0].embeddings.size(), 2u);
  EXPECT_EQ(results[0].faces[1].box.x, 2.0f);
  EXPECT_EQ(results[0].embeddings[1][0], 2.0f);
  EXPECT_TRUE(results[0].faces[0].landmarks.has_value());
  EXPECT_EQ(capture.count(Level::Warn, "人脸特征提取失败，跳过该脸 (img=<图片>): device lost"), 1u);
  EXPECT_EQ(capture.count(Level::Debug, "人脸特征提取失败，跳过该脸 (img=three.jpg): device lost"), 1u);
  EXPECT_EQ(capture.count(Level::Warn, "three.jpg"), 0u) << "file names stay at debug level";
  EXPECT_EQ(results[1].error, std::optional<std::string>("加载图片失败: truncated"));
  EXPECT_TRUE(results[1].faces.empty() && results[1].embeddings.empty());
  EXPECT_EQ(results[1].perceptualHash, std::optional<std::vector<uint64_t>>(std::vector<uint64_t>{9}));
  EXPECT_TRUE(results[2].faces.empty());
  EXPECT_FALSE(results[2].imageWidth || results[2].imageHeight || results[2].fileSize);
  EXPECT_EQ(seen_units, (std::vector<uint64_t>{333, 666, 1000, 2000, 3000}));
  EXPECT_EQ(timing.faces_embedded.load(), 2u);
}

TEST(FaceBatch, ConsumerStopsAtACancelledTaskBetweenRecords) {
  FaceTaskGuard guard = register_task(kFaceClusteringTask);
  auto ch = std::make_shared<FaceChannel>(1);
  FaceSender sender(ch);
  std::atomic<uint64_t> units{0};
  std::promise<void> first_done;
  std::atomic<bool> signalled{false};
  log::testing::ScopedCapture capture;
  auto consumer = std::async(std::launch::async, [&, rx = FaceReceiver(ch)]() mutable {
    PlainConsumerInputs in{fake_embed, nullptr, &units, [&] {
                             if (!signalled.exchange(true)) first_done.set_value();
                           },
                           5, guard.id()};
    return face_embed_consumer(std::move(rx), in);
  });
  ASSERT_TRUE(sender.send(record("a.jpg", 1)));
  first_done.get_future().wait();  // a.jpg is handled before the mark
  ASSERT_TRUE(sender.send(record("b.jpg", 0)));
  // The cancel call returns only once the guard is gone, so it runs beside the test.
  std::thread cancel([] { cancel_tasks_of_type(kFaceClusteringTask); });
  while (!is_task_cancelled(guard.id())) std::this_thread::yield();
  sender.send(record("c.jpg", 2));  // seen after the mark: dropped
  auto results = consumer.get();
  ASSERT_GE(results.size(), 1u);
  EXPECT_LE(results.size(), 2u);
  EXPECT_EQ(results[0].path, "a.jpg");
  for (const auto& r : results) EXPECT_NE(r.path, "c.jpg");
  EXPECT_EQ(capture.count(Level::Info, "任务 #" + std::to_string(guard.id()) + " 已被取消，停止处理剩余图片"), 1u);
  EXPECT_FALSE(sender.send(record("d.jpg", 0)));  // the receiver is gone
  {
    FaceTaskGuard done = std::move(guard);
  }
  cancel.join();
}

TEST(FaceBatch, TargetConsumerReportsFractionUpTo085) {
  std::vector<ClusterProgress> posts;
  TargetConsumerInputs in{fake_embed, [&](const ClusterProgress& p) { posts.push_back(p); }, 2, 0};
  auto results = face_embed_consumer_for_targets(filled({record("x.jpg", 2), record("y.jpg", 1)}), in);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].faces.size(), 1u);  // face 1 fails in the fake
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].stage, "detecting");
  EXPECT_EQ(posts[1].fraction, 0.85);
  EXPECT_EQ(posts[1].message, "正在处理 2 / 2 张");
  EXPECT_DOUBLE_EQ(posts[0].fraction, 0.425);
}

TEST(FaceBatch, PipelineEndsWithTheRecordsSentAndInArrivalOrder) {
  const ProcessFn process = [](size_t i, const FaceSender& s) {
    if (i % 3 == 0) return;  // as if the image was skipped
    s.send(record("img" + std::to_string(i), i % 2));
  };
  auto out = run_face_pipeline(30, 4, process, [](FaceReceiver rx) {
    PlainConsumerInputs in{fake_embed, nullptr, nullptr, nullptr, 30, 0};
    return face_embed_consumer(std::move(rx), in);
  });
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->size(), 20u);
  std::set<std::string> paths;
  for (const auto& r : *out) paths.insert(r.path);
  EXPECT_EQ(paths.size(), 20u);
}

TEST(FaceBatch, AFailedWorkerEndsOnlyItsOwnBatch) {
  // Consumer fails on a record breaking the contract while producers block on a full channel.
  const ProcessFn many = [](size_t i, const FaceSender& s) {
    PreparedFaceImage r = record("p" + std::to_string(i), 1);
    if (i == 2) r.detections.clear();  // more tensors than detections
    s.send(std::move(r));
  };
  const auto consume = [](FaceReceiver rx) {
    PlainConsumerInputs in{fake_embed, nullptr, nullptr, nullptr, 50, 0};
    return face_embed_consumer(std::move(rx), in);
  };
  log::testing::ScopedCapture capture;
  auto failed = run_face_pipeline(50, 2, many, consume);
  EXPECT_EQ(failed.message(), "聚类推理线程异常退出");

  const ProcessFn throwing = [](size_t i, const FaceSender& s) {
    if (i == 5) throw std::runtime_error("decoder crashed");
    s.send(record("q" + std::to_string(i), 0));
  };
  auto producer_failed = run_face_pipeline(20, 3, throwing, consume, {"目标人物聚类预处理线程异常退出", "x"});
  EXPECT_EQ(producer_failed.message(), "目标人物聚类预处理线程异常退出");
  EXPECT_EQ(capture.count(Level::Error, "目标人物聚类预处理线程异常退出: decoder crashed"), 1u);

  // The next batch runs normally.
  const ProcessFn fine = [](size_t i, const FaceSender& s) { s.send(record("r" + std::to_string(i), 1)); };
  auto next = run_face_pipeline(10, 2, fine, [](FaceReceiver rx) {
    PlainConsumerInputs in{fake_embed, nullptr, nullptr, nullptr, 10, 0};
    return face_embed_consumer(std::move(rx), in);
  });
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->size(), 10u);
}

}  // namespace
}  // namespace zv::face_cluster::service
