#pragma once

// The progress of a face batch's detection stage, shared by the producers,
// the tiled stage and the embedding thread: producer units and embedding
// units (1000 of each per image) become at most 85 % of the bar and a status
// text; posts that would change nothing visible are dropped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "zorvik/bridge/records.hpp"

namespace zv::face_cluster::service {

struct ProgressNote {
  std::optional<std::string> message;
  uint64_t step_index = 0;
  uint64_t step_count = 0;  // 0: no steps; 1: the default text; 2+: index of count
};

struct TileCounter {
  bool active = false;
  uint64_t done = 0;
  uint64_t total = 0;
};

struct DetectionProgress {
  DetectionProgress(std::function<void(const bridge::ClusterProgress&)> post, uint64_t image_count);

  std::atomic<uint64_t> image_units{0};
  std::atomic<uint64_t> embed_units{0};
  uint64_t image_units_total = 0;
  uint64_t embed_units_total = 0;
  uint64_t image_count = 0;
  std::function<void(const bridge::ClusterProgress&)> post;

  // The gate: what was posted last.
  std::mutex gate;
  std::string last_message;
  double last_fraction = 0;
  uint64_t last_step_index = 0, last_step_count = 0;
};

// The item the counters give now (stage "detecting"); pure apart from reads.
bridge::ClusterProgress detection_progress_item(const DetectionProgress& p, const ProgressNote& note,
                                                const TileCounter& tiles);
std::string default_progress_message(uint64_t image_units_done, uint64_t embed_units_done, uint64_t image_count,
                                     const TileCounter& tiles);
void report_detection_progress(DetectionProgress& p, const ProgressNote& note = {}, const TileCounter& tiles = {});

// One image's share of producer units: adds up to 1000 in all, reporting
// after every addition.
class ImageUnits {
 public:
  explicit ImageUnits(DetectionProgress* p) : p_(p) {}
  // The report carries `tiles`, so the default text can count a huge
  // image's tiles.
  void add(uint64_t units, const ProgressNote& note = {}, const TileCounter& tiles = {});
  void complete();
  uint64_t value() const { return units_; }

 private:
  DetectionProgress* p_;
  uint64_t units_ = 0;
};

}  // namespace zv::face_cluster::service
