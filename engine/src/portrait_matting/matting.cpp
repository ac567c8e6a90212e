/*
 * Turns a decoded photo into an RGBA cut-out by way of an ONNX session. Preprocessing fills one
 * float buffer, and the session run and the reading of its output happen together inside a
 * callback given to the provider recovery, so a failure in either is reported to it as a failed
 * attempt. The callback can be run again on a replacement session, which is why the buffer has to
 * stay alive and unchanged until the recovery returns. Warm-up takes the same route with zeros but
 * checks just the output's element type. Runtime exceptions raised while building the tensor or
 * reading the mask become error results.
 */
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

// NaN needs its own branch because std::min(1.f, NaN) returns 1, which would make a broken pixel
// fully opaque. Large logits need no special care: 40 gives exactly 1 in float, and negative
// infinity gives 0.
float logistic(float v) {
  if (std::isnan(v)) return 0.f;
  return std::min(1.f, 1.f / (1.f + std::exp(-v)));
}

// The tensor refers to the vector's memory and does not copy it, so the vector must outlive the
// returned value and each run that uses it.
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
  // Callers read element 0 without a check of their own, so an empty output list has to end here.
  if (out->empty()) return make_error("模型输出为空");
  return out;
}

bool float_or_half(const Ort::Value& v) {
  const auto type = v.GetTensorTypeAndShapeInfo().GetElementType();
  return type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16;
}

}  // namespace

// The slot is tested along with the kind because callers dereference it straight away.
Result<ModelHandle> portrait_matting_handle() {
  auto handle = model_registry::get_model_handle(kModelId);
  if (!handle || handle->kind != ModelKind::PortraitMatting || !handle->slot) return make_error(kModelNotLoadedText);
  return std::move(*handle);
}

std::vector<float> matting_input(const DecodedImage& image, uint32_t side) {
  const Rgb8Image rgb = to_rgb8(image_utils::resize(image, side, side, image_utils::ResizeFilter::Lanczos3));
  const size_t plane = size_t(side) * side;
  std::vector<float> t(plane * 3);
  // A byte has 256 possible values, so the normalisation is worked out once per channel and value,
  // and the pixel loop is a plain lookup. Red 0 maps to about -2.118 and red 255 to (1 - 0.485) /
  // 0.229, about 2.249.
  float lut[3][256];
  for (size_t c = 0; c < 3; ++c)
    for (int p = 0; p < 256; ++p) lut[c][p] = (float(p) / 255.f - kMean[c]) / kStd[c];
  parallel_rows(
      side,
      [&](size_t begin, size_t end) {
        for (size_t c = 0; c < 3; ++c) {
          float* dst = t.data() + c * plane;
          const uint8_t* src = rgb.data.data() + c;
          // Goes from interleaved to planar. At side 4, the green value of pixel 5 is read from
          // byte 5 * 3 + 1 = 16 and stored at 16 + 5 = 21. Each task writes its own rows in every
          // plane, so the tasks need no lock.
          for (size_t i = begin * side, stop = end * side; i < stop; ++i) dst[i] = lut[c][src[i * 3]];
        }
      },
      16);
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
    // Both sides are held to 32 bits before they are multiplied, so the product fits in 64 bits.
    // More values than one plane are accepted and just the first plane is read: shape [2, 1, 2, 3]
    // has 12 values, of which the first 6 form the mask.
    if (h < 0 || w < 0 || h > UINT32_MAX || w > UINT32_MAX || size_t(h) * size_t(w) > count) {
      return make_error("模型输出格式错误: mask 形状 " + shape_text(shape) + " len=" + std::to_string(count));
    }
    MattingMask mask{uint32_t(w), uint32_t(h), std::vector<float>(size_t(h) * size_t(w))};
    const bool f32 = type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
    // Exactly one of the two pointers is set, matching the element type, and the loop below picks
    // by the same flag.
    const float* p32 = f32 ? output.GetTensorData<float>() : nullptr;
    const Ort::Float16_t* p16 = f32 ? nullptr : output.GetTensorData<Ort::Float16_t>();
    // A million exponentials at the network's side: rows across the pool.
    parallel_rows(
        size_t(h),
        [&](size_t begin, size_t end) {
          for (size_t i = begin * size_t(w), stop = end * size_t(w); i < stop; ++i) {
            mask.values[i] = logistic(f32 ? p32[i] : p16[i].ToFloat());
          }
        },
        16);
    return mask;
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

Result<RgbaImage> infer_matting_mask(const ModelHandle& model, DecodedImage image) {
  const uint32_t side = model.input_width;
  // Copied now because the image is moved from before the last log line needs its size.
  const uint32_t w = image.width, h = image.height;
  const auto start = Clock::now();
  std::vector<float> input = matting_input(image, side);
  ZV_LOG_INFO(kMattingLogTarget, "[PortraitMatting] infer preprocess(->" + std::to_string(side) + "x" +
                                     std::to_string(side) + "): " + ms_since(start) + "ms orig=" + std::to_string(w) +
                                     "x" + std::to_string(h));

  const auto run_start = Clock::now();
  // The mask is read inside the callback so that an unsupported output shape or type also counts
  // as a failed attempt. The mask owns its values, so the session's outputs can go when the
  // callback returns.
  auto mask = model_registry::run_with_ep_fallback(kModelId, *model.slot, [&](OnnxSession& s) -> Result<MattingMask> {
    auto out = run_once(s, input, side);
    if (!out.ok()) return out.error();
    return read_mask_output((*out)[0]);
  });
  // Swapping with an empty vector gives the memory back, which clear() would not do. It must wait
  // until the recovery has returned, since a retry reads the same buffer.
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
    // Tested inside the callback, so a wrong type comes back through the recovery like a failed
    // run. The shape is not looked at here.
    if (!float_or_half((*out)[0])) return make_error("warmup 输出类型不支持");
    return ok_status();
  });
  std::vector<float>().swap(zeros);
  if (!ran.ok()) return ran.error();
  ZV_LOG_INFO(kMattingLogTarget, "[PortraitMatting] warmup ONNX: " + ms_since(start) + "ms");
  // Reached only after a successful run; each error returns earlier and leaves the working set as
  // it is.
  system::trim_working_set();
  return ok_status();
}

}  // namespace zv::portrait_matting
