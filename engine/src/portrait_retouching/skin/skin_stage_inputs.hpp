#pragma once

// What the skin steps read of a photo's retouch state, handed in by the
// session or export code that owns that state: the skin mask and the
// face-protect mask in the geometry of the current reshaping, the faces
// with their parsing, and the warp of a face's masks through that face's
// displacement fields.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "bridge/face_parsing_data.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::skin_adjustment {

struct SkinStageInputs {
  // The warped skin mask at height × width, a new mask on every call.
  // Error "无 skin_mask" when the photo has no skin segmentation.
  std::function<Result<FloatMask>(std::uint32_t width, std::uint32_t height)> warped_skin_mask;
  // The photo's face-protect mask at height × width, warped like the skin
  // mask; none when no mask could be built. May be left empty: no mask.
  std::function<std::optional<FloatMask>(std::uint32_t width, std::uint32_t height)> warped_face_protect_mask;
  // The photo's faces in their fixed order.
  std::span<const bridge::FaceDetection> faces;
  // A face mask of face `index` taken through that face's face field and
  // then its hair field, each when present. May be left empty: no reshaping.
  std::function<FloatMask(std::size_t index, FloatMask mask)> warp_face_mask;
};

}  // namespace zv::skin_adjustment
