#pragma once

// The warp stage for an export that never holds its image: each step says
// which rows of its input a band of its output reads and makes that band
// from those rows, so a band of the warped image is pulled back through the
// steps to a band of stage A. The fields stay whole (they cover faces,
// not the image); the body's flow, which covers the image, is made a band
// at a time from its small source. The steps are the CPU forms of the
// whole image's, in the same order, so a band equals the same rows of the
// whole image's CPU warp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/masks/mask_window.hpp"
#include "portrait_retouching/warp/warp_stage.hpp"

namespace zv::pipeline {

struct RowSpan {
  uint32_t first = 0, last = 0;
};

struct BandWarpStep {
  std::string name;
  // The input rows output rows first … last − 1 read.
  std::function<RowSpan(uint32_t first, uint32_t last)> reads;
  // Those output rows from `input`, the input's rows from input_first on.
  std::function<WorkingRgb(const WorkingRgb& input, uint32_t input_first, uint32_t first, uint32_t last)> rows;
};

using RowsOf = std::function<Result<WorkingRgb>(uint32_t first, uint32_t last)>;
using MaskRowsOf = std::function<FloatMask(uint32_t first, uint32_t last)>;

struct BandWarpChain {
  uint32_t width = 0, height = 0;
  std::vector<BandWarpStep> steps;
  // The face fields, then the hair fields: the masks made on the unwarped
  // photo follow them, as the whole image's skin stage takes its masks.
  std::shared_ptr<const std::vector<face_slimming::FaceDisplacementField>> mask_fields;
  std::vector<std::size_t> mask_field_faces;  // the face of each mask field
  uint64_t field_bytes = 0;
  // Of those, the face fields', and the largest frame one of them was
  // computed over: while the last was computed, the others stood beside it.
  uint64_t face_field_bytes = 0;
  uint64_t face_field_frame_pixels = 0;
  // The faces' protect runs a step made (the body's), for the stages after
  // it to take instead of making them again.
  std::shared_ptr<const mask_utils::FaceProtectPatch> face_protect;

  bool empty() const { return steps.empty(); }
  bool reshapes_masks() const { return mask_fields && !mask_fields->empty(); }
  // The stage-A rows output rows first … last − 1 read through every step.
  RowSpan reads(uint32_t first, uint32_t last) const;
  // Output rows first … last − 1 from the stage-A rows `input` gives.
  Result<WorkingRgb> rows(uint32_t first, uint32_t last, const RowsOf& input) const;
  // Rows first … last − 1 of a mask taken through the mask fields, from
  // the unwarped mask's rows `source` gives.
  FloatMask mask_rows(uint32_t first, uint32_t last, const MaskRowsOf& source) const;
  // Face `face`'s mask over a window taken through that face's own
  // fields (its face field, then its hair field), as the whole image's
  // face masks follow them: over the window they reach.
  MaskWindow face_mask_window(std::size_t face, MaskWindow mask) const;
};

// The steps for a width × height image, the fields built (or taken from
// the cache) as the whole image's warp builds them.
Result<BandWarpChain> plan_band_warp(WarpCache& cache, const WarpRecord& record, uint32_t width, uint32_t height,
                                     const bridge::PortraitRetouchParams& params);

}  // namespace zv::pipeline
