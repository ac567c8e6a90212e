#pragma once

// The geometric stage of the retouch pipeline: face fields, hair fields,
// the body flow, brow thickness and the neck, waist, upper-body and leg
// lengths on the working image after stage A. The face and hair fields and
// the body flow are the expensive part and persist in the session's
// WarpCache, reused while the values they were built from and the image
// size (and, for the face lists, the face count) stay the same.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/body/ai_body_flow.hpp"
#include "portrait_retouching/face_reshaping/face_displacement.hpp"
#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

// What a cached list was built for besides the values: a list built for
// another working size or face count would be applied at the wrong place.
struct WarpCacheShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t faces = 0;
  bool operator==(const WarpCacheShape&) const = default;
};

struct WarpCache {
  std::vector<face_slimming::FaceDisplacementField> face_fields;  // at most one per face
  std::vector<std::size_t> face_field_faces;  // the face of each field, for per-face masks
  WarpCacheShape face_fields_shape;
  std::vector<face_slimming::FaceDisplacementField> hair_fields;
  std::vector<std::size_t> hair_field_faces;
  WarpCacheShape hair_fields_shape;
  // The whole-image body flow, absent when nothing moves the body.
  std::optional<std::vector<float>> body_flow;
  std::array<float, 5> body_flow_key{};  // aiBodyReshaping and the four slimming values
  WarpCacheShape body_flow_shape;
};

// Where the fields come from: the face field and hair reshaping by default;
// tests hand in fields of their own.
struct WarpFieldBuilders {
  std::function<std::optional<face_slimming::FaceDisplacementField>(
      std::uint32_t width, std::uint32_t height, const bridge::FaceDetection& face,
      std::span<const face_slimming::Vec2> mesh, const face_slimming::FaceShapeValues& values)>
      face;
  std::function<std::optional<face_slimming::FaceDisplacementField>(
      std::uint32_t width, std::uint32_t height, const bridge::FaceDetection& face, float crown, float volume_left,
      float volume_right, float hairline)>
      hair;

  static const WarpFieldBuilders& standard();
};

// The read-only part of the session record the stage works from.
struct WarpRecord {
  std::span<const bridge::FaceDetection> faces;
  // FaceMesh points per face, same order; shorter, or empty entries, for none.
  std::span<const std::vector<face_slimming::Vec2>> face_mesh;
  // The values of the last update; the export passes its current ones.
  const bridge::PortraitRetouchParams* previous = nullptr;
  // Only the export may use the GPU chain (one upload, one read-back).
  bool export_mode = false;
  const WarpFieldBuilders* builders = nullptr;  // null: the standard ones
  // The person's keypoints and the body model's flow for this image, when
  // the session has them.
  const fbbr::BodyPose* body_pose = nullptr;
  const fbbr::FbbrFlowResult* body_model = nullptr;
  // Where the face-protect mask of the image is kept once built (shared with
  // the skin stage); null: built for this call only.
  std::optional<FloatMask>* face_protect_mask = nullptr;
};

// Returns a new image of the input's size. Log lines begin "[Warp] ", cache
// hits read "[Warp] 脸位移场: 使用缓存" and "[Warp] 发际线/发量位移场: 使用缓存",
// "[Warp] 身体流场: 使用缓存", and the stage ends with "[Warp] 完成: <ms> ms".
// The one error is the body warp's ("flow 尺寸与图像不一致").
Result<WorkingRgb> run_warp_stage(WarpCache& cache, const WarpRecord& record, WorkingRgb image,
                                  const bridge::PortraitRetouchParams& params);

}  // namespace zv::pipeline
