/*
 * Turns a crop of one eye into open and closed probabilities. classify_eye checks the crop,
 * stretches it to the input side, lays it out as a normalised planar tensor, runs the model
 * through the caller's session and feeds the first two output values to the softmax. The steps
 * before and after the run are pure functions that share no state, so they can be tested without a
 * model.
 */
#include "eye_detection/eye_classifier.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/inference/guarded_run.hpp"

namespace zv::eye_detection::eye_classifier {

namespace {

// Indexed by channel in R, G, B order, the byte order of the crop.
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};

// floor(v) as a 32-bit integer, saturating, NaN giving 0.
int32_t floor_i32(float v) {
  // Casting NaN or an out-of-range float to an integer is undefined, so those cases are settled
  // before the cast.
  if (std::isnan(v)) return 0;
  const float f = std::floor(v);
  if (f <= float(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  // float(INT32_MAX) rounds up to 2147483648, so the comparison must be >= for the cast below to
  // stay in range.
  if (f >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(f);
}

// Takes 64 bits so that a saturated index plus one does not overflow. size must be at least 1,
// otherwise the clamp bounds would cross.
uint32_t clamp_index(int64_t i, uint32_t size) { return uint32_t(std::clamp<int64_t>(i, 0, int64_t(size) - 1)); }

}  // namespace

Rgb8Image resize_to_input(const Rgb8Image& crop) {
  if (crop.width == kInputSide && crop.height == kInputSide) return crop;
  Rgb8Image out{kInputSide, kInputSide, std::vector<uint8_t>(size_t(kInputSide) * kInputSide * 3)};
  const float ky = float(crop.height) / float(kInputSide), kx = float(crop.width) / float(kInputSide);
  for (uint32_t y = 0; y < kInputSide; ++y) {
    // Maps pixel centres. Two source rows give sy = -0.4955 at y = 0, so y0 is -1 and both rows
    // clamp to row 0: the edge keeps its value.
    const float sy = (float(y) + 0.5f) * ky - 0.5f;
    const int32_t y0 = floor_i32(sy);
    const float fy = sy - float(y0);
    const uint32_t r0 = clamp_index(y0, crop.height), r1 = clamp_index(int64_t(y0) + 1, crop.height);
    for (uint32_t x = 0; x < kInputSide; ++x) {
      const float sx = (float(x) + 0.5f) * kx - 0.5f;
      const int32_t x0 = floor_i32(sx);
      const float fx = sx - float(x0);
      const uint32_t c0 = clamp_index(x0, crop.width), c1 = clamp_index(int64_t(x0) + 1, crop.width);
      const auto px = [&](uint32_t r, uint32_t c, int ch) {
        return float(crop.data[(size_t(r) * crop.width + c) * 3 + size_t(ch)]);
      };
      for (int ch = 0; ch < 3; ++ch) {
        const float v = fy * (fx * px(r1, c1, ch) + (1 - fx) * px(r1, c0, ch)) +
                        (1 - fy) * (fx * px(r0, c1, ch) + (1 - fx) * px(r0, c0, ch));
        out.data[(size_t(y) * kInputSide + x) * 3 + size_t(ch)] = uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
      }
    }
  }
  return out;
}

std::vector<float> eye_tensor(const Rgb8Image& crop224) {
  const size_t plane = size_t(kInputSide) * kInputSide;
  std::vector<float> t(plane * 3);
  // Input bytes are interleaved by pixel, while the tensor holds all of R, then all of G, then all
  // of B.
  for (size_t ch = 0; ch < 3; ++ch)
    for (size_t i = 0; i < plane; ++i)
      t[ch * plane + i] = (float(crop224.data[i * 3 + ch]) / 255.0f - kMean[ch]) / kStd[ch];
  return t;
}

EyeProbabilities softmax_pair(float closed_logit, float open_logit) {
  // std::max returns its first argument when that is NaN, hence the separate case. Subtracting the
  // maximum keeps both exponents at or below 0 for finite logits, so exp cannot overflow: (0, 10)
  // becomes e^-10 and 1.
  const float m = std::isnan(closed_logit) ? open_logit : std::max(closed_logit, open_logit);
  const float e0 = std::exp(closed_logit - m), e1 = std::exp(open_logit - m);
  return {e1 / (e0 + e1), e0 / (e0 + e1)};
}

Result<EyeProbabilities> classify_eye(SessionSlot& session, const Rgb8Image& crop) {
  // Must precede the resize, which clamps indices to size - 1 and needs at least one pixel.
  if (crop.width == 0 || crop.height == 0)
    return make_error("输入图像尺寸无效: " + std::to_string(crop.width) + "x" + std::to_string(crop.height));
  const FloatTensor input{{1, 3, int64_t(kInputSide), int64_t(kInputSide)}, eye_tensor(resize_to_input(crop))};
  auto out = model_registry::run_with_ep_fallback(kModelId, session, [&](OnnxSession& s) -> Result<std::vector<float>> {
    auto outputs = s.run_f32({input});
    if (!outputs.ok()) return outputs.error();
    // An empty output list becomes an empty vector, so the length check below reports it as len=0.
    if (outputs->empty()) return std::vector<float>{};
    return std::move((*outputs)[0].data);
  });
  if (!out.ok()) return out.error();
  if (out->size() < 2) return make_error("模型输出格式错误: len=" + std::to_string(out->size()));
  return softmax_pair((*out)[0], (*out)[1]);
}

}  // namespace zv::eye_detection::eye_classifier
