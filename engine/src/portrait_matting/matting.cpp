#include "portrait_matting/matting.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "common/image/resample.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "common/system/working_set.hpp"

namespace zv::portrait_matting {

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};

std::string shape_text(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

float logistic(float v) {
  if (std::isnan(v)) return 0.f;
  return std::min(1.f, 1.f / (1.f + std::exp(-v)));
}

// a × 255 rounded half away from zero and clamped to a byte, without the
// library call std::round costs on every pixel of a full-size cut-out.
uint8_t to_alpha(float a) {
  const float v = a * 255.f;
  if (!(v > 0.f)) return 0;
  if (v >= 255.f) return 255;
  const float whole = float(int(v));
  return uint8_t(int(whole) + (v - whole >= 0.5f ? 1 : 0));
}

Result<Ort::Value> input_tensor(const std::vector<float>& input, uint32_t side) {
  const std::vector<int64_t> shape{1, 3, int64_t(side), int64_t(side)};
  try {
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The runtime only reads its inputs, so every attempt shares the prepared buffer.
    return Ort::Value::CreateTensor<float>(memory, const_cast<float*>(input.data()), input.size(), shape.data(),
                                           shape.size());
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

// The session's outputs of one attempt; the first is what the callers read.
Result<std::vector<Ort::Value>> run_once(OnnxSession& s, const std::vector<float>& input, uint32_t side) {
  auto tensor = input_tensor(input, side);
  if (!tensor.ok()) return tensor.error();
  std::vector<Ort::Value> inputs;
  inputs.push_back(std::move(*tensor));
  auto out = s.run(inputs);
  if (!out.ok()) return out.error();
  if (out->empty()) return make_error("模型输出为空");
  return out;
}

bool float_or_half(const Ort::Value& v) {
  const auto type = v.GetTensorTypeAndShapeInfo().GetElementType();
  return type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16;
}

}  // namespace

Result<ModelHandle> portrait_matting_handle() {
  auto handle = model_registry::get_model_handle(kModelId);
  if (!handle || handle->kind != ModelKind::PortraitMatting || !handle->slot) return make_error(kModelNotLoadedText);
  return std::move(*handle);
}

std::vector<float> matting_input(const DecodedImage& image, uint32_t side) {
  const Rgb8Image rgb = to_rgb8(image_utils::resize(image, side, side, image_utils::ResizeFilter::Lanczos3));
  const size_t plane = size_t(side) * side;
  std::vector<float> t(plane * 3);
  for (size_t c = 0; c < 3; ++c) {
    float lut[256];
    for (int p = 0; p < 256; ++p) lut[p] = (float(p) / 255.f - kMean[c]) / kStd[c];
    float* dst = t.data() + c * plane;
    const uint8_t* src = rgb.data.data() + c;
    for (size_t i = 0; i < plane; ++i) dst[i] = lut[src[i * 3]];
  }
  return t;
}

Result<MattingMask> read_mask_output(const Ort::Value& output) {
  try {
    const auto info = output.GetTensorTypeAndShapeInfo();
    const auto type = info.GetElementType();
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT && type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16) {
      return make_error("模型输出格式错误: mask 元素类型 " + std::to_string(int(type)) + " 不是 float32 或 float16");
    }
    const std::vector<int64_t> shape = info.GetShape();
    int64_t h = 0, w = 0;
    if (shape.size() == 3) {
      h = shape[1], w = shape[2];
    } else if (shape.size() == 4) {
      h = shape[2], w = shape[3];
    } else {
      return make_error("不支持的 mask 输出形状: " + shape_text(shape));
    }
    const size_t count = info.GetElementCount();
    if (h < 0 || w < 0 || h > UINT32_MAX || w > UINT32_MAX || size_t(h) * size_t(w) > count) {
      return make_error("模型输出格式错误: mask 形状 " + shape_text(shape) + " len=" + std::to_string(count));
    }
    MattingMask mask{uint32_t(w), uint32_t(h), std::vector<float>(size_t(h) * size_t(w))};
    if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
      const float* p = output.GetTensorData<float>();
      for (size_t i = 0; i < mask.values.size(); ++i) mask.values[i] = logistic(p[i]);
    } else {
      const Ort::Float16_t* p = output.GetTensorData<Ort::Float16_t>();
      for (size_t i = 0; i < mask.values.size(); ++i) mask.values[i] = logistic(p[i].ToFloat());
    }
    return mask;
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

RgbaImage compose_rgba(const Rgb8Image& rgb, const MattingMask& mask) {
  const uint32_t w = rgb.width, h = rgb.height, mw = mask.width, mh = mask.height;
  // A fresh cut-out is a hundred megabytes at camera sizes: its pages are
  // faulted in on the pool (on huge pages where granted), not by one
  // thread's zero fill.
  RgbaImage out{w, h, huge_page_vector<uint8_t>(size_t(w) * h * 4)};
  const bool identity = mw == w && mh == h;
  // Column taps once per call; rows cut across the pool.
  std::vector<uint32_t> x0s(w), x1s(w);
  std::vector<float> fxs(w);
  if (!identity && mw > 0 && mh > 0) {
    for (uint32_t x = 0; x < w; ++x) {
      const float sx = w < 2 ? 0.f : float(x) * float(mw - 1) / float(w - 1);
      x0s[x] = std::min(uint32_t(std::floor(sx)), mw - 1);
      x1s[x] = std::min(x0s[x] + 1, mw - 1);
      fxs[x] = sx - float(x0s[x]);
    }
  }
  const bool sampled = !identity && mw > 0 && mh > 0;
  parallel_rows(
      h,
      [&](size_t begin, size_t end) {
        // The mask rows of this output row weighted once: every product
        // below is the one a pixel would form first, in the same order.
        std::vector<float> upper(sampled ? mw : 0), lower(sampled ? mw : 0);
        for (size_t y = begin; y < end; ++y) {
          const uint8_t* src = rgb.data.data() + y * size_t(w) * 3;
          uint8_t* dst = out.data.data() + y * size_t(w) * 4;
          if (sampled) {
            const float sy = h == 1 ? 0.f : float(y) * float(mh - 1) / float(h - 1);
            const uint32_t y0 = std::min(uint32_t(std::floor(sy)), mh - 1), y1 = std::min(y0 + 1, mh - 1);
            const float fy = sy - float(y0);
            const float* row0 = mask.values.data() + size_t(y0) * mw;
            const float* row1 = mask.values.data() + size_t(y1) * mw;
            for (uint32_t j = 0; j < mw; ++j) {
              upper[j] = row0[j] * (1 - fy);
              lower[j] = row1[j] * fy;
            }
          }
          for (uint32_t x = 0; x < w; ++x) {
            float a = 0.f;
            if (sampled) {
              const float fx = fxs[x];
              const uint32_t x0 = x0s[x], x1 = x1s[x];
              a = upper[x0] * (1 - fx) + upper[x1] * fx + lower[x0] * (1 - fx) + lower[x1] * fx;
            } else if (identity && mw > 0 && mh > 0) {
              a = mask.values[y * size_t(mw) + x];
            }
            dst[x * 4 + 0] = src[x * 3 + 0];
            dst[x * 4 + 1] = src[x * 3 + 1];
            dst[x * 4 + 2] = src[x * 3 + 2];
            dst[x * 4 + 3] = to_alpha(a);
          }
        }
      },
      16);
  return out;
}

Result<RgbaImage> infer_matting_mask(const ModelHandle& model, DecodedImage image) {
  const uint32_t side = model.input_width;
  const uint32_t w = image.width, h = image.height;
  const auto start = Clock::now();
  std::vector<float> input = matting_input(image, side);
  ZV_LOG_INFO(kMattingLogTarget, "[PortraitMatting] infer preprocess(->" + std::to_string(side) + "x" +
                                     std::to_string(side) + "): " + ms_since(start) + "ms orig=" + std::to_string(w) +
                                     "x" + std::to_string(h));

  const auto run_start = Clock::now();
  auto mask = model_registry::run_with_ep_fallback(kModelId, *model.slot, [&](OnnxSession& s) -> Result<MattingMask> {
    auto out = run_once(s, input, side);
    if (!out.ok()) return out.error();
    return read_mask_output((*out)[0]);
  });
  std::vector<float>().swap(input);
  if (!mask.ok()) return mask.error();
  ZV_LOG_INFO(kMattingLogTarget, "[PortraitMatting] infer ONNX run: " + ms_since(run_start) +
                                     "ms mask=" + std::to_string(mask->width) + "x" + std::to_string(mask->height));

  const auto compose_start = Clock::now();
  const Rgb8Image rgb = to_rgb8(std::move(image));
  RgbaImage out = compose_rgba(rgb, *mask);
  ZV_LOG_INFO(kMattingLogTarget, "[PortraitMatting] infer compose_rgba: " + ms_since(compose_start) + "ms " +
                                     std::to_string(w) + "x" + std::to_string(h));
  return out;
}

Status warmup_portrait_matting() {
  auto model = portrait_matting_handle();
  if (!model.ok()) return model.error();
  const uint32_t side = model->input_width;
  std::vector<float> zeros(size_t(3) * side * side, 0.f);
  const auto start = Clock::now();
  auto ran = model_registry::run_with_ep_fallback(kModelId, *model->slot, [&](OnnxSession& s) -> Status {
    auto out = run_once(s, zeros, side);
    if (!out.ok()) return out.error();
    if (!float_or_half((*out)[0])) return make_error("warmup 输出类型不支持");
    return ok_status();
  });
  std::vector<float>().swap(zeros);
  if (!ran.ok()) return ran.error();
  ZV_LOG_INFO(kMattingLogTarget, "[PortraitMatting] warmup ONNX: " + ms_since(start) + "ms");
  system::trim_working_set();
  return ok_status();
}

}  // namespace zv::portrait_matting
