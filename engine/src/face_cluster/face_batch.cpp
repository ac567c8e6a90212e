/*
 * Runs face processing as a pipeline: worker threads prepare images and send records through a
 * channel to a consumer, which embeds the faces and collects one result per image.
 * run_face_pipeline creates the channel, runs both sides on their own threads, joins them and
 * turns an exception on either side into an error. The two consumers share the embedding step but
 * report progress differently. Results come in arrival order, and restore_input_order puts them
 * back in input order.
 */
#include "face_cluster/face_batch.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "common/log/log.hpp"
#include "face_cluster/log_privacy.hpp"
#include "common/system/panic_text.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {

namespace {

using Clock = std::chrono::steady_clock;

// Whole seconds and the rest are converted apart, and the rest is truncated: 1,234,567,890 ns
// gives 1,234,567.
uint64_t micros(Clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return uint64_t(ns / 1000000000) * 1000000 + uint64_t(ns % 1000000000) / 1000;
}

bool cancelled_now(uint64_t task_id) {
  if (!is_task_cancelled(task_id)) return false;
  log::info(kServiceTarget, "任务 #" + std::to_string(task_id) + " 已被取消，停止处理剩余图片");
  return true;
}

ImageFaceResult result_shell(PreparedFaceImage& record) {
  ImageFaceResult r;
  r.path = record.path;
  r.error = record.error;
  r.perceptualHash = record.phash_words;
  return r;
}

FaceDetection from_core(FaceDetectionCore&& core) {
  FaceDetection f;
  f.box = core.box;
  f.score = core.score;
  f.landmarks = std::move(core.landmarks);
  return f;
}

// Embeds the record's faces in order; `after_face` runs after each one,
// failed faces included.
void embed_record(PreparedFaceImage& record, ImageFaceResult& result, const EmbedFn& embed, PipelineTiming* timing,
                  const std::function<void(size_t)>& after_face) {
  // Tensor i belongs to detection i, so there may be fewer tensors than detections but not more. A
  // face whose embedding fails is left out of both `faces` and `embeddings`, which keeps the two
  // lists parallel.
  if (record.face_tensors.size() > record.detections.size()) {
    throw std::logic_error("人脸张量多于检测结果: " + record.path);
  }
  for (size_t i = 0; i < record.face_tensors.size(); ++i) {
    const auto start = Clock::now();
    auto embedding = embed(record.face_tensors[i]);
    if (timing) timing->extract_us += micros(Clock::now() - start);
    if (!embedding.ok()) {
      log::warn(kServiceTarget, "人脸特征提取失败，跳过该脸 (img=<图片>): " + without_path(embedding.message(), record.path));
      log::debug(kServiceTarget, "人脸特征提取失败，跳过该脸 (img=" + record.path + "): " + embedding.message());
    } else {
      if (timing) ++timing->faces_embedded;
      result.faces.push_back(from_core(std::move(record.detections[i])));
      result.embeddings.push_back(std::move(*embedding));
    }
    after_face(i);
  }
}

}  // namespace

void face_preprocess_producer(size_t n, size_t threads, const ProcessFn& process, FaceSender sender) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failure_mu;
  // Each worker claims the next index atomically, so no image is processed twice. After an
  // exception the others finish the image in hand and claim no more; the first exception is kept
  // and rethrown once all threads are joined.
  const auto work = [&] {
    for (size_t i; !stop && (i = next.fetch_add(1)) < n;) {
      try {
        process(i, sender);
      } catch (...) {
        std::lock_guard<std::mutex> l(failure_mu);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works too; a thread count of 0 behaves like 1.
  for (size_t t = 1; t < std::max<size_t>(threads, 1); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Splits an image's 1000 units over k faces, the last one taking what is left so that the sum is
// exact: k = 3 gives 333, 333, 334. Above 1000 faces the first 1000 get 1 each and the others 0.
std::vector<uint64_t> unit_steps(size_t k) {
  std::vector<uint64_t> steps;
  uint64_t remaining = 1000;
  const uint64_t base = k <= 1000 && k > 0 ? 1000 / k : 0;
  for (size_t i = 0; i < k; ++i) {
    const uint64_t step = i + 1 == k ? remaining : std::min<uint64_t>(std::max<uint64_t>(base, 1), remaining);
    steps.push_back(step);
    remaining -= std::min(step, remaining);
  }
  return steps;
}

std::vector<ImageFaceResult> face_embed_consumer(FaceReceiver receiver, const PlainConsumerInputs& in) {
  std::vector<ImageFaceResult> results;
  results.reserve(in.n);
  const auto add_units = [&](uint64_t units) {
    if (in.embed_units) *in.embed_units += units;
    if (in.post_detection_progress) in.post_detection_progress();
  };
  auto wait_start = Clock::now();
  while (auto record = receiver.receive()) {
    if (in.timing) in.timing->channel_wait_us += micros(Clock::now() - wait_start);
    if (cancelled_now(in.task_id)) break;
    ImageFaceResult result = result_shell(*record);
    // An image with an error or without faces adds its 1000 units at once, so each finished image
    // counts the same.
    if (record->error || record->face_tensors.empty()) {
      add_units(1000);
    } else {
      const std::vector<uint64_t> steps = unit_steps(record->face_tensors.size());
      embed_record(*record, result, in.embed, in.timing, [&](size_t i) { add_units(steps[i]); });
    }
    results.push_back(std::move(result));
    if (results.size() >= in.n) break;
    wait_start = Clock::now();
  }
  return results;
}

std::vector<ImageFaceResult> face_embed_consumer_for_targets(FaceReceiver receiver, const TargetConsumerInputs& in) {
  std::vector<ImageFaceResult> results;
  results.reserve(in.n);
  while (auto record = receiver.receive()) {
    if (cancelled_now(in.task_id)) break;
    ImageFaceResult result = result_shell(*record);
    if (!record->error) embed_record(*record, result, in.embed, nullptr, [](size_t) {});
    results.push_back(std::move(result));
    const uint64_t j = results.size();
    if (in.post) {
      ClusterProgress p;
      p.stage = "detecting";
      p.current = j;
      p.total = in.n;
      // This stage fills only the first 85% of the bar: 50 of 200 images give 0.25 * 0.85 =
      // 0.2125.
      p.fraction = (double(j) / double(in.n)) * 0.85;
      p.message = "正在处理 " + std::to_string(j) + " / " + std::to_string(in.n) + " 张";
      in.post(p);
    }
    if (j >= in.n) break;
  }
  return results;
}

void restore_input_order(std::vector<ImageFaceResult>& results, const std::vector<std::string>& paths) {
  // The keys are views into `paths`, which must stay unchanged meanwhile. Repeated paths are
  // handed out from the back, smallest position first: with inputs a, b, a the first a to arrive
  // takes place 0 and the second place 2.
  std::unordered_map<std::string_view, std::vector<size_t>> places;  // per path, its input positions, last first
  for (size_t i = paths.size(); i-- > 0;) places[paths[i]].push_back(i);
  std::vector<std::pair<size_t, size_t>> ranked;  // (input position, arrival position)
  ranked.reserve(results.size());
  for (size_t a = 0; a < results.size(); ++a) {
    auto it = places.find(results[a].path);
    // An unmatched result gets the place after all inputs; the arrival number breaks ties, so such
    // results stay in arrival order at the end.
    size_t place = paths.size();
    if (it != places.end() && !it->second.empty()) {
      place = it->second.back();
      it->second.pop_back();
    }
    ranked.emplace_back(place, a);
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<ImageFaceResult> ordered;
  ordered.reserve(results.size());
  for (const auto& [place, arrival] : ranked) ordered.push_back(std::move(results[arrival]));
  results = std::move(ordered);
}

Result<std::vector<ImageFaceResult>> run_face_pipeline(
    size_t n, size_t pool_threads, const ProcessFn& process,
    const std::function<std::vector<ImageFaceResult>(FaceReceiver)>& consume, PipelineErrors errors) {
  auto channel = std::make_shared<FaceChannel>(pool_threads);
  std::vector<ImageFaceResult> results;
  // Plain bools suffice: each is written by one thread and read only after the joins. An exception
  // leaving a thread's function would end the process, hence the catch in both.
  bool producer_failed = false, consumer_failed = false;
  std::thread producer([&, sender = FaceSender(channel)]() mutable {
    try {
      face_preprocess_producer(n, pool_threads, process, std::move(sender));
    } catch (...) {
      producer_failed = true;
      log::error(kServiceTarget,
                 std::string(errors.producer) + ": " + system::panic_payload_text(std::current_exception()));
    }
  });
  std::thread consumer([&, receiver = FaceReceiver(channel)]() mutable {
    try {
      results = consume(std::move(receiver));
    } catch (...) {
      consumer_failed = true;
      log::error(kServiceTarget,
                 std::string(errors.consumer) + ": " + system::panic_payload_text(std::current_exception()));
    }
  });
  producer.join();
  consumer.join();
  // The producer's error wins if both sides fail, and results already collected are dropped.
  if (producer_failed) return make_error(errors.producer);
  if (consumer_failed) return make_error(errors.consumer);
  return results;
}

}  // namespace zv::face_cluster::service
