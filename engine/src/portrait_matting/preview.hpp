#pragma once

// The matting page's two operations: the cut-out of one photo at preview
// size (with a one-entry cache of the inferred cut-out, so a new edge
// setting of the same photo repeats only the postprocess), and the
// re-composition of a cut-out the application holds over a background.
// Both answer PackedRgba bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/arg_bytes.hpp"
#include "common/result.hpp"
#include "portrait_matting/background.hpp"
#include "portrait_matting/rgba_image.hpp"

namespace zv::portrait_matting {

// The cut-out over its background (alpha 255), or moved and scaled with its
// alpha when there is none; 8 + 4 w h bytes.
std::vector<uint8_t> build_preview_bytes(RgbaView cutout, const MattingBackground& bg, const SubjectTransform& t);

// Preview size of a w x h photo for a longest side m: the largest size with
// the aspect kept inside the target, each side rounded, at least 1; the photo's
// own size when m is at least both sides.
std::pair<uint32_t, uint32_t> preview_size(uint32_t w, uint32_t h, uint32_t m);

// Operation 96. jpeg_quality is carried but unused. Errors: "人像抠图模型未加载"
// on a miss without the model, the decoder's and the inference's texts.
Result<std::vector<uint8_t>> portrait_matting_preview(const std::string& image_path, uint32_t jpeg_quality,
                                                     std::optional<uint32_t> max_dim, const MattingBackground& bg,
                                                     std::optional<float> edge_adjust);

// Operation 93; the bytes are read where they lie. Errors: "预览尺寸无效"
// (w h >= 2^62), "RGBA 长度不匹配: 期望 <e> 实际 <a>", and the size limit of
// size_limits.hpp when a background is drawn.
Result<std::vector<uint8_t>> portrait_matting_composite_preview_from_rgba(const bridge::ArgBytes& rgba, uint32_t width,
                                                                         uint32_t height, const MattingBackground& bg,
                                                                         const SubjectTransform& t);

// Tests only: empties the preview cache.
void testing_clear_preview_cache();

}  // namespace zv::portrait_matting
