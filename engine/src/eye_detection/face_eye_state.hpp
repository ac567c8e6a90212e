#pragma once

// The closed-eye check of one detected face, the core every closed-eye
// feature shares (smart pick, the group-photo import, eye checks of chosen
// face boxes): the face's 1024 tile, the face aligned to 256 × 256 by its
// five key points, the face mesh on it, then the verdict (eye_verdict.hpp).
// It never fails: any failure inside leaves the face without a verdict.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "utils/affine_transform.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

struct FaceEyeState {
  std::vector<bridge::ClosedEyeRegion> regions;  // empty, or two (contour A first) when closed
  std::optional<float> min_open;                 // present when both eyes were classified
  bridge::FaceBox face_box;
  bool counted = true;  // the face counts for a photo's overall verdict
  bool closed = false;
};

// A salient-subject mask of the photo: width × height row-major values.
struct SaliencyMaskView {
  uint32_t width = 0, height = 0;
  const float* values = nullptr;
};

// Five key points placed at fixed fractions of a face box, for faces that
// came without any: eyes at 0.35 / 0.65 across and 0.38 down, nose at
// 0.5 / 0.55, mouth corners at 0.38 / 0.62 across and 0.78 down.
bridge::FaceLandmark box_key_points(const bridge::FaceBox& box);

// The face aligned to 256 × 256 out of its tile and where that came from:
// all the second half of the check needs, so a photo can be dropped once its
// faces are aligned and judged later.
struct AlignedFace {
  Rgb8Image face;  // 256 × 256
  affine_transform::Affine tile_to_face{1, 0, 0, 0, 1, 0};
  uint32_t left = 0, top = 0, side = 1024;  // the tile's square in the photo
  uint32_t photo_width = 0, photo_height = 0;  // 0: not known, each eye taken as in the photo
};

// None when the warp fails (the face then gets no verdict).
std::optional<AlignedFace> align_face_in_tile(const bridge::FaceDetection& face, const image_utils::RoiCrop1024& tile);

// The face aligned out of its 1024 tile of `photo` (crop_face_square_1024),
// as align_face_in_tile gives it byte for byte, with only the part of the
// tile the warp reads ever made.
// The tile's error when it cannot be cut; none when the warp fails (the face
// then gets no verdict).
Result<std::optional<AlignedFace>> align_face_in_photo(const bridge::FaceDetection& face, const Rgb8Image& photo);

// The face mesh on the aligned face and the eyes' verdict, into `state`
// (left without one when the mesh or the eyes fail).
void judge_aligned_face(const AlignedFace& aligned, SessionSlot& eye_session, SessionSlot& mesh_session,
                        float threshold, FaceEyeState& state);

// One face of a photo W × H. `tile`, when given, is the face's 1024 tile;
// otherwise the face's square is cut from `photo` here. `mesh` may be null
// (no verdict then). `threshold` is used as given.
FaceEyeState detect_face_eye_state_in_tile(const bridge::FaceDetection& face, const Rgb8Image& photo,
                                           const image_utils::RoiCrop1024* tile, uint32_t width, uint32_t height,
                                           const SaliencyMaskView* saliency, SessionSlot& eye_session,
                                           SessionSlot* mesh_session, float threshold);

// The same with the caller's pre-cut tiles: tiles[index] when it exists and
// holds a tile.
FaceEyeState detect_face_eye_state(size_t index, const bridge::FaceDetection& face, const Rgb8Image& photo,
                                   const std::vector<std::optional<image_utils::RoiCrop1024>>* tiles,
                                   uint32_t width, uint32_t height, const SaliencyMaskView* saliency,
                                   SessionSlot& eye_session, SessionSlot* mesh_session, float threshold);

// The photo's eye output for the group-photo import: regions of every closed
// face in order, per-face minimum openness and closed flags, and `error`.
bridge::OgpEyeBatchOutput build_min_open_result(std::string path, uint32_t width, uint32_t height,
                                                const std::vector<FaceEyeState>& faces,
                                                std::optional<std::string> error);

}  // namespace zv::eye_detection
