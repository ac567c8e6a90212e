/*
 * Turns an 8-bit photo into a smoothing layer and blends that layer into a working image, as two
 * separate stages. The first stage shrinks the photo by whole factors, resizes it to the model's
 * square input, runs the model, copies its output into a packed tensor and stretches that back to
 * the photo's size. The second stage checks the layer against the image and soft-lights it pixel
 * by pixel, weighted by a border feather and an optional mask. Whole-image and band callers share
 * the same upscaling and blending code, so a band needs its layer, mask and feather cut to the
 * same rows.
 */
#include "portrait_retouching/skin/portrait_smoothing.hpp"

#include <algorithm>
#include <vector>

#include "common/image/resample.hpp"
#include "common/image/retouch/retouch_kernels.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/inference/model_registry.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/resized_masks.hpp"
#include "portrait_retouching/masks/skin_row_ops.hpp"

namespace zv::abpn_smoothing {
namespace {

// A side of 1024 or more still has roughly 1024 to 2047 pixels after the box reduction, so the
// Lanczos resize that follows shrinks it by less than about four.
constexpr std::uint32_t kReduceSide = 1024;
constexpr std::uint32_t kModelSide = 512;

Error extraction_error() { return make_error("pred_mg 输出提取失败", "model_output"); }

FloatTensor model_input(const Rgb8Image& view) {
  // Interleaved RGB bytes become three consecutive planes, with 0..255 mapped to -1..1: byte 0
  // gives -1 and byte 255 gives 1. Green of pixel i lands at n + i.
  const std::size_t n = std::size_t(kModelSide) * kModelSide;
  FloatTensor t{{1, 3, kModelSide, kModelSide}, std::vector<float>(3 * n)};
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 3; ++c) t.data[c * n + i] = (float(view.data[i * 3 + c]) / 255.0f - 0.5f) * 2.0f;
  return t;
}

}  // namespace

Result<SlotPtr> required_portrait_generator() {
  if (SlotPtr slot = model_registry::portrait_generator_handle()) return slot;
  return make_error("portrait_generator 未加载", "model_missing");
}

// Integer division works on each axis alone: 6000 × 4000 gives (5, 3), and 900 × 700 gives 0 for
// both, raised to (1, 1). Unequal factors do no harm, because the model's view is square whatever
// the photo's proportions.
std::pair<std::uint32_t, std::uint32_t> box_factors(std::uint32_t width, std::uint32_t height) {
  return {std::max(width / kReduceSide, 1u), std::max(height / kReduceSide, 1u)};
}

// Proportions are not kept here; layer_rows undoes the stretch when it scales the output to the
// photo's width and height.
Rgb8Image portrait_generator_view(const Rgb8Image& reduced) {
  return image_utils::resize(reduced, kModelSide, kModelSide, image_utils::ResizeFilter::Lanczos3);
}

Result<FloatTensor> run_portrait_generator(SessionSlot& model, const Rgb8Image& view) {
  auto outputs = model_registry::run_with_ep_fallback(
      "portrait_generator", model, [&](OnnxSession& s) -> Result<std::vector<Ort::Value>> {
        auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        // CreateTensor wraps this buffer without copying it, so the input has to stay alive until
        // s.run returns. Building it inside the lambda gives each call its own buffer.
        FloatTensor input = model_input(view);
        std::vector<Ort::Value> values;
        values.push_back(Ort::Value::CreateTensor<float>(memory, input.data.data(), input.data.size(),
                                                         input.shape.data(), input.shape.size()));
        return s.run(values);
      });
  if (!outputs) return outputs.error();
  if (outputs->empty()) return extraction_error();
  std::vector<std::int64_t> shape;
  const float* data = nullptr;
  std::size_t length = 0;
  // The ONNX Runtime C++ calls report failure by throwing; the catch turns that into the Error
  // result callers expect. The data pointer belongs to the tensor in outputs and is valid only
  // while outputs lives.
  try {
    const Ort::Value& first = (*outputs)[0];
    if (!first.IsTensor()) return extraction_error();
    auto info = first.GetTensorTypeAndShapeInfo();
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return extraction_error();
    shape = info.GetShape();
    length = info.GetElementCount();
    data = first.GetTensorData<float>();
  } catch (const Ort::Exception&) {
    return extraction_error();
  }
  // Has to come before shape[1] to shape[3] are read below.
  if (shape.size() < 4) return make_error("pred_mg 输出维度不足 4", "model_output");
  // Rejecting zero and negative sizes keeps the casts to size_t meaningful and the "- 1" in the
  // length check from wrapping around.
  for (std::int64_t d : shape)
    if (d <= 0) return make_error("pred_mg 输出形状无效", "model_output");
  // Dimensions past the fourth: their first element is the one read.
  std::size_t inner = 1;
  // For a shape of (1, 1, 512, 512, 2) inner is 2, so value i of the plane sits at data[2 * i].
  for (std::size_t k = 4; k < shape.size(); ++k) inner *= std::size_t(shape[k]);
  const std::size_t channels = std::size_t(shape[1]), rows = std::size_t(shape[2]), cols = std::size_t(shape[3]);
  // Compares the last index the copy loop reads with the element count. With 1 × 512 × 512 values
  // and inner 2 that index is 524286, which fits a length of 524288.
  if ((channels * rows * cols - 1) * inner >= length) return make_error("bilinear_upscale_rows: 模型输出长度不足", "upscale_size");
  FloatTensor out{{1, std::int64_t(channels), std::int64_t(rows), std::int64_t(cols)},
                  std::vector<float>(channels * rows * cols)};
  // Copying detaches the result from the runtime's tensor and packs it, which the strides in
  // layer_rows rely on. Only the first batch entry is read.
  for (std::size_t i = 0; i < out.data.size(); ++i) out.data[i] = data[i * inner];
  return out;
}

Result<FloatTensor> layer_rows(const FloatTensor& output, std::uint32_t width, std::uint32_t height,
                               std::uint32_t first, std::uint32_t last) {
  if (output.shape.size() != 4) return make_error("pred_mg 输出维度不足 4", "model_output");
  PlaneStack stack;
  stack.data = output.data.data();
  stack.length = output.data.size();
  stack.channels = std::size_t(output.shape[1]);
  stack.rows = std::size_t(output.shape[2]);
  stack.cols = std::size_t(output.shape[3]);
  // Strides count floats in a tightly packed (1, C, h, w) tensor: neighbours in a row are 1 apart,
  // rows are cols apart and channels are rows * cols apart.
  stack.col_stride = 1;
  stack.row_stride = std::ptrdiff_t(stack.cols);
  stack.channel_stride = std::ptrdiff_t(stack.rows * stack.cols);
  // Height goes before width here, the reverse of this function's own parameters. The full height
  // is passed even for a band, so first and last are rows of the whole image.
  auto planes = bilinear_upscale_rows(stack, height, width, first, last);
  if (!planes) return planes.error();
  return FloatTensor{{1, std::int64_t(stack.channels), std::int64_t(last - first), std::int64_t(width)},
                     std::move(*planes)};
}

Result<FloatTensor> smooth_with_portrait_generator(SessionSlot& model, const Rgb8Image& image) {
  if (image.width == 0 || image.height == 0 || !image.consistent())
    return make_error("portrait_generator: 图像为空", "image_size");
  const auto [fx, fy] = box_factors(image.width, image.height);
  Rgb8Image reduced;
  // With both factors at 1, reduced stays empty and the same condition below hands the original
  // image to the view, which saves a copy.
  if (fx >= 2 || fy >= 2) {
    auto r = box_downscale_rows(image, fx, fy);
    if (!r) return r.error();
    reduced = std::move(*r);
  }
  auto output = run_portrait_generator(model, portrait_generator_view(fx >= 2 || fy >= 2 ? reduced : image));
  if (!output) return output.error();
  return layer_rows(*output, image.width, image.height, 0, image.height);
}

namespace {

// Writes the layer's blend of `image` into `out`, which may be `image`
// itself: each pixel is read whole before it is written.
Status smooth_into(const WorkingRgb& image, const FloatTensor& layer, float strength,
                   const std::optional<FloatMaskView>& mask, const FloatMaskView& feather, WorkingRgb& out) {
  const std::size_t w = image.width, h = image.height;
  // The size test on layer.data backs the unchecked indexing below. Two channels are refused
  // because the blend uses either one value for all colours or one for each.
  const bool fits = layer.shape.size() == 4 && layer.shape[0] == 1 && (layer.shape[1] == 1 || layer.shape[1] >= 3) &&
                    layer.shape[2] == std::int64_t(h) && layer.shape[3] == std::int64_t(w) &&
                    layer.data.size() == std::size_t(layer.shape[1]) * w * h;
  // Returned before any pixel is written, so an image blended in place is unchanged on this error.
  if (!fits) return make_error("portrait_generator 图层与图像尺寸不一致", "layer_size");
  const std::size_t channels = std::size_t(layer.shape[1]), plane = w * h;
  const float* in = image.data.data();
  float* dst = out.data.data();
  // Each row range writes its own rows and reads no neighbouring pixels, so ranges can run in
  // parallel even when out is image.
  parallel_rows(h, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        float q[3];
        // A one-channel layer fills just q[0], and used tells the kernel how many entries hold a
        // value. Channels past the third are ignored.
        for (std::size_t c = 0; c < std::min<std::size_t>(channels, 3); ++c) q[c] = layer.data[c * plane + i];
        const std::size_t used = channels >= 3 ? 3 : 1;
        if (mask) {
          retouch_kernels::soft_light_layer_blend(in + i * 3, q, used, feather.at(y, x), strength, mask->at(y, x),
                                                  dst + i * 3);
        } else {
          retouch_kernels::soft_light_layer(in + i * 3, q, used, feather.at(y, x), strength, dst + i * 3);
        }
      }
  });
  return ok_status();
}

}  // namespace

Result<WorkingRgb> apply_smoothing_layer(const WorkingRgb& image, const FloatTensor& layer, float strength,
                                         const std::optional<FloatMaskView>& mask) {
  // The copy gives the result its size; its pixels are then overwritten from the untouched input.
  // A mask is read at the image's own (y, x), so it has to match the image in size.
  WorkingRgb out = image;
  const FloatMask feather = feather_mask_for_size(image.width, image.height);
  if (auto done = smooth_into(image, layer, strength, mask, feather, out); !done) return done.error();
  return out;
}

Status blend_body_smoothing(WorkingRgb& image, const FloatTensor& layer, float strength,
                            const FloatMaskView& body_mask) {
  // Checked before the feather is built and before any write, so image is kept as it was.
  if (body_mask.rows != image.height || body_mask.cols != image.width)
    return make_error("body_mask 尺寸与图不一致", "mask_size");
  const FloatMask feather = feather_mask_for_size(image.width, image.height);
  return smooth_into(image, layer, strength, body_mask, feather, image);
}

// The feather rows come from the caller because a feather made for the band's own size would fade
// the effect at every band edge instead of at the image border. The layer has to hold exactly the
// band's rows, as layer_rows returns for the same first and last.
Status blend_body_smoothing_rows(WorkingRgb& band, const FloatTensor& layer, float strength,
                                 const FloatMaskView& body_mask, const FloatMaskView& feather) {
  if (body_mask.rows != band.height || body_mask.cols != band.width || feather.rows != band.height ||
      feather.cols != band.width)
    return make_error("body_mask 尺寸与图不一致", "mask_size");
  return smooth_into(band, layer, strength, body_mask, feather, band);
}

}  // namespace zv::abpn_smoothing
