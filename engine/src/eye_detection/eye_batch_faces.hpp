#pragma once

// The faces of a burst of group photos as one queue that the pool's workers
// take from in input order. The first worker to reach a photo decodes it;
// every worker cuts and judges one face at a time, and a photo's pixels are
// dropped as soon as its last face is cut. Photos are opened in input order,
// at most kOpenPhotos at once whatever the number of workers, each admitted
// by the process-wide decode budget: memory follows the open photos and the
// tiles being cut, not the workers.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "eye_detection/face_box_eye_state.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

class EyeBatchFaces {
 public:
  // Two, so the next photo decodes while the last faces of one are cut.
  static constexpr size_t kOpenPhotos = 2;

  // `threshold` already settled (0 < t < 1).
  EyeBatchFaces(const std::vector<bridge::OgpEyeBatchInput>& inputs, const bridge::StreamSink& sink, float threshold);

  // Takes and judges faces until none are left; any number of workers at once.
  void work();

  // One output per input, in input order, once every work() has returned.
  std::vector<bridge::OgpEyeBatchOutput> take_outputs() { return std::move(outputs_); }

 private:
  enum class Stage { Waiting, Opening, Open, Closed };

  struct Photo {
    Stage stage = Stage::Waiting;
    size_t ticket = 0;  // its place among the photos with boxes
    Rgb8Image pixels;
    uint32_t width = 0, height = 0;
    EyeStateModels models;
    uint64_t reserved = 0;  // held in the decode budget while open
    std::optional<std::string> error;
    std::vector<FaceEyeState> faces;
    size_t cut = 0;
    size_t finished = 0;
  };

  struct Item {
    size_t photo;
    size_t face;
  };
  static constexpr size_t kNoFace = SIZE_MAX;

  void judge_item(const Item& item);
  void probe_boxless(size_t p);
  // Opens the photo if this worker is first, else waits for it; false when
  // the photo failed.
  bool wait_open(size_t p);
  void open(size_t p, std::unique_lock<std::mutex>& lock);
  void face_cut(size_t p);
  void face_finished(size_t p, size_t f, FaceEyeState state);
  void post_started();
  void post_finished();

  const std::vector<bridge::OgpEyeBatchInput>& inputs_;
  const bridge::StreamSink& sink_;
  const float threshold_;
  const uint64_t total_;
  std::vector<Item> items_;
  std::vector<bridge::OgpEyeBatchOutput> outputs_;
  std::atomic<size_t> next_item_{0};
  std::atomic<uint64_t> started_{0};
  std::atomic<uint64_t> done_{0};

  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Photo> photos_;
  size_t next_ticket_ = 0;
  size_t open_count_ = 0;
};

}  // namespace zv::eye_detection
