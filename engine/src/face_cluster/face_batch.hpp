#pragma once

// The two threads of a face batch: a producer that prepares every image on a
// pool of P threads (decode, detection, chips, hash; the per-image work is
// the caller's) and a consumer that embeds the faces one at a time, reports
// progress and stops at a cancelled task between records.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"
#include "face_cluster/bounded_channel.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::service {

struct FaceDetectionCore {
  FaceBox box;
  float score = 0;
  std::optional<FaceLandmark> landmarks;
};

struct PreparedFaceImage {
  std::string path;
  std::vector<FaceDetectionCore> detections;
  std::vector<FloatTensor> face_tensors;  // one [1,3,112,112] per detection
  std::optional<std::vector<uint64_t>> phash_words;
  std::optional<std::string> error;
};

using bridge::ImageFaceResult;

// Stage sums of the plain batch in microseconds, and image counts; added to
// from every thread of the batch.
struct PipelineTiming {
  std::atomic<uint64_t> decode_us{0};
  std::atomic<uint64_t> phash_us{0};
  std::atomic<uint64_t> saliency_us{0};
  std::atomic<uint64_t> rgb8_us{0};
  std::atomic<uint64_t> detect_us{0};
  std::atomic<uint64_t> crop_quality_us{0};
  std::atomic<uint64_t> extract_us{0};  // embeddings
  std::atomic<uint64_t> channel_wait_us{0};
  std::atomic<uint64_t> images_succeeded{0};
  std::atomic<uint64_t> images_failed{0};
  std::atomic<uint64_t> tiled_images{0};
  std::atomic<uint64_t> faces_embedded{0};
};

using bridge::ClusterProgress;

using FaceChannel = BoundedChannel<PreparedFaceImage>;
using FaceSender = ChannelSender<PreparedFaceImage>;
using FaceReceiver = ChannelReceiver<PreparedFaceImage>;
using EmbedFn = std::function<Result<std::vector<float>>(const FloatTensor&)>;
using ProcessFn = std::function<void(size_t index, const FaceSender& sender)>;

// Runs process(i) for i in 0..n-1 on `threads` threads, then drops the
// sender. A failing call stops the handing out of further images and is
// rethrown once the pool has stopped.
void face_preprocess_producer(size_t n, size_t threads, const ProcessFn& process, FaceSender sender);

struct PlainConsumerInputs {
  EmbedFn embed;
  PipelineTiming* timing = nullptr;
  std::atomic<uint64_t>* embed_units = nullptr;
  std::function<void()> post_detection_progress;
  size_t n = 0;
  uint64_t task_id = 0;
};

// Embedding units an image's k faces take in turn (1000 in all).
std::vector<uint64_t> unit_steps(size_t k);

std::vector<ImageFaceResult> face_embed_consumer(FaceReceiver receiver, const PlainConsumerInputs& in);

struct TargetConsumerInputs {
  EmbedFn embed;
  std::function<void(const ClusterProgress&)> post;
  size_t n = 0;
  uint64_t task_id = 0;
};

std::vector<ImageFaceResult> face_embed_consumer_for_targets(FaceReceiver receiver, const TargetConsumerInputs& in);

// Puts a batch's results back in the order of `paths`, the images handed in.
// The pool finishes images in any order and clustering numbers faces by their
// place in the list, so the same photos could otherwise give other persons
// from run to run. Results of a path handed in twice keep their arrival order
// among themselves; a result whose path is not in `paths` goes last.
void restore_input_order(std::vector<ImageFaceResult>& results, const std::vector<std::string>& paths);

// The thread scope of one batch: producer then consumer, both joined; a
// thread that fails gives the matching error text. Every channel and pool
// belongs to this call, so a failed batch leaves nothing behind.
struct PipelineErrors {
  const char* producer = "聚类预处理线程异常退出";
  const char* consumer = "聚类推理线程异常退出";
};
Result<std::vector<ImageFaceResult>> run_face_pipeline(
    size_t n, size_t pool_threads, const ProcessFn& process,
    const std::function<std::vector<ImageFaceResult>(FaceReceiver)>& consume, PipelineErrors errors = {});

}  // namespace zv::face_cluster::service
