#pragma once

// A photo and its strokes inpainted in memory: the strokes' dilated mask,
// the inpainting network ("lama_inpaint", always 512 × 512, on the CPU)
// over the whole photo squeezed into its square, its picture stretched back
// and blended in through a feathered alpha, then the corner repair.

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_run_tally.hpp"
#include "common/result.hpp"
#include "inpaint/stroke_mask.hpp"

namespace zv::inpaint {

inline constexpr const char* kLamaModelId = "lama_inpaint";
inline constexpr const char* kNoStrokesText = "未提供任何笔触，请先涂抹需要修复的区域";
inline constexpr const char* kModelMissingText = "涂抹消除模型未加载";
inline constexpr const char* kEmptyMaskText = "蒙版为空，请先涂抹需要修复的区域";
inline constexpr uint32_t kPreviewLongSide = 3000;
inline constexpr uint32_t kLamaSide = 512;

struct InpaintOutput {
  Rgb8Image image;  // at the work size
};

// The work size: the decoded size, or under `limit` the longer side
// brought to 3000 when it is above.
std::pair<uint32_t, uint32_t> inpaint_work_size(uint32_t width, uint32_t height, bool limit);

// max(5, round(short side × 0.015)).
uint32_t feather_length(uint32_t width, uint32_t height);

// Trailing means of `rf` over rows then columns of the 0/1 mask, 0 outside
// it, at least 0.98 on a first row or column the mask reaches.
std::vector<float> feather_alpha(const ByteMask& mask, uint32_t width, uint32_t height, uint32_t rf);

// The 512 × 512 nearest sample of the mask, as the network's 0/1 plane.
std::vector<float> lama_mask_plane(const ByteMask& mask, uint32_t width, uint32_t height);

// The inpainting network's runs in this process and their time.
ModelRunFigures lama_model_runs();

Result<InpaintOutput> inpaint_strokes(const std::string& image_path, const std::vector<InpaintStroke>& strokes,
                                      bool limit_work_size);

}  // namespace zv::inpaint
