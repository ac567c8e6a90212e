#pragma once

// The preview base of a group photo: the photo decoded once at about half
// its size (a long edge of max(L, 6000) / 2) and kept in the process-wide
// one-entry slot by path and file stamp, so the next preview of the same
// file version costs only a size probe. scale_stage turns a decoded picture
// into the working base of one fusion run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::optimal_group_photo {

struct PreviewBase {
  std::shared_ptr<const DecodedImage> image;  // upright, shared with the slot
  std::pair<float, float> scale{1.0f, 1.0f};  // preview / photo, per axis
  uint32_t max_long_edge = 0;                 // the target long edge T
  uint64_t decode_ms = 0;                     // 0 on a slot hit
};

struct ScaledBase {
  DecodedImage image;  // the caller's own copy
  float scale_x = 1.0f, scale_y = 1.0f;
  uint64_t cost_ms = 0;
};

// max(long side, 6000) / 2 in integer division.
uint32_t preview_long_edge(uint32_t width, uint32_t height);

// Holds the slot for the whole decode, so two calls for the same new photo
// decode it once. A failed decode keeps the slot's previous entry. A slot
// whose holder ended by an exception is emptied and rebuilt by the next call
// with a warning. Errors: the probe's, the last decoder's.
Result<PreviewBase> decode_ogp_preview(const std::string& path);

// With a preview scale: a copy reporting that scale. Else with a long edge:
// the target-size rule (copy or Lanczos3 resize). Else a full-size copy.
ScaledBase scale_stage(const DecodedImage& image, std::optional<uint32_t> max_long_edge,
                       std::optional<std::pair<float, float>> preview_face_scale);

}  // namespace zv::optimal_group_photo
