#pragma once

// The analysis a preview session keeps for its photo: the detected faces,
// the session precompute and, per face, a crop, its blemish-free version,
// the FaceMesh points and the masks of both eyes. Built once; every preview
// run reads it.
//
//   auto cache = face_inference::cache_face_inference(PrecomputeModels::from_registry(), rgb);
//   if (!cache.ok()) return cache.error();          // "人脸检测模型未加载", detection errors
//   session.inference = std::move(*cache);
//
// Export builds entries lazily with build_face_entry, one face at a time.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "portrait_retouching/face_inference/eye_segmentation.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"
#include "portrait_retouching/face_inference/session_precompute.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_inference {

inline constexpr float kDetectionThreshold = 0.5f;
inline constexpr float kCropSideFactor = 1.6f;

struct FaceCacheEntry {
  Rgb8Image crop;  // the face region of the photo
  uint32_t crop_top = 0, crop_left = 0, crop_width = 0, crop_height = 0;
  std::optional<Rgb8Image> flaw_free_crop;  // absent when removal did nothing or could not run
  // Present together: 478 points in photo pixels and the two eyes (around
  // points 362/263, then around 33/133).
  std::optional<std::vector<eye_segmentation::ImagePoint>> mesh_points;
  std::optional<eye_segmentation::EyeMasks> eye_first;
  std::optional<eye_segmentation::EyeMasks> eye_second;

  std::size_t eye_mask_bytes() const {
    return (eye_first ? eye_first->bytes() : 0) + (eye_second ? eye_second->bytes() : 0);
  }
};

struct FaceInferenceCache {
  std::vector<bridge::FaceDetection> faces;  // detection order, completed by the precompute
  std::vector<FaceCacheEntry> face_entries;  // one per face
  SessionPrecompute precompute;
  // The faces' hair is not parsed yet: an opening for the photo shown
  // leaves it to the first render that reads it (parse_hair_of_faces).
  bool hair_pending = false;
};

// The square of 1.6 × the larger box side around the box centre, cut at the
// photo's edges.
struct CropRect {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};
CropRect face_crop_rect(const bridge::FaceBox& box, uint32_t width, uint32_t height);

// One face's entry. Never fails: a failing sub-step leaves its fields absent
// with a warning.
FaceCacheEntry build_face_entry(const Rgb8Image& rgb, const bridge::FaceDetection& face,
                                const OtherAnalyses& other = OtherAnalyses::installed());

// The faces whose entries are built side by side.
inline constexpr std::size_t kFacesInFlight = 2;

// One entry per face, in the faces' order, kFacesInFlight at a time.
std::vector<FaceCacheEntry> build_face_entries(const Rgb8Image& rgb, const std::vector<bridge::FaceDetection>& faces,
                                               const OtherAnalyses& other = OtherAnalyses::installed());

// Detects the faces (threshold 0.5), runs the precompute with every step
// and builds one entry per face, beside the skin segmentation and the
// body's blemishes. Errors: "人脸检测模型未加载" and the detector's own.
// `stopped`, when given, is asked before each face's analysis, blemish
// search and entry and before the skin segmentation: once it says yes they
// are skipped (an opening left by the user frees the cores for the photo
// shown), and the result is incomplete. `skin_after_faces` as for the
// precompute. With `hair_later` the hair is not parsed and the cache says
// it is pending.
Result<FaceInferenceCache> cache_face_inference(const PrecomputeModels& models, const Rgb8Image& rgb,
                                                const OtherAnalyses& other = OtherAnalyses::installed(),
                                                const std::function<bool()>& stopped = {},
                                                bool skin_after_faces = false, bool hair_later = false);

}  // namespace zv::face_inference
