#pragma once

// Face detection for photos both very large and very wide (panoramas, long
// group photos): overlapping 2048-pixel tiles at full resolution, merged
// without duplicates, filtered, each face refined in a tile of its own and
// passed through the quality gate.

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "face_cluster/detection_progress.hpp"
#include "face_cluster/face_batch.hpp"

namespace zv::face_cluster::service {

inline constexpr uint64_t kTileShareUnits = 400;

struct TiledStageInputs {
  const Rgb8Image* image = nullptr;
  std::string path;
  SessionSlot* detector = nullptr;
  SessionSlot* quality_model = nullptr;  // may be null when the threshold is <= 0
  bool keep_largest_face = false;
  float quality_threshold = 0.3f;
  float detect_threshold = 0.5f;
  // Progress: the image's units and tile counter; `progress` is null for
  // runs that report nothing.
  DetectionProgress* progress = nullptr;
  ImageUnits* units = nullptr;
  TileCounter* tiles = nullptr;
  std::string face_label;
  PipelineTiming* timing = nullptr;
};

// Fills `faces` and `chips` (entry i of each belongs together); an error
// when a tile's detection fails, with nothing appended.
Status detect_faces_tiled(const TiledStageInputs& in, std::vector<FaceDetectionCore>& faces,
                                std::vector<FloatTensor>& chips);

}  // namespace zv::face_cluster::service
