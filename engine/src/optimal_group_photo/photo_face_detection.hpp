#pragma once

// The first half of one photo's analysis in a group-photo import: faces are
// detected on the whole photo, or in overlapping 2048-pixel tiles when the
// photo is both huge and wider than 16:9, filtered by size and handed to the
// per-face stages.

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/face_stages.hpp"

namespace zv::optimal_group_photo {

inline constexpr float kMinFaceSide = 48;
inline constexpr float kDetectThreshold = 0.4f;

struct TileWindow {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Long side at least 6001 and long / short above 16:9.
bool takes_tiled_path(uint32_t width, uint32_t height);
// Row by row, left to right; every window 2048 at most, the last of a row
// or column flush with the far edge.
std::vector<TileWindow> detection_tiles(uint32_t width, uint32_t height);
// Faces whose larger box side is at least 48 px, in their order (a side that
// is not a number does not count).
std::vector<FaceDetection> keep_large_enough(std::vector<FaceDetection> faces);
// 0.3125 for tiles, else 640 / max(long side, 1).
float detector_scale_for(uint32_t width, uint32_t height, bool tiled);

struct PhotoFacesInput {
  DecodedImage photo;  // upright, as opened
  std::string path;    // the open path; log lines name its file
  PhotoReporter reporter;
  ProgressRange range;
  float min_face_quality = 0.4f;
  bool detect_closed_eyes = false;
  float closed_eye_threshold = 0.9f;
  uint64_t task_id = 0;
};

// Errors: "任务已取消", "人脸检测模型未加载", the detector's and the stages' errors.
Result<PhotoFaceResult> process_photo_faces(PhotoFacesInput input);

// The part of the path after its last "/" or "\".
std::string file_name_of(const std::string& path);

}  // namespace zv::optimal_group_photo
