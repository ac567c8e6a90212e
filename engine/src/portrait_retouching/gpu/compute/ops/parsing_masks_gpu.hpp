#pragma once

// Face-parsing maps into image space on the GPU: expand_mask renders the
// classes of one face as full-image planes, expand_combine merges every
// face's classes over a region by their maximum. Both look maps up at the
// nearest cell with halves to even; the CPU twins round halves away from
// zero, so the two can differ only where a map position is exactly x.5.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "common/result.hpp"

namespace zv::gpu::ops {

// One map of a dispatch: the image-to-map matrix and where its map starts.
struct ParsingAffineEntry {
  float fwd00 = 0, fwd01 = 0, fwd02 = 0, fwd10 = 0, fwd11 = 0, fwd12 = 0;
  uint32_t mask_offset = 0;  // in floats
  uint32_t _pad = 0;
};
static_assert(sizeof(ParsingAffineEntry) == 32);
static_assert(offsetof(ParsingAffineEntry, fwd12) == 20 && offsetof(ParsingAffineEntry, mask_offset) == 24 &&
              offsetof(ParsingAffineEntry, _pad) == 28);

struct ExpandMaskParams {
  uint32_t width = 0, height = 0, num_classes = 0, _pad = 0;
};
static_assert(sizeof(ExpandMaskParams) == 16);
static_assert(offsetof(ExpandMaskParams, num_classes) == 8 && offsetof(ExpandMaskParams, _pad) == 12);

struct ExpandCombineParams {
  uint32_t img_w = 0, img_h = 0, num_affines = 0, roi_x = 0, roi_y = 0, roi_w = 0, roi_h = 0, _pad = 0;
};
static_assert(sizeof(ExpandCombineParams) == 32);
static_assert(offsetof(ExpandCombineParams, num_affines) == 8 && offsetof(ExpandCombineParams, roi_x) == 12 &&
              offsetof(ExpandCombineParams, roi_w) == 20 && offsetof(ExpandCombineParams, _pad) == 28);

struct Region {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Planes of `class_ids` (all present in `parsing`, whose affine is usable)
// over width × height, plane after plane. Errors: "获取 GPU 上下文锁失败",
// "GPU 未初始化", "expand_mask 不可用", "expand_mask 输出超过 GPU 限制 (SB > LB)",
// the read-back errors, "GPU panic: …", or a refusal of an empty size.
Result<std::vector<float>> expand_mask_gpu(const bridge::FaceParsingData& parsing,
                                           std::span<const uint64_t> class_ids, uint32_t width, uint32_t height);

// The largest value of every (face, class) map over `region` of an
// img_w × img_h image, row-major. Faces with an unusable affine and classes
// they lack send nothing. Errors as above with "expand_combine".
Result<std::vector<float>> expand_combine_gpu(std::span<const bridge::FaceParsingData> faces,
                                              std::span<const uint64_t> class_ids, uint32_t img_w,
                                              uint32_t img_h, const Region& region);

}  // namespace zv::gpu::ops
