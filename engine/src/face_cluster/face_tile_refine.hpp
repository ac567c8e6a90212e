#pragma once

// The close second look at one face: a square tile around it resized to
// 1024 x 1024, the detector run again inside it, the face replaced by the
// best matching re-detection, its recognition chip cut from the tile and the
// quality gate. `LargeFaceDiag` counts what happened to an image's faces.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::service {

inline constexpr const char* kLargeFacePrefix = "[large_face_diag]";
inline constexpr size_t kMaxDiagDetails = 24;

// A diagnostic line of the large-face path: "[large_face_diag] <rest>".
std::string large_face_line(const std::string& rest);
// `v` with `decimals` digits after the point, for the diagnostic lines.
std::string fixed_decimals(double v, int decimals);

struct LargeFaceDiag {
  std::vector<FaceBox> kept_boxes;
  std::vector<std::string> details;  // at most kMaxDiagDetails
  uint32_t candidates = 0;
  double q_sum = 0;
  uint32_t align_fail = 0;
  uint32_t quality_err = 0;
  uint32_t quality_reject = 0;
  uint32_t quality_pass = 0;
  float q_min = std::numeric_limits<float>::max();
  float q_max = std::numeric_limits<float>::lowest();
  uint32_t roi_refine_ok = 0;
  uint32_t roi_refine_fallback = 0;
  uint32_t roi_multi_det = 0;
  uint32_t embed_fail = 0;
};

// The last path component ("/" and "\" both separate), or the whole text.
std::string log_file_name(const std::string& path);

Result<image_utils::RoiCrop1024> crop_square_face_tile(const Rgb8Image& image, const FaceDetection& face);
// The re-detection that replaces a face: among those overlapping it with
// IoU of at least 0.25 (a single one) or 0.55 (several), the largest
// IoU x score, the later on ties.
std::optional<size_t> pick_redetection(const std::vector<FaceDetection>& dets, const FaceBox& face);

// Never fails: without a matching re-detection the face keeps its geometry
// and only loses its parsing maps.
void refine_face_in_roi(const image_utils::RoiCrop1024& tile, FaceDetection& face, SessionSlot& detector,
                        float threshold, LargeFaceDiag& diag, uint32_t face_index, const std::string& path);
Result<Rgba32fImage> face_chip_from_tile(const image_utils::RoiCrop1024& tile, const FaceDetection& face);
// Tile, refinement and chip of one face; a tile error leaves the face as it was.
Result<Rgba32fImage> face_chip_for_face(const Rgb8Image& image, FaceDetection& face, SessionSlot& detector,
                                        float threshold, LargeFaceDiag& diag, uint32_t face_index,
                                        const std::string& path);

// The gate's rule for a quality score `q`: q >= threshold, or with the
// exemption a score above 0.1 from a sure detection (confidence above 0.8).
bool quality_gate(float q, float threshold, float confidence, bool exempt);

// Threshold <= 0 (or NaN) passes without a model run. `exempt` lets a sure
// detection (confidence above 0.8) with a score above 0.1 pass below it.
bool passes_face_quality(const Rgba32fImage& chip, SessionSlot& quality_model, float threshold,
                         const std::string& path, uint32_t face_index, float confidence, bool exempt,
                         LargeFaceDiag& diag);

void log_large_face_diag(const LargeFaceDiag& diag, const std::string& path, uint32_t width, uint32_t height);

}  // namespace zv::face_cluster::service
