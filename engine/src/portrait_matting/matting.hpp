#pragma once

// The portrait-matting network on one decoded photo: a Lanczos3 stretch to
// the model's square side with ImageNet normalisation, one run under the
// engine's GPU-failure recovery (at most one provider switch), the first
// output read as logits in f32 or f16 of shape [n,H,W] or [n,c,H,W], the
// logistic function, and the mask scaled back onto the photo bilinearly with
// the corners aligned.

#include <cstdint>
#include <span>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
#include "portrait_matting/rgba_image.hpp"

namespace zv::portrait_matting {

inline constexpr const char* kModelId = "portrait_matting";
inline constexpr const char* kMattingLogTarget = "zorvik_ai_native::portrait_matting::matting";
inline constexpr const char* kModelNotLoadedText = "人像抠图模型未加载";

// H x W probabilities 0..1, row-major.
struct MattingMask {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> values;
};

// The registered portrait-matting handle; "人像抠图模型未加载" when none is
// registered or the id holds another kind.
Result<ModelHandle> portrait_matting_handle();

// The photo stretched to side x side (Lanczos3), as planar RGB floats
// (p / 255 - mean) / std, red plane first.
std::vector<float> matting_input(const DecodedImage& image, uint32_t side);

// The mask of the session's first output. Errors: "不支持的 mask 输出形状:
// [d0, d1, ...]" for neither three nor four dimensions, "模型输出格式错误: …"
// for another element type or too few values.
Result<MattingMask> read_mask_output(const Ort::Value& output);

// The w x h RGBA cut-out: the photo's colour, alpha from the mask (identity
// when the sizes agree, else corner-aligned bilinear), rounded half away
// from zero.
RgbaImage compose_rgba(const Rgb8Image& rgb, const MattingMask& mask);

// Takes the photo over and returns its cut-out; errors are the recovery's
// AI_ENGINE_INFERENCE_FAILED text or a session rebuild's own error.
Result<RgbaImage> infer_matting_mask(const ModelHandle& model, DecodedImage image);

// One run on an all-zero input through the same recovery, then a trim of
// the working set. Errors: "人像抠图模型未加载", the recovery's texts (built
// from "warmup 输出类型不支持" when the output is not f32 or f16).
Status warmup_portrait_matting();

}  // namespace zv::portrait_matting
