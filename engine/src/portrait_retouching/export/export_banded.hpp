#pragma once

// The stages after stage A of an export too large to hold as a float
// image: each band of rows is rebuilt from the 8-bit photo and the faces'
// finished crops, run through stage A's body steps, the skin stage's
// per-pixel steps (the
// brightening's glow from its blurred map, gathered in a first pass; the
// teeth's and the eyes' edited boxes pasted over them) and the
// colour grading with the halo its neighbourhood steps read, converted to
// 8 bits and written back over the photo once no later band reads those
// rows.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/raw/raw_samples.hpp"
#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/export/export_memory_plan.hpp"
#include "common/inference/session_slot.hpp"
#include "portrait_retouching/face_inference/eye_brightening.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"
#include "portrait_retouching/masks/mask_reduce.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/skin/flaw_pixels.hpp"
#include "portrait_retouching/skin/skin_adjust.hpp"
#include "portrait_retouching/warp/band_warp.hpp"

namespace zv::retouch_export {

// Stage A's body steps inside the body mask (the skin mask less the faces'
// protect mask, cut and blurred): the whole-body blemish removal's pixels
// moved toward their new colour, then the portrait generator's layer,
// which the run makes from the whole image's reduction, blended.
struct BandedBody {
  SlotPtr model;  // none without body smoothing
  float strength = 0;
  mask_utils::ImageSizeMaskRows skin;
  std::optional<mask_utils::FaceProtectPatch> protect;
  std::optional<flaw_removal::FlawPixels> blemishes;
  float blemish_strength = 0;
};

// The skin stage's preset colour and the white balance that follows it.
struct BandedPreset {
  int index = 0;
  float degree = 0, temperature = 0, tint = 0;
};

// The skin stage's teeth whitening, from each face's parsing.
struct BandedTeeth {
  float strength = 0;
  std::span<const bridge::FaceDetection> faces;  // the export state's, alive through the run
};

// The skin stage's eye brightening, from each face's record.
struct BandedEyes {
  float strength = 0;
  std::span<const bridge::FaceDetection> faces;  // the export state's, alive through the run
  std::vector<std::optional<face_inference::FaceCacheEntry>> records;
};

// The skin stage's body unification, over the skin mask less the faces'
// protect mask, toward the faces' tone.
struct BandedUnify {
  float degree = 0;
  // None beside the body smoothing, whose own (the same mask) serves.
  std::optional<mask_utils::FaceProtectPatch> protect;
  std::span<const bridge::FaceDetection> faces;  // the export state's, alive through the run
};

struct BandedFinish {
  // A RAW's 16-bit development, which the rows come from instead of the
  // 8-bit photo (it keeps the colours the sRGB photo clips).
  std::optional<image_utils::RawSamples> raw;
  std::vector<pipeline::FacePatch> patches;                // stage A's crops, in paste order
  std::optional<BandedBody> body;
  // The warp stage between stage A and the skin stage; the skin stage's
  // masks follow its fields.
  std::optional<pipeline::BandWarpChain> warp;
  std::optional<mask_utils::ImageSizeMaskRows> skin_mask;  // when the skin's per-pixel steps run
  float skin_clarity = 0;  // the skin stage's luma sharpening in the skin mask
  skin_adjustment::SkinToneSettings skin;
  std::optional<BandedUnify> unify;
  std::optional<BandedPreset> preset;
  std::optional<BandedTeeth> teeth;
  std::optional<BandedEyes> eyes;
  color_grading::ColorGradeParams colour;
  uint32_t band_rows = 1024;
  // The most pixels the defringing holds until the last band.
  std::size_t defringe_hold_pixels = kDefringeHoldBytes / kDefringeHeldPixelBytes;
};

// `photo` becomes the finished 8-bit image.
Result<Rgb8Image> run_banded_finish(Rgb8Image photo, const BandedFinish& finish);

}  // namespace zv::retouch_export
