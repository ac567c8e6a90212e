#pragma once

// A preview session: one photo decoded once at preview size, its analysis,
// the parameters of the last render and the image after each pipeline
// segment, so a change re-runs only what it touches.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <limits>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"
#include "common/inference/onnx_session.hpp"
#include "portrait_retouching/face_inference/face_cache.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/pipeline/mask_reshaping.hpp"
#include "portrait_retouching/warp/warp_stage.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::retouch_preview {

using SessionClock = std::chrono::steady_clock;

using face_inference::FaceCacheEntry;
using face_inference::FaceInferenceCache;

// What every pipeline segment works on: a preview session's, or one
// export's with export_mode set.
struct RetouchState {
  WorkingRgb base;  // linear ProPhoto; a preview never changes it, an export moves it out in stage A
  FaceInferenceCache inference;
  bridge::PortraitRetouchParams last_params;  // of the last completed full render
  std::optional<WorkingRgb> stage_a_output;
  std::optional<WorkingRgb> warp_output;
  std::optional<WorkingRgb> skin_output;
  std::optional<WorkingRgb> color_output;
  std::optional<FloatMask> skin_mask;
  std::optional<FloatMask> face_protect_mask;
  pipeline::WarpCache warp_cache;
  // The face and hair reshaping of the warp stage, for masks that must
  // follow the reshaped outlines.
  pipeline::MaskReshaping reshaping;
  // Stage A's model layers: one per face, and one of the whole image, with
  // the blemish strength each was made with (NaN: none yet).
  std::vector<std::optional<FloatTensor>> face_smoothing_outputs;
  float cached_face_flaw_degree = std::numeric_limits<float>::quiet_NaN();
  std::optional<FloatTensor> body_smoothing_output;
  float cached_body_flaw_degree = std::numeric_limits<float>::quiet_NaN();
  // Export only: face records built one at a time from the 8-bit copy,
  // which stage A releases once every face has its record.
  std::vector<std::optional<FaceCacheEntry>> export_face_records;
  std::optional<Rgb8Image> export_source_rgb;
  bool export_mode = false;
  // Export only: false where the picture is too small for a blemish to
  // show (a thumbnail); its faces then get no blemish search.
  bool export_blemish_search = true;

  // The current picture without rendering: the last stage output present,
  // else the base.
  const WorkingRgb& latest_image() const;
  // What its pictures, masks, model layers and analysis hold.
  std::size_t bytes() const;
  // Drops the segments' pictures and masks, the larger half of a rendered
  // state and the quicker to make again; the analysis and the model layers
  // stay, so the next render runs the segments without a model.
  void drop_renders();
};

struct PreviewSession {
  std::string path;  // the photo it was opened from
  std::optional<Rgb8Image> deferred_dyn_img;  // colour-only sessions, until analysed
  // The picture the analysis ran on, while the faces' hair is pending.
  std::shared_ptr<const Rgb8Image> hair_source;
  RetouchState state;
  std::optional<Rgb8Image> last_color_preview;
  SessionClock::time_point last_used;
  bool inference_pending = false;

  std::size_t bytes() const;
};

// u32 width, u32 height (little-endian), then RGBA rows with alpha 255.
std::vector<uint8_t> preview_rgba_bytes(const Rgb8Image& image);
// The same bytes from `made` when it holds them after the header's 8 free
// bytes (a decode made them in its pass): only the header is written.
std::vector<uint8_t> preview_rgba_bytes(const Rgb8Image& image, std::vector<uint8_t>&& made);
// The same bytes as preview_rgba_bytes(working_rgb::to_srgb8(image)), in one
// parallel pass. Fault "working rgb size" as to_srgb8's.
std::vector<uint8_t> preview_rgba_bytes(const WorkingRgb& image);

}  // namespace zv::retouch_preview
