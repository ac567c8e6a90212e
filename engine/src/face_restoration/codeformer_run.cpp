/*
 * Runs the face restoration network on a square RGB image and turns its answer back into bytes.
 * codeformer_input makes the planar floats that run_codeformer passes to the model through the
 * execution-provider fallback. An attempt builds the input tensors, runs the session, and checks
 * the output's shape and type before codeformer_image reads it. Failures, runtime exceptions among
 * them, come back as error results.
 */
#include "face_restoration/codeformer_run.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <onnxruntime_cxx_api.h>

#include "common/inference/guarded_run.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "face_restoration/perf.hpp"

namespace zv::face_restoration {

namespace {

// Used in error texts: {1, 3, 512} gives "[1, 3, 512]" and an empty shape "[]".
std::string codeformer_shape_text(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

// The network's inputs in its own order, by name.
Result<std::vector<Ort::Value>> codeformer_inputs(OnnxSession& s, const std::vector<float>& input, uint32_t side,
                                                  double& weight) {
  // The input must hold 3 x side x side floats, 786,432 for side 512.
  const std::vector<int64_t> shape{1, 3, int64_t(side), int64_t(side)};
  auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  // The runtime only reads its inputs: every attempt shares the caller's buffer.
  Ort::Value image = Ort::Value::CreateTensor<float>(memory, const_cast<float*>(input.data()), input.size(),
                                                     shape.data(), shape.size());
  // A null shape of rank 0 makes the weight a scalar. The tensor points at `weight` without
  // copying it, so the caller's variable must outlive the run.
  Ort::Value w = Ort::Value::CreateTensor<double>(memory, &weight, 1, nullptr, 0);
  const std::vector<std::string>& names = s.input_names();
  if (names.size() != 2) return make_error("人脸修复模型需要 input 与 weight 两个输入");
  std::vector<Ort::Value> values;
  if (names[0] == "weight") {
    values.push_back(std::move(w));
    values.push_back(std::move(image));
  } else {
    values.push_back(std::move(image));
    values.push_back(std::move(w));
  }
  return values;
}

Result<CodeformerOutput> run_codeformer_once(OnnxSession& s, const std::vector<float>& input, uint32_t side,
                                             double weight) {
  CodeformerOutput out;
  const auto pack_start = FrClock::now();
  // A local copy that stays in place until the session has run, because the weight tensor refers
  // to it.
  double w = weight;
  auto inputs = codeformer_inputs(s, input, side, w);
  if (!inputs.ok()) return inputs.error();
  out.pack_ms = fr_ms_since(pack_start);
  const auto run_start = FrClock::now();
  auto outputs = s.run(*inputs);
  out.onnx_run_ms = fr_ms_since(run_start);
  if (!outputs.ok()) return outputs.error();
  if (outputs->empty()) return make_error("不支持的输出形状: []");
  const Ort::Value& first = (*outputs)[0];
  const auto info = first.GetTensorTypeAndShapeInfo();
  const std::vector<int64_t> shape = info.GetShape();
  // The rank is tested first, since the other tests index the shape. The upper bounds come before
  // the narrowing to uint32_t below.
  if (shape.size() != 4 || shape[0] != 1 || shape[1] != 3 || shape[2] <= 0 || shape[3] <= 0 ||
      shape[2] > UINT32_MAX || shape[3] > UINT32_MAX) {
    return make_error("不支持的输出形状: " + codeformer_shape_text(shape));
  }
  // GetTensorData only casts the pointer and converts nothing, so the element type has to be float
  // already.
  if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    return make_error("人脸修复模型输出不是 float32");
  }
  const auto post_start = FrClock::now();
  // The shape is batch, channels, height, width, so index 3 is the width. The pixels are copied
  // out while `outputs` still owns the planes.
  out.image = codeformer_image(first.GetTensorData<float>(), uint32_t(shape[3]), uint32_t(shape[2]));
  out.post_ms = fr_ms_since(post_start);
  return out;
}

}  // namespace

std::vector<float> codeformer_input(const Rgb8Image& square) {
  const size_t plane = size_t(square.width) * square.height;
  std::vector<float> t(plane * 3);
  float lut[256];
  // Maps 0 to -1 and 255 to 1; the table spares a division for every sample.
  for (int v = 0; v < 256; ++v) lut[v] = (float(v) - 127.5f) / 127.5f;
  for (size_t c = 0; c < 3; ++c) {
    float* dst = t.data() + c * plane;
    // Starts at channel c and steps by 3, turning interleaved RGB into three planes.
    const uint8_t* src = square.data.data() + c;
    for (size_t i = 0; i < plane; ++i) dst[i] = lut[src[i * 3]];
  }
  return t;
}

Rgb8Image codeformer_image(const float* planes, uint32_t width, uint32_t height) {
  Rgb8Image out{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  const size_t plane = size_t(width) * height;
  // Bands write separate rows, so they need no lock.
  parallel_rows(height, [&](size_t first, size_t end) {
    for (size_t y = first; y < end; ++y)
      for (size_t x = 0; x < width; ++x)
        for (size_t c = 0; c < 3; ++c) {
          const float v = planes[c * plane + y * width + x];
          // A NaN reads as −1.
          const float clamped = v > 1.f ? 1.f : (v >= -1.f ? v : -1.f);
          const float scaled = (clamped + 1.f) * 0.5f * 255.f;
          // The cast drops the fraction: 0 scales to 127.5 and is stored as 127.
          out.data[(y * width + x) * 3 + c] = uint8_t(std::clamp(scaled, 0.f, 255.f));
        }
  });
  return out;
}

Result<CodeformerOutput> run_codeformer(SessionSlot& slot, const std::vector<float>& input, uint32_t side,
                                        double weight) {
  return model_registry::run_with_ep_fallback(
      kRestorationModelId, slot, [&](OnnxSession& s) -> Result<CodeformerOutput> {
        // Turns a runtime exception into an error result, so the fallback wrapper receives a value
        // it can act on.
        try {
          return run_codeformer_once(s, input, side, weight);
        } catch (const Ort::Exception& e) {
          return make_error(e.what());
        }
      });
}

}  // namespace zv::face_restoration

