#pragma once

// What the session precompute and the face cache read besides the photo:
// the retouch models it takes from the caller, and the analysis steps that
// other retouch areas own (body keypoints, body flow, blemish removal).
//
// The steps come in as functions so this folder does not reach into those
// areas. An empty function counts exactly as its model not being loaded:
// the step is skipped without a message, as the precompute does for any
// model that is missing. OtherAnalyses::installed() is what the preview and
// the export pass; it holds the body steps, blemish removal and the steps
// registered since.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
#include "portrait_retouching/skin/flaw_pixels.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"

namespace zv::face_inference {

// The retouch models the precompute reads; absent ones stay null.
struct PrecomputeModels {
  SlotPtr skin_seg;
  SlotPtr face_parsing;
  std::optional<ModelHandle> rtmpose;  // carries its input width and height

  // The three from the registry, each only when it has the expected kind.
  static PrecomputeModels from_registry();
};

// 17 body keypoints in image pixels and their scores.
struct BodyPose {
  static constexpr float kMinScore = 0.3f;  // valid only strictly above

  std::vector<std::pair<float, float>> points;
  std::vector<float> scores;

  // The point when it is stored and its score is above kMinScore.
  std::optional<std::pair<float, float>> keypoint(std::size_t i) const {
    if (i >= points.size() || i >= scores.size() || !(scores[i] > kMinScore)) return std::nullopt;
    return points[i];
  }
};

// The body-flow input crop: top, left, width, height, the padded size and
// the pads.
struct FbbrCrop {
  uint32_t top = 0, left = 0, width = 0, height = 0;
  uint32_t padded_width = 0, padded_height = 0, pad_x = 0, pad_y = 0;
};

struct BodyFlow {
  std::vector<float> flow;  // the model's first output, flat
  FbbrCrop crop;
};

struct OtherAnalyses {
  // RTMPose keypoints of the photo.
  std::function<Result<BodyPose>(const ModelHandle& rtmpose, const Rgb8Image& rgb)> detect_keypoints;
  // Body flow from the keypoints; none when it declines (model missing, too
  // few keypoints, crop too small).
  std::function<Result<std::optional<BodyFlow>>(const BodyPose& pose, const Rgb8Image& rgb)> precompute_flow;
  // Blemish removal of an image with the two blemish sessions: the pixels
  // it changes, with their new bytes; `plan` says which tiles to fill and
  // how many at once.
  std::function<Result<flaw_removal::FlawPixels>(const Rgb8Image& image, SessionSlot& detection,
                                                 SessionSlot& inpainting, const flaw_removal::FillPlan& plan)>
      find_flaws;

  // The steps registered in this build (see register_other_analyses).
  static OtherAnalyses installed();
};

// Called once by the areas that own the steps, before the first preview.
void register_other_analyses(OtherAnalyses steps);

}  // namespace zv::face_inference
