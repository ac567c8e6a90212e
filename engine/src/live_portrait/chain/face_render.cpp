/*
 * Cuts a turned square out of the photo, prepares it for the networks, and later puts the
 * generated face back through the same geometry. The crop's two transforms tie both ends together:
 * one places the paste region in the photo, the other tells the paste which crop pixel belongs to
 * a photo pixel. A crop must have its network input filled before rendering, as the unchanged-face
 * check compares against it. Large buffers are released as soon as their step is over.
 */
#include "live_portrait/chain/face_render.hpp"

#include <chrono>
#include <cmath>

#include "common/log/elapsed.hpp"

#include "live_portrait/chain/feature_networks.hpp"
#include "live_portrait/chain/keypoint_networks.hpp"
#include "live_portrait/chain/lp_input.hpp"
#include "live_portrait/paste/fusion_masks.hpp"
#include "live_portrait/paste/paste_back.hpp"

namespace zv::live_portrait {

// Leaves `input` empty and `key` at 0, so a caller that needs only the cut pixels pays for no
// network preparation.
Result<PreparedCrop> cut_crop(const Rgb8Image& image, const LpCropRect& rect, float roll) {
  auto crop = crop_rotated_square(image, {rect.cx, rect.cy}, rect.width, roll, kCropSide);
  if (!crop.ok()) return crop.error();
  PreparedCrop out;
  out.crop = std::move(crop).value();
  return out;
}

// The key is hashed from the crop's pixels, so equal crops share cached network results whatever
// photo they came from.
void add_network_input(PreparedCrop& crop) {
  crop.input = prepare_lp_input(crop.crop.image);
  crop.key = lp_image_key(crop.crop.image);
}

Result<PreparedCrop> prepare_crop(const Rgb8Image& image, const LpCropRect& rect, float roll) {
  auto crop = cut_crop(image, rect, roll);
  if (crop.ok()) add_network_input(*crop);
  return crop;
}

// Treats each keypoint as a row vector, so coordinate j uses column j of the row-major matrix:
// r[j], r[3 + j], r[6 + j]. With the identity matrix, scale 2 and t = (1, 0, 0), the point (1, 2,
// 3) becomes (3, 4, 6).
FloatTensor posed_keypoints(const FloatTensor& x, const Rotation3& r, float scale, std::span<const float> t) {
  FloatTensor out = x;
  const std::size_t points = x.data.size() / 3;
  for (std::size_t k = 0; k < points; ++k) {
    const float* p = x.data.data() + 3 * k;
    for (std::size_t j = 0; j < 3; ++j) {
      const float rotated = p[0] * r[j] + p[1] * r[3 + j] + p[2] * r[6 + j];
      out.data[3 * k + j] = scale * rotated + (j < t.size() ? t[j] : 0.0f);
    }
  }
  return out;
}

Result<PastedFace> stitch_generate_paste(const LpModelSet& set, const PreparedCrop& crop, FloatTensor feature,
                                         const FloatTensor& kp_source, FloatTensor kp_driving, const Rgb8Image& image,
                                         float sharpen, RenderTimes* times, bool region_only) {
  RenderTimes local;
  // Timings go to a throwaway object when the caller passes none, which spares null checks below.
  RenderTimes& t = times ? *times : local;
  auto step = std::chrono::steady_clock::now();
  auto stitch = run_lp_stitching(set.stitching(), kp_source, kp_driving);
  if (!stitch.ok()) return stitch.error();
  // The correction applies to the driving keypoints only; the source ones must keep describing the
  // features.
  kp_driving = apply_stitching(*stitch, kp_driving);
  t.stitching_ms = elapsed_ms(step);
  step = std::chrono::steady_clock::now();
  auto generated = run_lp_generator(set.generator(), feature, kp_driving, kp_source);
  // Frees the features as soon as the generator has run; this also happens when it failed.
  feature = FloatTensor{};
  if (!generated.ok()) return generated.error();
  auto face = tensor_to_rgb8(*generated);
  *generated = FloatTensor{};
  if (!face.ok()) return face.error();
  t.generator_ms = elapsed_ms(step);
  step = std::chrono::steady_clock::now();

  PastedFace out;
  // Must be read before the face is moved into `out.paste` at the end, like its width and height.
  out.face_unchanged = face_is_enlarged_input(*face, crop.input);
  out.face_width = face->width;
  out.face_height = face->height;
  out.tight_roi = paste_roi_from_crop(crop.crop.to_image, 0.0f, image.width, image.height);
  out.paste_roi = paste_roi_from_crop(crop.crop.to_image, 2.0f, image.width, image.height);
  const auto& m = crop.crop.to_crop;
  // The first two rows of the photo-to-crop matrix; mask and face use the same rows and so stay
  // aligned.
  const WarpRows rows = {m[0], m[1], m[2], m[3], m[4], m[5]};
  const auto& roi = out.paste_roi;
  auto mask = warp_template_mask_to_roi(roi.x, roi.y, roi.w, roi.h, rows);
  if (!mask.ok()) return mask.error();
  out.paste_mask = std::move(mask).value();
  // NaN and infinity both mean no sharpening here, so infinity is not clamped to 1.
  const float amount = std::isfinite(sharpen) ? clamp_unit(sharpen) : 0.0f;
  auto composite = region_only
                       ? paste_face_region(*face, image, rows, out.paste_mask.view(), roi.x, roi.y, roi.w, roi.h, amount)
                       : paste_face_back(*face, image, rows, out.paste_mask.view(), roi.x, roi.y, roi.w, roi.h, amount);
  if (!composite.ok()) return composite.error();
  out.composite = std::move(composite).value();
  // The face is moved last because the paste above still reads it.
  out.paste = {std::move(*face), rows, roi.x, roi.y, roi.w, roi.h, amount};
  t.paste_ms = elapsed_ms(step);
  return out;
}

}  // namespace zv::live_portrait
