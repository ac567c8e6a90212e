/*
 * Produces a band of warped image or mask rows without needing the whole input. Each path first
 * walks the steps or fields backward to find the rows every one must read, then fetches the first
 * span and applies them forward. Face windows skip the row planning and go straight through their
 * own face's fields.
 */
#include "portrait_retouching/warp/band_warp.hpp"

#include <algorithm>
#include <utility>

#include "portrait_retouching/warp/field_resample.hpp"

namespace zv::pipeline {

namespace {

// The spans each step's input must hold for output rows first … last − 1,
// input of the first step first.
std::vector<RowSpan> spans_back(const std::vector<BandWarpStep>& steps, uint32_t first, uint32_t last) {
  // spans[k] is what step k reads and spans[k + 1] what it makes. If two steps each read 2 rows
  // beyond their output, rows 10 to 20 need 8 to 22, then 6 to 24. With no steps the requested
  // span comes back as is.
  std::vector<RowSpan> spans(steps.size() + 1);
  spans.back() = {first, last};
  for (std::size_t k = steps.size(); k-- > 0;) spans[k] = steps[k].reads(spans[k + 1].first, spans[k + 1].last);
  return spans;
}

}  // namespace

RowSpan BandWarpChain::reads(uint32_t first, uint32_t last) const { return spans_back(steps, first, last).front(); }

Result<WorkingRgb> BandWarpChain::rows(uint32_t first, uint32_t last, const RowsOf& input) const {
  const std::vector<RowSpan> spans = spans_back(steps, first, last);
  auto band = input(spans[0].first, spans[0].last);
  if (!band) return band.error();
  WorkingRgb current = std::move(*band);
  // Row 0 of current is image row spans[k].first, so each step is told that offset.
  for (std::size_t k = 0; k < steps.size(); ++k)
    current = steps[k].rows(current, spans[k].first, spans[k + 1].first, spans[k + 1].last);
  return current;
}

FloatMask BandWarpChain::mask_rows(uint32_t first, uint32_t last, const MaskRowsOf& source) const {
  if (!reshapes_masks()) return source(first, last);
  const auto& fields = *mask_fields;
  std::vector<RowSpan> spans(fields.size() + 1);
  spans.back() = {first, last};
  for (std::size_t k = fields.size(); k-- > 0;) {
    RowSpan s = spans[k + 1];
    face_slimming::field_source_rows(fields[k], width, height, spans[k + 1].first, spans[k + 1].last, s.first,
                                     s.last);
    spans[k] = s;
  }
  FloatMask mask = source(spans[0].first, spans[0].last);
  for (std::size_t k = 0; k < fields.size(); ++k)
    mask = face_slimming::warp_plane_band_by_displacement(mask, spans[k].first, height, fields[k],
                                                          spans[k + 1].first, spans[k + 1].last);
  return mask;
}

MaskWindow BandWarpChain::face_mask_window(std::size_t face, MaskWindow mask) const {
  if (!reshapes_masks()) return mask;
  // Fields apply in list order, each to the window the previous one returned; a face without
  // fields keeps its mask unchanged.
  for (std::size_t k = 0; k < mask_fields->size() && k < mask_field_faces.size(); ++k)
    if (mask_field_faces[k] == face)
      mask = face_slimming::warp_plane_window_by_displacement(mask, width, height, (*mask_fields)[k]);
  return mask;
}

}  // namespace zv::pipeline
