#pragma once

// What the four per-face stages of a group-photo import (crop, refine, prep,
// gpu enrich) hand each other and share for one photo: the stage messages,
// the outcome that ends a face, the photo's shared counters and totals, and
// how a stage finishes a face.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/inference/onnx_session.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/bounded_channel.hpp"
#include "face_cluster/rgba32f_image.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

inline constexpr const char* kImportTarget = "zorvik_ai_native::optimal_group_photo::import_pipeline";

using FaceIndex = uint64_t;  // position in the photo's face list, logged after "face#"
using bridge::FaceDetection;
using face_cluster::ChannelReceiver;
using face_cluster::ChannelSender;
using image_utils::RoiCrop1024;

struct CroppedWork {
  RoiCrop1024 tile;
  FaceDetection face;  // photo coordinates, as detected
};
// Crop to refine; without work it is the skipped form.
struct CroppedFace {
  FaceIndex index = 0;
  std::optional<CroppedWork> work;
};

// Refine to prep; refine finishes skipped faces itself.
struct RefinedFace {
  RoiCrop1024 tile;
  FaceDetection face;  // refined, photo coordinates
  FaceIndex index = 0;
};

struct PreparedWork {
  RoiCrop1024 tile;
  face_cluster::Rgba32fImage chip;  // 112 × 112, aligned
  FaceDetection face;
  FloatTensor tensor;  // [1, 3, 112, 112]
};
// Prep to gpu enrich; without work it is the skipped form.
struct PreparedFace {
  FaceIndex index = 0;
  std::optional<PreparedWork> work;
};

struct DoneFace {
  std::vector<float> embedding;  // 512 values
  FaceDetection face;            // refined, 106 points when available, head pose, no parsing maps
  std::optional<eye_detection::FaceEyeState> eye;
};
// Ends one face; without `done` the face was skipped.
struct FaceOutcome {
  FaceIndex index = 0;
  std::optional<DoneFace> done;
};

struct Permit {};

// The photo's share of the import's progress before detection, for
// detection and for the per-face stages.
struct ProgressRange {
  double base = 0;
  double detect_span = 0;
  double faces_span = 0;
};

// Posts one progress record of the photo: stage word, message, fraction.
// Called from every stage thread.
using PhotoReporter = std::function<void(std::string_view stage, std::string_view message, double fraction)>;

// Milliseconds, each addition under the total's lock.
class TimeTotal {
 public:
  void add(double ms) {
    std::lock_guard<std::mutex> l(mu_);
    ms_ += ms;
  }
  double value() const {
    std::lock_guard<std::mutex> l(mu_);
    return ms_;
  }

 private:
  mutable std::mutex mu_;
  double ms_ = 0;
};

// State the stages of one photo share by reference.
struct PhotoStageShared {
  std::atomic<uint32_t> faces_done{0};
  TimeTotal refine, prep_sum, embed, lm106, eye;
  PhotoReporter reporter;
  ProgressRange range;
  uint64_t face_count = 0;

  // Keeps only the first warning.
  void warn_eyes_once(const std::string& text);
  std::optional<std::string> eye_warning() const;

 private:
  mutable std::mutex eye_warning_mu_;
  std::optional<std::string> eye_warning_;
};

// "已处理" d "/" t "张人脸", d and t padded with blanks on the left to the
// digits of `total` (0 has one digit).
std::string face_count_label(uint64_t done, uint64_t total);

// min(0.99, max(0, 0.99 × (base + detect_span + done / n × faces_span))),
// the done / n term left out when n is 0.
double faces_fraction(const ProgressRange& range, uint64_t done, uint64_t n);

// Milliseconds since `start`: (seconds + nanoseconds / 10^9) × 1000.
double ms_since(std::chrono::steady_clock::time_point start);

// The debug line "[ogp 导入] 跳过人脸 face#<index>".
void log_skipped_face(FaceIndex index);

// Ends one face: counts it done, reports "faces" with the face-count label,
// returns a permit when `permit` is given, then sends the outcome (dropped
// when the collector has gone).
void finish_face(PhotoStageShared& shared, const ChannelSender<FaceOutcome>& outcomes, FaceOutcome outcome,
                 const ChannelSender<Permit>* permit = nullptr);

}  // namespace zv::optimal_group_photo
