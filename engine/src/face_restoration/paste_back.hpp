#pragma once

// The restored square pasted back into the photo inside a region around the
// face: the square warped back, an edge mask of where it lies, a soft mask
// eroded and blurred by amounts that grow with the face and shrink with
// the fidelity, optionally limited to the face shape the parsing model
// sees, and a per-pixel blend. Nothing outside the region is touched.

#include <cstdint>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "utils/affine_transform.hpp"

namespace zv::face_restoration {

inline constexpr const char* kFaceParsingMissingText = "face_parsing 未加载，请下载人脸解析模型或关闭按脸型贴回";

struct PasteRegion {
  uint32_t x0 = 0, y0 = 0, w = 0, h = 0;
  int32_t r_est = 0;
  int32_t margin = 0;
  affine_transform::Affine region_to_crop{};  // region pixel -> crop point
};

// The region of a face_size square cut by `affine` (photo -> crop) on a
// W × H canvas at `fidelity`; never empty.
PasteRegion paste_region(uint32_t face_size, const affine_transform::Affine& affine, uint32_t W, uint32_t H,
                         float fidelity);

// The soft mask's erosion size and blur taps for an edge mask of `area`.
struct SoftMaskSizes {
  int32_t erode = 0;
  int32_t blur = 0;
  int32_t pad = 0;
};
SoftMaskSizes soft_mask_sizes(double area, float fidelity);

// Writes the face into `canvas` (W × H RGB8 rows) and returns its
// milliseconds. Errors: kFaceParsingMissingText with use_parse and no
// parsing model, the parsing model's own.
Result<uint64_t> blend_restored_face(uint32_t face_size, std::span<uint8_t> canvas, uint32_t W, uint32_t H,
                                     const Rgb8Image& crop, const affine_transform::Affine& affine, bool use_parse,
                                     float fidelity, uint32_t face_number);

}  // namespace zv::face_restoration
