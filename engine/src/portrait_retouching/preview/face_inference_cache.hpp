#pragma once

// What a preview session keeps of its photo's face analysis. Filled once
// per session by analyse_session_photo (session_analysis.hpp); empty for a
// session opened colour-only until its first full render.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::retouch_preview {

// One face's retouch record: the face region of the photo and what the
// analysis derived from it.
struct FaceCacheEntry {
  Rgb8Image crop;
  uint32_t crop_top = 0;
  uint32_t crop_left = 0;
  uint32_t crop_width = 0;
  uint32_t crop_height = 0;
  std::optional<Rgb8Image> flaw_free_crop;
  std::optional<std::vector<bridge::F32Pair>> mesh_points;
};

struct FaceInferenceCache {
  std::vector<bridge::FaceDetection> faces;
  std::vector<FaceCacheEntry> face_entries;  // one per face, same order
};

}  // namespace zv::retouch_preview
