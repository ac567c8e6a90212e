#pragma once

// A preview session: one photo decoded once at preview size, its analysis,
// the parameters of the last render and the image after each pipeline
// segment, so a change re-runs only what it touches.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/preview/face_inference_cache.hpp"
#include "portrait_retouching/warp/warp_stage.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::retouch_preview {

using SessionClock = std::chrono::steady_clock;

// What every pipeline segment works on. The stage caches of the segments
// not in this build (displacement fields, smoothing outputs, body flow)
// join it with their stages.
struct RetouchState {
  WorkingRgb base;  // linear ProPhoto, never changed after opening
  FaceInferenceCache inference;
  bridge::PortraitRetouchParams last_params;  // of the last completed full render
  std::optional<WorkingRgb> stage_a_output;
  std::optional<WorkingRgb> warp_output;
  std::optional<WorkingRgb> skin_output;
  std::optional<WorkingRgb> color_output;
  std::optional<FloatMask> skin_mask;
  std::optional<FloatMask> face_protect_mask;
  pipeline::WarpCache warp_cache;
  bool export_mode = false;

  // The current picture without rendering: the last stage output present,
  // else the base.
  const WorkingRgb& latest_image() const;
};

struct PreviewSession {
  std::string path;  // the photo it was opened from
  std::optional<Rgb8Image> deferred_dyn_img;  // colour-only sessions, until analysed
  RetouchState state;
  std::optional<Rgb8Image> last_color_preview;
  SessionClock::time_point last_used;
  bool inference_pending = false;
};

// u32 width, u32 height (little-endian), then RGBA rows with alpha 255.
std::vector<uint8_t> preview_rgba_bytes(const Rgb8Image& image);

}  // namespace zv::retouch_preview
