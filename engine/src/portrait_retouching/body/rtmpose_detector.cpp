/*
 * Finds body keypoints in a photo with a neural network. detect_keypoints letterboxes the image
 * once, runs the model through a callback that may be repeated, and copies both outputs out of the
 * runtime before they are released. decode_keypoints then takes the strongest bin per keypoint on
 * each axis and undoes the letterbox. The scale and padding chosen by preprocess must therefore
 * reach the decoder unchanged, or the points land in the wrong place.
 */
#include "portrait_retouching/body/rtmpose_detector.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/image/resample.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/saturating_cast.hpp"

namespace zv::rtmpose_detector {
namespace {

// Per-channel values on the 0 to 255 scale, in R, G, B order. A red value of 0, as in the padding,
// becomes −123.675 / 58.395 ≈ −2.118.
constexpr std::array<float, 3> kMean = {123.675f, 116.28f, 103.53f};
constexpr std::array<float, 3> kStd = {58.395f, 57.12f, 57.375f};

Error bad_output(const std::string& what) { return make_error("rtmpose 输出格式错误: " + what, "model_output"); }

std::string shape_text(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

// Guards the raw indexing in simcc_argmax: after this check 17 rows of `bins` values are known to
// exist. The first dimension is 1, so it can be left out of the size product.
Status check_simcc(const FloatTensor& t, const char* name) {
  const auto& s = t.shape;
  if (s.size() != 3 || s[0] != 1 || s[1] < int64_t(kKeypoints) || s[2] < 1)
    return bad_output(std::string(name) + " 形状 " + shape_text(s) + "，需要 [1, ≥17, bins]");
  if (t.data.size() != std::size_t(s[1]) * std::size_t(s[2]))
    return bad_output(std::string(name) + " 数据与形状不符");
  return ok_status();
}

}  // namespace

Letterbox preprocess(const Rgb8Image& image, uint32_t input_width, uint32_t input_height) {
  const uint32_t w = image.width, h = image.height;
  Letterbox out;
  // The smaller ratio fits the whole image without distortion. A 960 × 640 photo in a 192 × 256
  // input gets scale 0.2, becomes 192 × 128, and is padded by 64 rows above and below.
  out.scale = std::min(float(input_width) / float(w), float(input_height) / float(h));
  const uint32_t rw = std::min(saturate_u32(float(w) * out.scale), input_width);
  const uint32_t rh = std::min(saturate_u32(float(h) * out.scale), input_height);
  // An odd remainder leaves the extra pixel on the right or bottom; decoding subtracts only this
  // left and top padding.
  out.pad_x = (input_width - rw) / 2;
  out.pad_y = (input_height - rh) / 2;

  std::vector<uint8_t> canvas(std::size_t(input_width) * input_height * 3, 0);
  // If this fails the canvas stays black, and a tensor of the full size is still returned.
  if (rw > 0 && rh > 0 && image.consistent()) {
    const Rgb8Image small = image_utils::resize(image, rw, rh, image_utils::ResizeFilter::Triangle);
    for (uint32_t y = 0; y < rh; ++y)
      std::copy_n(small.data.begin() + std::ptrdiff_t(std::size_t(y) * rw * 3), std::size_t(rw) * 3,
                  canvas.begin() + std::ptrdiff_t((std::size_t(y + out.pad_y) * input_width + out.pad_x) * 3));
  }

  const std::size_t plane = std::size_t(input_width) * input_height;
  out.input.shape = {1, 3, int64_t(input_height), int64_t(input_width)};
  out.input.data.resize(plane * 3);
  // Turns interleaved pixels into one plane per channel, the layout given in the shape.
  for (std::size_t i = 0; i < plane; ++i)
    for (std::size_t c = 0; c < 3; ++c) out.input.data[c * plane + i] = (float(canvas[i * 3 + c]) - kMean[c]) / kStd[c];
  return out;
}

Result<FloatTensor> output_to_array(const Ort::Value& output) {
  // The ONNX Runtime C++ calls report failure by throwing; the catch turns that into an error
  // result.
  try {
    if (!output.IsTensor()) return make_error("模型输出格式错误: 非 float 张量");
    auto info = output.GetTensorTypeAndShapeInfo();
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return make_error("模型输出格式错误: 非 float 张量");
    FloatTensor t;
    t.shape = info.GetShape();
    std::size_t expected = 1;
    for (int64_t d : t.shape) {
      // Checked before the cast, which would turn a negative dimension into a huge count.
      if (d < 0) return make_error("模型输出格式错误: 形状 " + shape_text(t.shape));
      expected *= std::size_t(d);
    }
    const std::size_t count = info.GetElementCount();
    if (count != expected) return make_error("模型输出格式错误: 数据与形状 " + shape_text(t.shape) + " 不符");
    const float* p = output.GetTensorData<float>();
    // Copied because the buffer belongs to `output` and goes away with it.
    t.data.assign(p, p + count);
    return t;
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

std::pair<std::size_t, float> simcc_argmax(const FloatTensor& array, std::size_t k) {
  const std::size_t bins = std::size_t(array.shape[2]);
  const float* row = array.data.data() + k * bins;
  std::size_t best = 0;
  // A row without a bin above minus infinity returns bin 0 with a score of minus infinity.
  float max = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < bins; ++i) {
    if (row[i] > max) {  // strictly: the first of equal maxima wins, NaN never
      max = row[i];
      best = i;
    }
  }
  return {best, max};
}

Result<BodyPose> decode_keypoints(const FloatTensor& horizontal, const FloatTensor& vertical, float scale,
                                  uint32_t pad_x, uint32_t pad_y) {
  if (auto s = check_simcc(horizontal, "simcc_x"); !s.ok()) return s.error();
  if (auto s = check_simcc(vertical, "simcc_y"); !s.ok()) return s.error();
  BodyPose pose;
  pose.points.reserve(kKeypoints);
  pose.scores.reserve(kKeypoints);
  for (std::size_t k = 0; k < kKeypoints; ++k) {
    const auto [ix, vx] = simcc_argmax(horizontal, k);
    const auto [iy, vy] = simcc_argmax(vertical, k);
    // Two bins per input pixel, hence the 0.5; then the padding is removed and the scale undone.
    // With scale 0.2 and pad_y 64, bin 256 is input row 128, and (128 − 64) / 0.2 gives image row
    // 320.
    pose.points.emplace_back((float(ix) * 0.5f - float(pad_x)) / scale, (float(iy) * 0.5f - float(pad_y)) / scale);
    // The mean of both axes' peaks, so a weak peak on one axis lowers the score: 0.8 and 0.6 give
    // 0.7.
    pose.scores.push_back((vx + vy) * 0.5f);
  }
  return pose;
}

Result<BodyPose> detect_keypoints(const ModelHandle& rtmpose, const Rgb8Image& rgb) {
  if (!rtmpose.slot) return make_error("rtmpose 模型未加载");
  const Letterbox box = preprocess(rgb, rtmpose.input_width, rtmpose.input_height);
  auto outputs = model_registry::run_with_ep_fallback(
      "rtmpose", *rtmpose.slot, [&](OnnxSession& s) -> Result<std::pair<FloatTensor, FloatTensor>> {
        auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::vector<float> data = box.input.data;  // rebuilt for a retry
        std::vector<Ort::Value> inputs;
        // The tensor refers to `data` without copying it, so the vector must stay alive until the
        // run is over.
        inputs.push_back(Ort::Value::CreateTensor<float>(memory, data.data(), data.size(), box.input.shape.data(),
                                                         box.input.shape.size()));
        auto out = s.run(inputs);
        if (!out.ok()) return out.error();
        // The order matters: the first output is decoded as x, the second as y, and further ones
        // are ignored.
        if (out->size() < 2) return bad_output(std::to_string(out->size()) + " 个输出，需要 2 个");
        auto x = output_to_array((*out)[0]);
        if (!x.ok()) return x.error();
        auto y = output_to_array((*out)[1]);
        if (!y.ok()) return y.error();
        return std::pair{std::move(*x), std::move(*y)};
      });
  if (!outputs.ok()) return outputs.error();
  return decode_keypoints(outputs->first, outputs->second, box.scale, box.pad_x, box.pad_y);
}

}  // namespace zv::rtmpose_detector
