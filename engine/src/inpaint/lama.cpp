/*
 * Carries a photo from decoding to the blended result, one stage after another, with
 * inpaint_strokes as the driver. The dilated mask is made once at the work size and then feeds the
 * network, the alpha and the corner repair, so mask, photo and enlarged picture must share the
 * same width and height when they are blended. Network runs go through the session slot's lock and
 * into one tally for the process. Failures return as Result errors, and large buffers are released
 * as soon as the next stage no longer needs them.
 */
#include "inpaint/lama.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <onnxruntime_cxx_api.h>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "inpaint/corner_repair.hpp"
#include "inpaint/inpaint_log.hpp"

namespace zv::inpaint {

namespace {

// 262144 values for one channel; three channels make the 786432 that the output must hold.
constexpr size_t kLamaPlane = size_t(kLamaSide) * kLamaSide;

ModelRunTally& lama_tally() {
  static ModelRunTally tally;
  return tally;
}

// Turns interleaved bytes into one plane per channel, scaled to 0..1: the green of pixel i goes to
// kLamaPlane + i. Expects a 512 × 512 picture.
std::vector<float> lama_image_planes(const Rgb8Image& square) {
  std::vector<float> t(kLamaPlane * 3);
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < kLamaPlane; ++i) t[c * kLamaPlane + i] = float(square.data[i * 3 + c]) / 255.0f;
  return t;
}

// Output 0 copied out under the lock. The library's own text on failure;
// too few values is refused instead of read past.
Result<std::vector<float>> run_lama(SessionSlot& slot, std::vector<float>& image, std::vector<float>& mask) {
  auto guard = onnx_runtime::lock_session_slot(slot);
  OnnxSession& s = guard.session();
  try {
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::vector<int64_t> image_shape{1, 3, kLamaSide, kLamaSide};
    const std::vector<int64_t> mask_shape{1, 1, kLamaSide, kLamaSide};
    std::vector<Ort::Value> inputs;
    // The tensors follow the model's own input order, and a name other than "mask" gets the image.
    // CreateTensor wraps the caller's memory without copying, so both vectors must outlive the
    // run.
    for (const std::string& name : s.input_names()) {
      if (name == "mask") {
        inputs.push_back(Ort::Value::CreateTensor<float>(memory, mask.data(), mask.size(), mask_shape.data(), 4));
      } else {
        inputs.push_back(
            Ort::Value::CreateTensor<float>(memory, image.data(), image.size(), image_shape.data(), 4));
      }
    }
    auto outputs = lama_tally().timed([&] { return s.run(inputs); });
    if (!outputs) return outputs.error();
    if (outputs->empty()) return make_error("涂抹消除模型没有输出");
    const Ort::Value& first = (*outputs)[0];
    const auto info = first.GetTensorTypeAndShapeInfo();
    // The type is checked before the data is read as float. A longer output is accepted and its
    // tail ignored.
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return make_error("涂抹消除模型输出不是 float32");
    const size_t count = info.GetElementCount();
    if (count < 3 * kLamaPlane) {
      return make_error("涂抹消除模型输出元素不足: len " + std::to_string(count) + " 需要 " +
                        std::to_string(3 * kLamaPlane));
    }
    const float* data = first.GetTensorData<float>();
    return std::vector<float>(data, data + 3 * kLamaPlane);
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

Rgb8Image lama_picture(const std::vector<float>& out) {
  Rgb8Image pic{kLamaSide, kLamaSide, std::vector<uint8_t>(kLamaPlane * 3)};
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < kLamaPlane; ++i) {
      const float v = out[c * kLamaPlane + i];
      // The output is read as 0..255, although the input was 0..1. NaN needs its own test, because
      // clamp passes it on and casting it to an integer is undefined.
      pic.data[i * 3 + c] = uint8_t(std::round(std::isnan(v) ? 0.f : std::clamp(v, 0.f, 255.f)));
    }
  return pic;
}

// One trailing-window pass over `count` values `stride` apart: the mean of
// the value and the rf − 1 before it (fewer at the start).
void lama_trailing_mean(float* v, size_t count, size_t stride, uint32_t rf) {
  // v is overwritten during the pass, so the ring keeps the original values that must later leave
  // the sum. rf must be at least 1, since it is used as a divisor.
  std::vector<float> ring(rf, 0.f);
  float sum = 0.f;
  for (size_t i = 0; i < count; ++i) {
    const float m = v[i * stride];
    float& slot = ring[i % rf];
    // Until the next line, the slot still holds the value from rf steps back.
    if (i >= rf) sum -= slot;
    slot = m;
    sum += m;
    v[i * stride] = sum / float(std::min<size_t>(i + 1, rf));
  }
}

}  // namespace

ModelRunFigures lama_model_runs() { return lama_tally().read(); }

std::pair<uint32_t, uint32_t> inpaint_work_size(uint32_t width, uint32_t height, bool limit) {
  const uint32_t longer = std::max(width, height);
  if (!limit || longer <= kPreviewLongSide) return {width, height};
  const double f = double(kPreviewLongSide) / double(longer);
  // The floor of 1 keeps a very thin photo from losing a side: 10000 × 1 scales to 0.3, which
  // would round to 0.
  const auto side = [f](uint32_t v) { return uint32_t(std::max(1.0, std::round(double(v) * f))); };
  return {side(width), side(height)};
}

uint32_t feather_length(uint32_t width, uint32_t height) {
  return std::max<uint32_t>(5, uint32_t(std::round(float(std::min(width, height)) * 0.015f)));
}

std::vector<float> feather_alpha(const ByteMask& mask, uint32_t width, uint32_t height, uint32_t rf) {
  const size_t w = width, h = height;
  std::vector<float> a(w * h);
  for (size_t i = 0; i < w * h; ++i) a[i] = float(mask[i]) / 255.0f;
  // The column pass averages the row pass's results, so a corner where only one column and one row
  // of the window are masked gets 1/rf².
  for (size_t y = 0; y < h; ++y) lama_trailing_mean(a.data() + y * w, w, 1, rf);
  for (size_t x = 0; x < w; ++x) lama_trailing_mean(a.data() + x, h, w, rf);
  // The trailing window carries alpha past the right and lower edges of the mask; cutting it keeps
  // the photo unchanged there.
  for (size_t i = 0; i < w * h; ++i)
    if (mask[i] == 0) a[i] = 0.f;
  const bool top = std::any_of(mask.begin(), mask.begin() + std::ptrdiff_t(w), [](uint8_t v) { return v != 0; });
  bool left = false;
  for (size_t y = 0; y < h && !left; ++y) left = mask[y * w] != 0;
  // A window here can still reach unmasked pixels to the left, which would leave the edge faint.
  // The last row and column get no such floor.
  if (top)
    for (size_t x = 0; x < w; ++x)
      if (mask[x]) a[x] = std::max(a[x], 0.98f);
  if (left)
    for (size_t y = 0; y < h; ++y)
      if (mask[y * w]) a[y * w] = std::max(a[y * w], 0.98f);
  return a;
}

std::vector<float> lama_mask_plane(const ByteMask& mask, uint32_t width, uint32_t height) {
  std::vector<float> plane(kLamaPlane);
  std::vector<uint32_t> cols(kLamaSide), rows(kLamaSide);
  for (uint32_t i = 0; i < kLamaSide; ++i) {
    // Samples at cell centres: with width 1024, output column 0 reads (0 + 0.5) × 2 = column 1.
    // The minimum keeps the index within the last column.
    cols[i] = std::min(uint32_t((float(i) + 0.5f) * float(width) / float(kLamaSide)), width - 1);
    rows[i] = std::min(uint32_t((float(i) + 0.5f) * float(height) / float(kLamaSide)), height - 1);
  }
  for (uint32_t j = 0; j < kLamaSide; ++j)
    for (uint32_t i = 0; i < kLamaSide; ++i)
      plane[size_t(j) * kLamaSide + i] = mask[size_t(rows[j]) * width + cols[i]] ? 1.f : 0.f;
  return plane;
}

Result<InpaintOutput> inpaint_strokes(const std::string& image_path, const std::vector<InpaintStroke>& strokes,
                                      bool limit_work_size) {
  // The checks that need no file come first, so a call without strokes or a model is refused
  // before anything is decoded.
  if (strokes.empty()) return make_error(kNoStrokesText);
  std::optional<ModelHandle> handle = model_registry::get_model_handle(kLamaModelId);
  if (!handle || handle->kind != ModelKind::LamaInpaint || !handle->slot) return make_error(kModelMissingText);
  Rgb8Image photo;
  {
    auto decoded = image_utils::open_image(image_path);
    if (!decoded) return decoded.error();
    photo = to_rgb8(std::move(*decoded));
  }
  const uint32_t w = photo.width, h = photo.height;
  const auto [nw, nh] = inpaint_work_size(w, h, limit_work_size);
  std::vector<InpaintStroke> work_strokes;
  const std::vector<InpaintStroke>* used = &strokes;
  if (nw != w || nh != h) {
    log::info(kInpaintLogTarget, "预览/work 降采样: " + std::to_string(w) + "x" + std::to_string(h) + " -> " +
                                     std::to_string(nw) + "x" + std::to_string(nh));
    photo = image_utils::resize(photo, nw, nh, image_utils::ResizeFilter::Lanczos3);
    // Stroke points must follow the photo to the work size; the width's ratio serves both axes.
    work_strokes = scale_strokes(strokes, float(double(nw) / double(w)));
    used = &work_strokes;
  }
  log::info(kInpaintLogTarget, "重建蒙版 " + std::to_string(nw) + "x" + std::to_string(nh) + " ...");
  ByteMask mask = rasterize_strokes(*used, nw, nh);
  // Erase strokes alone, or strokes off the picture, end here before the network runs.
  if (mask_is_empty(mask)) return make_error(kEmptyMaskText);
  const uint32_t rd = dilation_radius(nw, nh);
  mask = dilate_mask(mask, nw, nh, rd);
  log::info(kInpaintLogTarget, "蒙版形态学膨胀 radius=" + std::to_string(rd) + "px");

  std::vector<float> image_in, mask_in;
  {
    const Rgb8Image square = (nw == kLamaSide && nh == kLamaSide)
                                 ? photo
                                 : image_utils::resize(photo, kLamaSide, kLamaSide, image_utils::ResizeFilter::Lanczos3);
    image_in = lama_image_planes(square);
    mask_in = lama_mask_plane(mask, nw, nh);
  }
  log::info(kInpaintLogTarget, "LaMa 推理中 ...");
  auto out = run_lama(*handle->slot, image_in, mask_in);
  if (!out) return out.error();
  // Swapping with an empty vector gives the memory back at once, which clear() need not do.
  std::vector<float>().swap(image_in);
  std::vector<float>().swap(mask_in);
  Rgb8Image picture = lama_picture(*out);
  std::vector<float>().swap(*out);
  if (nw != kLamaSide || nh != kLamaSide) {
    picture = image_utils::resize(picture, nw, nh, image_utils::ResizeFilter::Lanczos3);
  }
  log::info(kInpaintLogTarget, "Alpha 融合中 ...");
  const std::vector<float> alpha = feather_alpha(mask, nw, nh, feather_length(nw, nh));
  for (size_t i = 0; i < alpha.size(); ++i) {
    const float a = alpha[i];
    // Skipped pixels keep their exact decoded bytes.
    if (a == 0.f) continue;
    for (size_t c = 0; c < 3; ++c) {
      uint8_t& p = photo.data[i * 3 + c];
      // With alpha 0.2, a photo value of 50 and a network value of 128 give 40 + 25.6, stored as
      // 66.
      p = uint8_t(std::clamp(std::round(float(p) * (1.f - a) + float(picture.data[i * 3 + c]) * a), 0.f, 255.f));
    }
  }
  // Comes after the blend, since it judges and repaints the blended colours.
  smooth_corner_color_cast(photo, mask);
  // Drops this call's hold on the model before the working set is trimmed.
  handle.reset();
  system::trim_working_set();
  return InpaintOutput{std::move(photo)};
}

}  // namespace zv::inpaint
