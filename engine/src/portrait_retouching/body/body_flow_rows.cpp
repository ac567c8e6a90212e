/*
 * Makes a band of the image's body flow from a BodyFlowSource: the slimming rows from its centres,
 * the model's rows from its result, or their sum. With neither, the band is zeros.
 */
#include "portrait_retouching/body/body_flow_rows.hpp"

#include <algorithm>

namespace zv::fbbr {

uint64_t BodyFlowSource::bytes() const {
  return (model ? model->flow.size() * sizeof(float) : 0) + centers.size() * sizeof(Center) +
         (protect ? protect->bytes() : 0);
}

std::vector<float> body_flow_rows(const BodyFlowSource& source, uint32_t first, uint32_t last) {
  std::vector<float> extra;
  if (!source.centers.empty()) {
    // The slimming flow's smoothing reads the mask a row past the band.
    const uint32_t a = first - std::min(first, 1u), b = std::min(source.height, last + 1);
    std::optional<FloatMask> mask;
    if (source.protect) mask = source.protect->rows(a, b);
    extra = extra_flow_rows(source.centers, source.width, source.height, mask ? &*mask : nullptr, a, first, last);
  }
  if (!source.model) {
    if (extra.empty()) extra.assign(std::size_t(source.width) * 2 * (last - first), 0.0f);
    return extra;
  }
  std::vector<float> flow = ai_flow_rows(*source.model, source.strength, first, last);
  // Without centres `extra` is empty and adds nothing.
  add_flow(flow, extra);
  return flow;
}

}  // namespace zv::fbbr
