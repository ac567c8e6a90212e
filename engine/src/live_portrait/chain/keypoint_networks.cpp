/*
 * Runs the small networks that correct keypoints and applies their output. Each takes one flat
 * row: 63 source coordinates followed by either the driving keypoints or a few ratios. Stitching
 * output is kept with the size it came in and checked when applied, where a mismatch only skips
 * the correction; eye and lip output must have exactly 63 values, otherwise the call fails.
 * Weighted deltas are then added to the driving keypoints in place.
 */
#include "live_portrait/chain/keypoint_networks.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/log/log.hpp"
#include "live_portrait/chain/lp_session.hpp"

namespace zv::live_portrait {

namespace {

// 21 keypoints with three coordinates each.
constexpr std::size_t kKp = 63;

// Keypoints of batch 0 followed by `extra`, as one [1, 63 + extra] input.
FloatTensor flat_input(const FloatTensor& kp, std::span<const float> extra) {
  // The declared width relies on the padding below: a short keypoint tensor is filled with zeros
  // and a longer one cut at 63, so `extra` starts at index 63.
  FloatTensor t{{1, int64_t(kKp + extra.size())}, {}};
  t.data.assign(kp.data.begin(), kp.data.begin() + std::min(kKp, kp.data.size()));
  t.data.resize(kKp, 0.0f);
  t.data.insert(t.data.end(), extra.begin(), extra.end());
  return t;
}

// Returns the raw values without checking their count, because the callers expect different sizes.
Result<std::vector<float>> first_output(SessionSlot& slot, const FloatTensor& input) {
  return infer_with_ep_fallback(slot, [&](OnnxSession& s) -> Result<std::vector<float>> {
    auto out = run_named(s, {{"input", &input}});
    if (!out.ok()) return out.error();
    if (out->empty()) return output_size_error("输出个数", 1, 0);
    return std::move(out->front().data);
  });
}

Result<FloatTensor> retarget(SessionSlot& slot, const FloatTensor& kp_source, std::span<const float> ratios) {
  auto out = first_output(slot, flat_input(kp_source, ratios));
  if (!out.ok()) return out.error();
  return retargeting::delta_from_output(*out);
}

}  // namespace

// Joins both keypoint sets into 63 + 63 = 126 inputs. The output's own length becomes the second
// dimension, which apply_stitching compares with what it expects.
Result<FloatTensor> run_lp_stitching(SessionSlot& slot, const FloatTensor& kp_source, const FloatTensor& kp_driving) {
  std::vector<float> driving(kp_driving.data.begin(), kp_driving.data.begin() + std::min(kKp, kp_driving.data.size()));
  driving.resize(kKp, 0.0f);
  auto out = first_output(slot, flat_input(kp_source, driving));
  if (!out.ok()) return out.error();
  const auto n = int64_t(out->size());
  return FloatTensor{{1, n}, std::move(*out)};
}

// For K = 21 a row has 65 values: 63 are offsets for the single coordinates, the last two a shift
// in x and y shared by all keypoints. Works on a copy, so the input stays as it was.
FloatTensor apply_stitching(const FloatTensor& output, const FloatTensor& kp_driving) {
  FloatTensor copy = kp_driving;
  const std::size_t k = kp_driving.shape.size() == 3 ? std::size_t(kp_driving.shape[1]) : 0;
  const std::size_t m = 3 * k + 2;
  const std::size_t n = output.shape.size() == 2 ? std::size_t(output.shape[1]) : output.data.size();
  // A wrong size is not an error: the driving keypoints go on without the correction and a warning
  // is logged.
  if (n != m || output.data.size() < m) {
    log::warn("zorvik_ai_native::live_portrait::math", "live_portrait stitching 输出维 " + std::to_string(n) +
                                                           " 与期望 " + std::to_string(m) + " 不符，跳过");
    return copy;
  }
  const std::size_t batches = std::size_t(kp_driving.shape[0]);
  // Batches beyond the rows the output holds stay uncorrected.
  const std::size_t out_batches = output.data.size() / m;
  for (std::size_t b = 0; b < batches && b < out_batches; ++b) {
    const float* row = output.data.data() + b * m;
    float* kp = copy.data.data() + b * 3 * k;
    for (std::size_t i = 0; i < 3 * k; ++i) kp[i] += row[i];
    for (std::size_t i = 0; i < k; ++i) {
      // The shared shift leaves z alone; it gets just its own offset from the loop above.
      kp[3 * i] += row[3 * k];
      kp[3 * i + 1] += row[3 * k + 1];
    }
  }
  return copy;
}

Result<FloatTensor> retarget_eyes(SessionSlot& slot, const FloatTensor& kp_source, const std::array<float, 3>& ratios) {
  return retarget(slot, kp_source, ratios);
}

Result<FloatTensor> retarget_lip(SessionSlot& slot, const FloatTensor& kp_source, const std::array<float, 2>& ratios) {
  return retarget(slot, kp_source, ratios);
}

// The exact size is required because the values are given the shape [1, 21, 3] without any
// padding.
Result<FloatTensor> retargeting::delta_from_output(const std::vector<float>& values) {
  if (values.size() != kKp) return make_error("眼/唇 stitching 输出维 " + std::to_string(values.size()) + " 期望 63");
  return FloatTensor{{1, 21, 3}, values};
}

// A non-finite weight adds nothing, and others are limited to 0..1: weight 1.5 adds the delta
// once, weight 0.5 adds half of it.
void add_weighted_delta(FloatTensor& kp_driving, const FloatTensor& delta, float weight) {
  if (!std::isfinite(weight)) return;
  const float w = std::clamp(weight, 0.0f, 1.0f);
  // Skipping zero also keeps a NaN in the delta from reaching the keypoints, as NaN * 0 is NaN.
  if (w == 0.0f) return;
  const std::size_t n = std::min(kp_driving.data.size(), delta.data.size());
  for (std::size_t i = 0; i < n; ++i) kp_driving.data[i] += delta.data[i] * w;
}

}  // namespace zv::live_portrait
