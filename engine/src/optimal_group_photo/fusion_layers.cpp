/*
 * Builds the layer that one replacement lays over a base picture: a patch, a single-channel mask
 * and the rectangle both cover. build_fusion_layers scales the target face to the base, tries the
 * layer cache, otherwise runs the replacement and cuts out its patch, and computes a mask where
 * the replacement brought none. A deferred paste leaves with the rectangle and the paste data
 * alone, and make_layer_pixels has to complete it before its patch or mask is used. Operations can
 * share one decoded donor photo through SharedDonor, and the pixel limits are shared by the whole
 * process.
 */
#include "optimal_group_photo/fusion_layers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/image/image_decode.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "live_portrait/chain/lp_input.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/paste/fusion_masks.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/direct_replace.hpp"
#include "optimal_group_photo/face_pose_geom/face_mesh_points.hpp"
#include "optimal_group_photo/fast_fusion/eye_region_mask.hpp"
#include "optimal_group_photo/fast_fusion/face_blend_mask.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"
#include "optimal_group_photo/layer_build_budget.hpp"
#include "optimal_group_photo/smart_replace.hpp"

namespace zv::optimal_group_photo {

namespace {

std::atomic<uint64_t> g_all_at_once{FusionPixelLimits{}.all_at_once};
std::atomic<uint64_t> g_two_workers{FusionPixelLimits{}.two_workers};

// Digest chunks of a fixed size, so the digest does not depend on the
// thread count.
constexpr std::size_t kDigestChunk = 1u << 20;

// Values that round alike give the same key text: with 3 digits, 0.1231 and 0.1234 both become
// 0.123.
std::string key_decimals(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// Returns a reference into the argument, which must therefore outlive the use of the points. The
// 106 points serve when the refinement gave no 203.
const std::vector<affine_transform::Point2f>& fusion_points(const LpLandmarks& lm) {
  return lm.has_203 ? lm.points_203 : lm.points_106;
}

// The expression edit's crop factor: its controls' (clamped) when given,
// else the operation's replace range as it stands.
float expression_mask_factor(const bridge::OgpReplaceOp& op) {
  if (!op.expressionControls) return op.replaceRange;
  const float f = op.expressionControls->cropFactor;
  // This test has to come before the clamp, which would hand a NaN through. Finite factors are
  // limited instead: 1.0 becomes 1.5 and 3.4 becomes 2.8.
  if (!std::isfinite(f)) return 2.3f;
  return std::clamp(f, 1.5f, 2.8f);
}

using DonorPixels = std::shared_ptr<const Rgb8Image>;

Result<DonorPixels> decode_donor(const std::string& path) {
  auto decoded = image_utils::open_image(path);
  if (!decoded) return decoded.error();
  return std::make_shared<const Rgb8Image>(to_rgb8(std::move(*decoded)));
}

// The donor photo decoded by the replacement when it ran, else the shared
// one, else decoded here.
Result<DonorPixels> donor_rgb_of(const bridge::OgpReplaceOp& op, const DonorPixels& donor, SharedDonor* shared) {
  if (donor) return donor;
  if (shared) return shared->get();
  return decode_donor(op.donorImagePath);
}

// Draws the mask of a direct replacement from landmarks. The points of both faces are moved into
// their own aligned crops, the blend mask is made in the target's crop, and that crop's transform
// then carries it to the rectangle x, y, w, h of the base picture.
Result<live_portrait::FaceMask> direct_fallback_mask(const bridge::OgpReplaceOp& op, const LayerBase& base,
                                                     const DonorPixels& donor, SharedDonor* shared,
                                                     const bridge::FaceDetection& target, uint32_t x, uint32_t y,
                                                     uint32_t w, uint32_t h) {
  const Rgb8Image& base_rgb = *base.rgb;
  auto target_points = landmarks_106_for_fusion(target, "底图目标脸", base_rgb);
  if (!target_points) return target_points.error();
  auto donor_decoded = donor_rgb_of(op, donor, shared);
  if (!donor_decoded) return donor_decoded.error();
  const Rgb8Image& donor_rgb = **donor_decoded;
  auto donor_points = landmarks_106_for_fusion(op.donorFace, "目标人脸", donor_rgb);
  if (!donor_points) return donor_points.error();
  auto target_crop = aligned_face_crop(base_rgb, *target_points);
  if (!target_crop) return target_crop.error();
  auto donor_crop = aligned_face_crop(donor_rgb, *donor_points);
  if (!donor_crop) return donor_crop.error();
  const auto target_lm = points_into_crop(*target_points, target_crop->to_crop);
  std::optional<fast_fusion::Plane512> eyes;
  // The donor's points in its crop and both meshes serve the eye region alone. For a whole face,
  // eyes stays empty and the blend mask is made from the target's points only.
  if (op.replaceEyesOnly) {
    const auto donor_lm = points_into_crop(*donor_points, donor_crop->to_crop);
    const auto target_mesh = face_pose_geom::face_mesh_points_in_image(base_rgb, target, target_crop->to_crop);
    const auto donor_mesh = face_pose_geom::face_mesh_points_in_image(donor_rgb, op.donorFace, donor_crop->to_crop);
    eyes = fast_fusion::eye_region_mask(donor_lm, target_lm, target_mesh, donor_mesh);
  }
  const fast_fusion::FaceBlendMask blend = fast_fusion::face_blend_mask(target_lm, eyes);
  return live_portrait::warp_mask_to_roi(blend.preview, x, y, w, h, live_portrait::warp_rows(target_crop->to_crop));
}

// Each method takes its mask from different points: direct replacement from the aligned crops, the
// expression edit from the target's 106 points, and the remaining methods from the refined points
// of both faces with the operation's replace range. The result covers exactly w by h pixels at x,
// y of the base.
Result<live_portrait::FaceMask> fallback_mask(const bridge::OgpReplaceOp& op, const LayerBase& base,
                                              const DonorPixels& donor, SharedDonor* shared,
                                              const bridge::FaceDetection& target, uint32_t x, uint32_t y,
                                              uint32_t w, uint32_t h) {
  const ReplaceMethod method = replace_method(op.fusionMode);
  if (method == ReplaceMethod::Direct) return direct_fallback_mask(op, base, donor, shared, target, x, y, w, h);
  if (method == ReplaceMethod::ExpressionEdit) {
    auto points = landmarks_106_for_fusion(target, "底图目标脸", *base.rgb);
    if (!points) return points.error();
    // The target's points are passed for both faces, so this path needs no donor photo.
    return live_portrait::crop_aligned_face_borrowed_roll(*points, *points, expression_mask_factor(op), x, y, w, h);
  }
  auto donor_rgb = donor_rgb_of(op, donor, shared);
  if (!donor_rgb) return donor_rgb.error();
  auto target_lm = lp_landmarks_cached(base.path, target, *base.rgb, "底图目标脸");
  if (!target_lm) return target_lm.error();
  // The donor face goes in unscaled, because its coordinates belong to the donor photo, whereas
  // the target was already scaled to the base picture.
  auto donor_lm = lp_landmarks_cached(op.donorImagePath, op.donorFace, **donor_rgb, "目标人脸");
  if (!donor_lm) return donor_lm.error();
  return live_portrait::crop_aligned_face_borrowed_roll(fusion_points(*target_lm), fusion_points(*donor_lm),
                                                        op.replaceRange, x, y, w, h);
}

// The replacement of one operation with its patch cut out; builds without
// the layer cache keep nothing in the expression caches either.
// A deferred paste comes back in `paste`, with the rectangle alone.
Result<CachedReplacement> replace_and_cut(const bridge::OgpReplaceOp& op, const LayerBase& base,
                                          const bridge::FaceDetection& target, DonorPixels& donor,
                                          SharedDonor* shared, bool use_cache,
                                          std::optional<live_portrait::FacePaste>& paste) {
  // Stands in for the donor where the method decodes none. As it has the same const type as the
  // decoded picture, the conditional below yields a reference and copies no pixels.
  static const Rgb8Image no_donor;
  if (layer_decodes_donor(op)) {
    auto decoded = shared ? shared->get() : decode_donor(op.donorImagePath);
    if (!decoded) return decoded.error();
    // Stored in the caller's variable, so that a fallback mask made later reuses these pixels
    // instead of decoding the file again.
    donor = std::move(*decoded);
    // This check has to wait for the decoding, which is what tells the photo's size.
    if (Status s = check_face_box(op.donorFace.box, donor->width, donor->height, "供体人脸"); !s) return s.error();
  }
  // Deferring is requested only when the cache is off, since a cache entry holds a finished patch
  // and mask, which a deferred paste does not have yet.
  auto replaced = identity_enhance(base.path, *base.rgb, donor ? *donor : no_donor, target, op,
                                   {use_cache, base.pixels_key, base.defer_paste && !use_cache});
  if (!replaced) return replaced.error();
  const Rgb8Image& composite = replaced->image;
  const auto& roi = replaced->roi;
  CachedReplacement out;
  // The replacement comes back in one of three forms: a deferred paste without pixels here, a
  // picture that is already the rectangle, or a whole picture from which the rectangle is cut.
  if (replaced->paste) {
    paste = std::move(replaced->paste);
  } else if (replaced->roi_only) {
    // The size must match exactly, not merely be large enough, because the patch is taken whole
    // and the layer's width and height come from the rectangle.
    if (composite.width != roi.w || composite.height != roi.h)
      return make_error("融合层裁剪越界: 图=" + std::to_string(composite.width) + "x" +
                        std::to_string(composite.height) + " ROI=(0,0 " + std::to_string(roi.w) + "x" +
                        std::to_string(roi.h) + ")");
    out.patch = std::move(replaced->image);
  } else {
    // The sums are formed in 64 bits. In 32 bits a left edge of 4294967290 and a width of 10 would
    // wrap to 4 and pass as inside.
    if (uint64_t(roi.x) + roi.w > composite.width || uint64_t(roi.y) + roi.h > composite.height)
      return make_error("融合层裁剪越界: 图=" + std::to_string(composite.width) + "x" +
                        std::to_string(composite.height) + " ROI=(" + std::to_string(roi.x) + "," +
                        std::to_string(roi.y) + " " + std::to_string(roi.w) + "x" + std::to_string(roi.h) + ")");
    out.patch = crop(composite, roi.x, roi.y, roi.w, roi.h);
  }
  out.x = roi.x;
  out.y = roi.y;
  out.width = roi.w;
  out.height = roi.h;
  // Without a mask the field stays empty, which tells build_fusion_layers to make the fallback
  // mask.
  if (replaced->mask) out.mask = first_mask_channel(std::move(replaced->mask->values));
  return out;
}

std::string key_hex(uint64_t key) {
  // The 16 hex digits and the terminator fill the buffer exactly.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(key));
  return buf;
}

}  // namespace

namespace {

std::string box_text(const bridge::FaceBox& b) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "(%g, %g, %g×%g)", double(b.x), double(b.y), double(b.width), double(b.height));
  return buf;
}

}  // namespace

// The box only has to overlap the picture, not lie within it: x -50 with width 60 passes, as its
// right edge is at 10, while x equal to the picture's width fails. The finite test is needed
// because an infinite width would satisfy the other comparisons.
Status check_face_box(const bridge::FaceBox& b, uint32_t width, uint32_t height, const std::string& label) {
  const bool finite = std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height);
  const bool inside = finite && b.width > 0 && b.height > 0 && b.x < float(width) && b.y < float(height) &&
                      b.x + b.width > 0 && b.y + b.height > 0;
  if (inside) return ok_status();
  return make_error(label + "框 " + box_text(b) + " 不在照片 " + std::to_string(width) + "x" + std::to_string(height) +
                    " 内，无法换脸");
}

// Keeps the first of every three values, working in place. The source index i * 3 lies ahead of i
// from 1 on, so no value is overwritten before it is read: six values give n = 2, and slot 1 takes
// slot 3. Empty input stays empty, and one or two values left over at the end are dropped.
std::vector<float> first_mask_channel(std::vector<float> three) {
  const std::size_t n = three.size() / 3;
  for (std::size_t i = 1; i < n; ++i) three[i] = three[i * 3];
  three.resize(n);
  // Asks for the unused two thirds of the memory back, since the result may live on in a cache
  // entry or a layer.
  three.shrink_to_fit();
  return three;
}

FusionPixelLimits fusion_pixel_limits() { return {g_all_at_once.load(), g_two_workers.load()}; }

// The two limits are separate atomics and are stored one after the other, so set them while no
// other thread reads the pair.
void set_fusion_pixel_limits_for_testing(FusionPixelLimits limits) {
  g_all_at_once.store(limits.all_at_once);
  g_two_workers.store(limits.two_workers);
}

// Hashes the pixels chunk by chunk and then hashes the list of chunk results. A 4000x3000 picture
// has 36000000 bytes, which makes 35 chunks, the last of 348416 bytes. The byte count is capped by
// the data actually held, so a short buffer is not read past its end.
uint64_t base_pixels_digest(const Rgb8Image& image) {
  const std::size_t bytes = std::min(image.data.size(), std::size_t(image.width) * image.height * 3);
  const std::size_t chunks = (bytes + kDigestChunk - 1) / kDigestChunk;
  std::vector<uint64_t> parts(chunks + 1);
  // The last slot holds the size, so the same bytes laid out as 100x200 and as 200x100 give
  // different input to the final hash.
  parts[chunks] = (uint64_t(image.width) << 32) | image.height;
  // Each index writes only its own slot of parts, so the workers need no lock and the order in
  // which they finish does not matter.
  parallel_rows(chunks, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const std::size_t start = i * kDigestChunk;
      parts[i] = live_portrait::siphash13({image.data.data() + start, std::min(kDigestChunk, bytes - start)});
    }
  });
  return live_portrait::siphash13(
      {reinterpret_cast<const uint8_t*>(parts.data()), parts.size() * sizeof(uint64_t)});
}

// Lists what tells one cached layer from another. A new setting that changes the patch or the mask
// has to be added here, or a layer built with its old value would be returned for the new one.
std::string fusion_layer_cache_key_text(const std::string& base_path, uint32_t base_width, uint32_t base_height,
                                        const FileStamp& base_stamp, const FileStamp& donor_stamp,
                                        const bridge::OgpReplaceOp& op, uint64_t base_digest) {
  // Stays empty without controls, so an operation that has none gets a different text from one
  // whose controls are all zero, which reads 0.000|0.000 and so on.
  std::string controls;
  if (op.expressionControls) {
    const auto& c = *op.expressionControls;
    bool first = true;
    for (float v : {c.rotatePitch, c.rotateYaw, c.rotateRoll, c.blink, c.eyebrow, c.winkLeft, c.winkRight, c.pupilX,
                    c.pupilY, c.aaa, c.eee, c.woo, c.smile, c.cropFactor}) {
      if (!first) controls += "|";
      controls += key_decimals(v, 3);
      first = false;
    }
  }
  const char* yes = "true";
  const char* no = "false";
  return base_path + "|" + std::to_string(base_width) + "x" + std::to_string(base_height) + "|" +
         stamp_text(base_stamp) + "|" + stamp_text(donor_stamp) + "|" + op.donorImagePath + "|" +
         face_cache_key(op.targetFace) + "|" + face_cache_key(op.donorFace) + "|" + std::to_string(op.fusionMode) +
         "|" + (op.replaceEyesOnly ? yes : no) + "|" + (op.identityEnhance ? yes : no) + "|" +
         key_decimals(op.expressionWeight, 6) + "|" + key_decimals(op.eyeRetargetWeight, 6) + "|" +
         key_decimals(op.lipRetargetWeight, 6) + "|" + key_decimals(op.faceSharpenAmount, 6) + "|" +
         key_decimals(op.replaceRange, 4) + "|" + controls + "|" + key_hex(base_digest);
}

uint64_t fusion_layer_cache_key(const std::string& base_path, uint32_t base_width, uint32_t base_height,
                                const FileStamp& base_stamp, const FileStamp& donor_stamp,
                                const bridge::OgpReplaceOp& op, uint64_t base_digest) {
  std::string text =
      fusion_layer_cache_key_text(base_path, base_width, base_height, base_stamp, donor_stamp, op, base_digest);
  // The end byte is hashed as well but does not show in the readable key text; leaving it out
  // would give other keys for the same layers.
  text.push_back(char(0xFF));
  return live_portrait::siphash13({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The lock is held during the decoding, so threads that ask at the same time wait and then share
// one picture. A failure is remembered too: later calls return the same error without opening the
// file again.
Result<DonorPixels> SharedDonor::get() {
  std::lock_guard<std::mutex> l(mu_);
  if (image_) return image_;
  if (error_) return *error_;
  auto decoded = decode_donor(path_);
  if (!decoded) {
    error_ = decoded.error();
    return decoded.error();
  }
  image_ = *decoded;
  return image_;
}

// Gives up only this object's reference. Holders of the pointer keep their pixels, and a later get
// decodes the photo anew.
void SharedDonor::release() {
  std::lock_guard<std::mutex> l(mu_);
  image_.reset();
}

// Completes a deferred layer from the pixels beneath it. A layer without a paste is left alone, so
// a second call does nothing. On an error the paste is still in place and the layer remains
// deferred.
Status make_layer_pixels(FusionLayer& layer, const uint8_t* under, std::size_t stride) {
  if (!layer.paste) return ok_status();
  const live_portrait::FacePaste& p = *layer.paste;
  // The pass's own steps on the pass's own values, as it pasted at build.
  auto mask = live_portrait::paste_mask_of(p);
  if (!mask) return mask.error();
  auto patch = live_portrait::paste_face_over(p, mask->view(), under, stride);
  if (!patch) return patch.error();
  layer.patch = std::move(*patch);
  // Moves the mask's values out, so it has to follow paste_face_over, which reads them through the
  // view.
  layer.mask = LayerMask(p.w, p.h, first_mask_channel(std::move(mask->values)));
  // Must come last: p refers to the object destroyed here, and its width and height are read just
  // above.
  layer.paste.reset();
  return ok_status();
}

// Returns either a complete layer or, with a deferred paste, one that make_layer_pixels still has
// to fill. The target box is checked before the cache is consulted, so a box outside the picture
// is an error even if an entry exists.
Result<FusionLayer> build_fusion_layers(const bridge::OgpReplaceOp& op, const LayerBase& base, bool use_cache,
                                        SharedDonor* shared) {
  // From here on the target is in pixels of the base picture; the cache key below uses the
  // operation's own unscaled face.
  const bridge::FaceDetection target = scale_face(op.targetFace, base.sx, base.sy);
  const Rgb8Image& image = *base.rgb;
  if (Status s = check_face_box(target.box, image.width, image.height, "目标人脸"); !s) return s.error();
  std::optional<uint64_t> key;
  std::optional<CachedReplacement> replacement;
  // For a picture above the limit the key stays empty, which turns off both the lookup here and
  // the insert below. The replacement itself still receives use_cache unchanged.
  if (use_cache && uint64_t(image.width) * image.height <= fusion_pixel_limits().all_at_once) {
    key = fusion_layer_cache_key(base.path, image.width, image.height, base.stamp, file_stamp(op.donorImagePath), op,
                                 base.digest);
    replacement = init_layer_cache().get(*key);
    if (replacement && log::enabled(log::Level::Trace, kOgpLogTarget))
      log::write(log::Level::Trace, kOgpLogTarget, "[ogp] layer_cache hit key=" + key_hex(*key));
  }
  // Remains empty after a cache hit and for methods that do not decode the donor; a fallback mask
  // that needs the photo then gets it through donor_rgb_of.
  DonorPixels donor;
  std::optional<live_portrait::FacePaste> paste;
  const bool hit = replacement.has_value();
  if (!hit) {
    auto made = replace_and_cut(op, base, target, donor, shared, use_cache, paste);
    if (!made) return made.error();
    replacement = std::move(*made);
  }

  FusionLayer layer;
  layer.x = replacement->x;
  layer.y = replacement->y;
  layer.width = replacement->width;
  layer.height = replacement->height;
  layer.replace_eyes_only = op.replaceEyesOnly;
  // Leaves before the mask and the cache insert, as there are no pixels yet. No key can be set
  // here, because a paste is deferred only with the cache off.
  if (paste) {
    layer.paste = std::move(paste);
    return layer;
  }
  // Entries are inserted only after this step, so one that was stored below already carries its
  // mask and skips the work on a hit.
  if (!replacement->mask) {
    auto mask = fallback_mask(op, base, donor, shared, target, layer.x, layer.y, layer.width, layer.height);
    if (!mask) return mask.error();
    replacement->mask = first_mask_channel(std::move(mask->values));
  }
  // The entry keeps the fallback mask as well: a warm preview of direct
  // replacements would otherwise decode every donor again for its mask.
  if (key && !hit) init_layer_cache().put(*key, *replacement);
  layer.mask = LayerMask(layer.width, layer.height, std::move(*replacement->mask));
  // The fallback mask was the last step to need the donor, so this reference to its pixels is
  // dropped; a SharedDonor may still hold its own.
  donor.reset();
  layer.patch = std::move(replacement->patch);
  return layer;
}

}  // namespace zv::optimal_group_photo
