/*
 * Plans the body reshaping as one step of a banded warp. The planner picks the sources of flow,
 * walks the whole image once to record which input rows each output row samples, and returns two
 * closures. Both hold the same BodyBand through a shared_ptr, so the flow source and the row table
 * outlive the planning call. Asking for the rows read is a lookup in the table, while warping a
 * band makes the flow again for just its rows.
 */
#include "portrait_retouching/warp/body_band_step.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/log/log.hpp"
#include "portrait_retouching/body/body_flow_rows.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/warp/elapsed.hpp"
#include "portrait_retouching/warp/flow_warp.hpp"

namespace zv::pipeline {

namespace {

// Rows of flow made at a time while the read table is found.
constexpr uint32_t kTableRows = 256;

struct BodyBand {
  fbbr::BodyFlowSource source;
  // The input rows output row y reads: low[y] … high[y] − 1.
  std::vector<uint32_t> low, high;
};

}  // namespace

std::optional<BodyBandStep> body_band_step(const WarpRecord& record, uint32_t width, uint32_t height,
                                           const bridge::PortraitRetouchParams& p) {
  // The whole image's choice of flow (the warp stage's body step).
  const fbbr::SlimmingStrengths slimming{p.neckSlimming, p.armSlimming, p.waistSlimming, p.legSlimming};
  const bool ai = p.aiBodyReshaping > 0;
  const bool extra = std::any_of(slimming.begin(), slimming.end(), [](float v) { return v > 0; });
  if (!(ai || extra) || !record.body_pose) return std::nullopt;
  const fbbr::FbbrFlowResult* model = record.body_model;
  // A flow made for another image size is dropped. With the AI reshaping on, the next test then
  // gives up the whole step, even when slimming values are set too.
  if (model && (model->img_w != width || model->img_h != height)) model = nullptr;
  if (ai && !model) return std::nullopt;
  const auto start = warp::WarpClock::now();
  auto band = std::make_shared<BodyBand>();
  fbbr::BodyFlowSource& source = band->source;
  source.width = width, source.height = height;
  if (ai) source.model = *model, source.strength = p.aiBodyReshaping;
  if (extra) source.centers = fbbr::build_extra_flow_centers(*record.body_pose, slimming);
  // The faces matter only to the slimming flow, so with the AI reshaping alone no patch is made
  // and face_protect stays null.
  if (!source.centers.empty())
    if (auto patch = mask_utils::face_protect_patch(record.faces, width, height))
      source.protect = std::make_shared<const mask_utils::FaceProtectPatch>(std::move(*patch));
  band->low.resize(height), band->high.resize(height);
  // A height of 600 is handled as rows 0–255, 256–511 and 512–599, so no more than 256 rows of
  // flow are held at once.
  for (uint32_t a = 0; a < height; a += kTableRows) {
    const uint32_t b = std::min(height, a + kTableRows);
    const std::vector<float> flow = fbbr::body_flow_rows(source, a, b);
    for (uint32_t y = a; y < b; ++y) {
      uint32_t low = std::numeric_limits<uint32_t>::max(), high = 0;
      // The flow holds two floats a pixel, so row y starts at (y − a) × width × 2 within the
      // chunk.
      fbbr::flow_source_rows(std::span<const float>(flow).subspan(std::size_t(y - a) * width * 2, width * 2), width,
                             height, y, y + 1, low, high);
      // Without columns there is nothing to sample, and row y is recorded as reading itself.
      band->low[y] = width ? low : y, band->high[y] = width ? high : y + 1;
    }
  }
  uint32_t reach = 0;
  // For y = 10 with low 7 and high 15 the reach is max(3, 4) = 4. The inner min keeps the unsigned
  // subtraction from wrapping when low lies below y.
  for (uint32_t y = 0; y < height; ++y) reach = std::max({reach, y - std::min(y, band->low[y]), band->high[y] - y - 1});
  ZV_LOG_INFO(kPipelineTarget, "[Warp] 身体塑形(分带, ai=" + std::string(ai ? "true" : "false") +
                                   " extra=" + std::string(source.centers.empty() ? "false" : "true") +
                                   "): 读行表 " + warp::ms_since(start) + " ms, 最远读 " + std::to_string(reach) +
                                   " 行");
  BodyBandStep out;
  // The two tables add 8 bytes for each image row, so 32,000 bytes at a height of 4000.
  out.held_bytes = source.bytes() + 2 * sizeof(uint32_t) * uint64_t(height);
  out.face_protect = source.protect;
  out.step.name = "身体塑形";
  out.step.reads = [band](uint32_t first, uint32_t last) {
    // An empty range must return here: min_element over it would give its end iterator, which may
    // not be dereferenced.
    if (first >= last) return RowSpan{first, last};
    const auto low = std::min_element(band->low.begin() + first, band->low.begin() + last);
    const auto high = std::max_element(band->high.begin() + first, band->high.begin() + last);
    // One span covers all the rows: output rows reading [3, 9) and [5, 12) give [3, 12).
    return RowSpan{*low, *high};
  };
  out.step.rows = [band](const WorkingRgb& input, uint32_t input_first, uint32_t first, uint32_t last) {
    Rgb8Image warped;
    {
      // The flow goes before the band is widened back to floats.
      const std::vector<float> flow = fbbr::body_flow_rows(band->source, first, last);
      warped =
          fbbr::warp_band_by_flow(working_rgb::to_srgb8(input), input_first, band->source.height, flow, first, last);
    }
    return working_rgb::from_srgb8(warped);
  };
  return out;
}

}  // namespace zv::pipeline
