/*
 * Warps a face into a rectangle of a photo, optionally sharpens it and copies the masked pixels
 * over what lies beneath. paste_into does the work for all three entry points, which paste onto a
 * copy of the whole photo, a crop of the rectangle or a block the caller supplies. The rectangle
 * is given in photo coordinates in each case, and the origin passed to paste_into maps it to the
 * output buffer.
 */
#include "optimal_group_photo/ogp_face_composite/poisson_paste.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "live_portrait/paste/masked_sharpen.hpp"

namespace zv::optimal_group_photo::ogp_face_composite::poisson_paste {

// Pixels are copied whole, never mixed by mask value, so the mask acts as a switch here. Nothing
// checks bounds: the caller must ensure the rectangle fits in out. Separate row ranges write
// separate rows and can run in parallel.
void copy_masked_rows(const Rgb8Image& patch, const live_portrait::FaceMaskView& mask, uint32_t x, uint32_t y,
                      Rgb8Image& out, std::size_t row_begin, std::size_t row_end) {
  for (std::size_t j = row_begin; j < row_end; ++j)
    for (uint32_t k = 0; k < patch.width; ++k) {
      if (!(live_portrait::clamp_unit(mask.at(uint32_t(j), k)) > 0.001f)) continue;
      const uint8_t* src = patch.data.data() + (j * patch.width + k) * 3;
      // With x 10, y 20 and an output 100 wide, patch row 2, column 3 lands at byte (22 × 100 +
      // 13) × 3 = 6639.
      std::copy(src, src + 3, out.data.begin() + std::ptrdiff_t(((y + j) * std::size_t(out.width) + x + k) * 3));
    }
}

namespace {

// The warped, sharpened face copied under the mask into `out`, whose pixel
// (0, 0) is the photo's (ox, oy).
Status paste_into(const Rgb8Image& face, const live_portrait::WarpRows& transform,
                  const live_portrait::FaceMaskView& roi_mask, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                  float sharpen_amount, Rgb8Image& out, uint32_t ox, uint32_t oy) {
  // Checked first because both the sharpening and the copy read the mask over the full w × h.
  if (!roi_mask.covers(w, h)) return make_error("人脸粘贴：遮罩未覆盖区域", "internal");
  auto patch = live_portrait::warp_to_roi(face, x, y, w, h, transform);
  if (!patch) return patch.error();
  // Infinity is rejected along with NaN, so it sharpens nothing rather than acting as 1.
  if (std::isfinite(sharpen_amount)) {
    const float a = std::min(std::max(0.0f, sharpen_amount), 1.0f);
    if (a > 0.0f) {
      if (Status s = live_portrait::sharpen_in_mask(*patch, w, h, roi_mask, a); !s) return s.error();
    }
  }
  parallel_rows(h, [&](std::size_t b, std::size_t e) { copy_masked_rows(*patch, roi_mask, x - ox, y - oy, out, b, e); });
  return ok_status();
}

}  // namespace

Result<Rgb8Image> paste_face_roi(const Rgb8Image& face, const Rgb8Image& target,
                                 const live_portrait::WarpRows& transform, const live_portrait::FaceMaskView& roi_mask,
                                 uint32_t x, uint32_t y, uint32_t w, uint32_t h, float sharpen_amount) {
  if (!target.consistent()) return make_error("人脸粘贴：目标图尺寸不符", "internal");
  Rgb8Image out = target;
  // Widened before adding so the sum cannot wrap: x 10 with w 4294967290 would become 4 in 32 bits
  // and pass the test.
  if (w == 0 || h == 0 || uint64_t(x) + w > target.width || uint64_t(y) + h > target.height) return out;
  if (Status s = paste_into(face, transform, roi_mask, x, y, w, h, sharpen_amount, out, 0, 0); !s) return s.error();
  return out;
}

Result<Rgb8Image> paste_face_roi_only(const Rgb8Image& face, const Rgb8Image& target,
                                      const live_portrait::WarpRows& transform,
                                      const live_portrait::FaceMaskView& roi_mask, uint32_t x, uint32_t y, uint32_t w,
                                      uint32_t h, float sharpen_amount) {
  if (!target.consistent()) return make_error("人脸粘贴：目标图尺寸不符", "internal");
  // An error rather than an unchanged copy, since there would be no valid w × h block to return.
  // It must also come before the crop.
  if (w == 0 || h == 0 || uint64_t(x) + w > target.width || uint64_t(y) + h > target.height)
    return make_error("人脸粘贴：区域超出目标图", "internal");
  return paste_face_onto(face, transform, roi_mask, x, y, w, h, sharpen_amount, crop(target, x, y, w, h));
}

Result<Rgb8Image> paste_face_onto(const Rgb8Image& face, const live_portrait::WarpRows& transform,
                                  const live_portrait::FaceMaskView& roi_mask, uint32_t x, uint32_t y, uint32_t w,
                                  uint32_t h, float sharpen_amount, Rgb8Image under) {
  if (w == 0 || h == 0 || under.width != w || under.height != h || !under.consistent())
    return make_error("人脸粘贴：区域与底图块尺寸不符", "internal");
  // Passing x and y as the origin makes the copy start at (0, 0) of under, while the warp still
  // uses photo coordinates.
  if (Status s = paste_into(face, transform, roi_mask, x, y, w, h, sharpen_amount, under, x, y); !s) return s.error();
  return under;
}

}  // namespace zv::optimal_group_photo::ogp_face_composite::poisson_paste
