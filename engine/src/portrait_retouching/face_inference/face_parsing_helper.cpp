/*
 * Turns a 512 × 512 RGB face into one class id per pixel, and such a label map into 0/1 planes per
 * class. parse_face chains the first half: it normalises the image, runs the network through the
 * slot and hands the raw scores to labels_from_scores, returning the first error met. The two
 * plane functions work on a finished label map, need no model and share plane_of.
 */
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"

#include <string>

#include "common/inference/guarded_run.hpp"
#include "common/log/log.hpp"

namespace zv::face_parsing_helper {

namespace {

constexpr const char* kLogTarget = "zorvik_ai_native::portrait_retouching::teeth_adjustment::face_parsing_helper";
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};

std::string shape_text(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

// Needs at least kPlaneSize labels, which both callers check first. `any` is reset here, so its
// old value does not matter; a class without pixels gives a null ref, which the callers drop by
// testing the flag.
bridge::FloatArrayRef plane_of(const FaceLabelMap& labels, uint64_t class_id, bool& any) {
  any = false;
  bridge::FloatArray2D plane{kSide, kSide, std::vector<float>(kPlaneSize, 0.0f)};
  for (std::size_t i = 0; i < kPlaneSize; ++i)
    if (labels[i] == class_id) {
      plane.values[i] = 1.0f;
      any = true;
    }
  return any ? bridge::make_float_array(std::move(plane)) : nullptr;
}

}  // namespace

Result<FloatTensor> parsing_input(const Rgb8Image& image) {
  if (image.width != kSide || image.height != kSide || !image.consistent()) {
    return make_error("face parsing 需要 512x512，实际 " + std::to_string(image.width) + "x" +
                      std::to_string(image.height));
  }
  FloatTensor t{{1, 3, kSide, kSide}, std::vector<float>(3 * kPlaneSize)};
  // Interleaved bytes become three planes: the blue of pixel 0 moves from byte 2 to index 2 ·
  // 262144 = 524288. A red of 255 becomes (1 - 0.485) / 0.229, about 2.25, and a red of 0 about
  // -2.12.
  for (std::size_t p = 0; p < kPlaneSize; ++p)
    for (std::size_t c = 0; c < 3; ++c)
      t.data[c * kPlaneSize + p] = (float(image.data[p * 3 + c]) / 255.0f - kMean[c]) / kStd[c];
  return t;
}

Result<FaceLabelMap> labels_from_scores(const FloatTensor& output) {
  const auto& s = output.shape;
  // Negative sizes have to go before the casts to size_t, which would turn -1 into a huge count. A
  // height or width of 0 passes here and ends at the 512 × 512 check.
  if (s.size() != 4 || s[0] < 1 || s[1] < 1 || s[2] < 0 || s[3] < 0)
    return make_error("face parsing 输出形状无效: " + shape_text(s));
  // Ids are stored in one byte, so 255 is the highest that fits.
  if (s[1] > 256) return make_error("face parsing 输出类别过多: " + std::to_string(s[1]));
  const std::size_t C = std::size_t(s[1]), H = std::size_t(s[2]), W = std::size_t(s[3]);
  if (output.data.size() < C * H * W)
    return make_error("face parsing 输出长度不足: " + std::to_string(output.data.size()) + " < " +
                      std::to_string(C * H * W));
  const std::size_t plane = H * W;
  FaceLabelMap labels(plane, 0);
  for (std::size_t i = 0; i < plane; ++i) {
    // Class 0 is the first best, matching the labels' initial 0. Comparisons with NaN are false,
    // so a NaN in a later class never takes the pixel.
    float best = output.data[i];
    for (std::size_t k = 1; k < C; ++k) {
      const float v = output.data[k * plane + i];
      if (v > best) {  // strictly greater: ties stay with the lower id
        best = v;
        labels[i] = uint8_t(k);
      }
    }
  }
  if (H != kSide || W != kSide) {
    return make_error("face parsing 输出尺寸 " + std::to_string(W) + "x" + std::to_string(H) + "，期望 512x512");
  }
  return labels;
}

Result<FaceLabelMap> parse_face(SessionSlot& slot, const Rgb8Image& image) {
  auto input = parsing_input(image);
  if (!input.ok()) return input.error();
  // The input is captured by reference and not moved from, so a repeated call of the lambda would
  // see the same tensor.
  auto out = model_registry::run_with_ep_fallback(kModelId, slot, [&](OnnxSession& s) -> Result<FloatTensor> {
    auto outputs = s.run_f32({*input});
    if (!outputs.ok()) return outputs.error();
    if (outputs->empty()) return make_error("face parsing 模型没有输出");
    return std::move((*outputs)[0]);
  });
  if (!out.ok()) return out.error();
  log::info(kLogTarget, "人脸解析输出: " + shape_text(out->shape));
  return labels_from_scores(*out);
}

std::vector<std::pair<uint64_t, bridge::FloatArrayRef>> labels_to_class_maps(const FaceLabelMap& labels) {
  std::vector<std::pair<uint64_t, bridge::FloatArrayRef>> maps;
  if (labels.size() < kPlaneSize) return maps;
  for (uint64_t id : kFaceParsingClasses) {
    bool any = false;
    auto plane = plane_of(labels, id, any);
    if (any) maps.emplace_back(id, std::move(plane));
  }
  return maps;
}

std::optional<bridge::FloatArrayRef> labels_to_class_map(const FaceLabelMap& labels, uint64_t class_id) {
  if (labels.size() < kPlaneSize) return std::nullopt;
  bool any = false;
  auto plane = plane_of(labels, class_id, any);
  if (!any) return std::nullopt;
  return plane;
}

}  // namespace zv::face_parsing_helper
