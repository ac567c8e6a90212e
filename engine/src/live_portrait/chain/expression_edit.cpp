/*
 * Runs one face through the whole edit: crop, motion, moved keypoints, features, then rendering
 * and pasting into the face's region. The finished patch is looked up first under a key made of
 * everything that shapes it, so a repeated edit needs no network. Each step returns its error at
 * once, and the result is stored only at the very end, so a failed edit leaves no entry. The
 * result cache is shared by the whole process.
 */
#include "live_portrait/chain/expression_edit.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "live_portrait/chain/cache_rebuild.hpp"
#include "live_portrait/chain/face_render.hpp"
#include "live_portrait/chain/feature_networks.hpp"
#include "live_portrait/chain/lp_input.hpp"
#include "live_portrait/chain/motion_run.hpp"
#include "live_portrait/math/keypoint_math.hpp"
#include "optimal_group_photo/composition_records.hpp"

namespace zv::live_portrait {

namespace {

// Clamping makes values with the same effect share a key: infinity and 3 both become "1.0000". NaN
// passes through clamp, so it gets its own text.
std::string sharpen_text(float v) {
  if (std::isnan(v)) return "NaN";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", double(std::clamp(v, 0.0f, 1.0f)));
  return buf;
}

// Sixteen padded digits plus the terminator fill the buffer exactly.
std::string hex64(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// Builds both keypoint sets from one motion. The source set uses the decoded pose as it is; the
// driving set uses the edited angles and the added offsets. With default controls the two can
// still differ, since they go through different transforms.
Result<EditedKeypoints> edited_keypoints(const LpMotion& motion, const OgpExpressionControls& controls) {
  auto pitch = headpose_degrees(motion.pitch);
  auto yaw = headpose_degrees(motion.yaw);
  auto roll = headpose_degrees(motion.roll);
  // The decoded values are dereferenced below, so all three must have succeeded first.
  if (!pitch.ok()) return pitch.error();
  if (!yaw.ok()) return yaw.error();
  if (!roll.ok()) return roll.error();
  const auto angles = edited_angles(*pitch, *yaw, *roll, controls);
  const Rotation3 r = rotation_matrix(angles[0], angles[1], angles[2]);

  // The expression offsets turn with the canonical keypoints here, and z is
  // translated too, unlike the source keypoints.
  FloatTensor x = motion.kp;
  const FloatTensor delta = expression_delta(controls);
  for (std::size_t i = 0; i < x.data.size() && i < motion.exp.data.size(); ++i) {
    x.data[i] += motion.exp.data[i] + delta.data[i];
  }
  // A motion without a scale collapses the driving keypoints onto the translation instead of
  // reading an empty vector.
  const float scale = motion.scale.empty() ? 0.0f : motion.scale[0];
  auto source = transform_keypoint(motion.kp, motion.pitch, motion.yaw, motion.roll, motion.t, motion.exp, motion.scale);
  if (!source.ok()) return source.error();
  return EditedKeypoints{std::move(source).value(), posed_keypoints(x, r, scale, motion.t)};
}

// The first call creates the cache; C++ makes that initialisation of a local static thread-safe.
ExpressionEditCache& init_expression_edit_cache() {
  // Never destroyed: workers may still use it while the process exits.
  static ExpressionEditCache* cache = new ExpressionEditCache(kExpressionEditCacheEntries);
  return *cache;
}

// The crop factor enters unclamped, so two factors that clamp to the same crop still get separate
// entries. Hashing the photo is skipped when the target brings the digest; that digest must come
// from the same pixels as `image`.
std::string expression_edit_key(const ExpressionEditTarget& target, const Rgb8Image& image,
                                const OgpExpressionControls& controls, float sharpen) {
  return target.path + "|" + optimal_group_photo::stamp_text(optimal_group_photo::file_stamp(target.path)) + "|" +
         target.face_key + "|" + std::to_string(image.width) + "x" + std::to_string(image.height) + "|" +
         controls_key_text(controls) + "|" + sharpen_text(sharpen) + "|" +
         hex64(target.pixels_key ? *target.pixels_key : lp_image_key(image));
}

Result<LpPasteResult> expression_edit(const ExpressionEditTarget& target, const Rgb8Image& image,
                                      const optimal_group_photo::LpLandmarks& landmarks,
                                      const OgpExpressionControls& controls, float sharpen, bool keep) {
  const std::string key = expression_edit_key(target, image, controls, sharpen);
  auto& cache = init_expression_edit_cache();
  // Comes before the model set is fetched, so a kept edit can still be served after the models are
  // released.
  if (auto hit = cache.get(key)) {
    log::info("zorvik_ai_native::optimal_group_photo", "[ogp] expr_edit_output cache hit");
    return std::move(*hit);
  }
  auto set = lp_model_set(kLpNotLoadedText);
  if (!set.ok()) return set.error();
  const auto start = std::chrono::steady_clock::now();

  // The 203-point set is preferred when present; the 106-point set is the fallback.
  const auto& points = landmarks.has_203 ? landmarks.points_203 : landmarks.points_106;
  auto rect = crop_rect_from_landmarks(points, clamp_crop_factor(controls.crop_factor), kCropVerticalRatio);
  if (!rect.ok()) return rect.error();
  auto crop = prepare_crop(image, *rect, rect->roll);
  if (!crop.ok()) return crop.error();
  auto motion = run_lp_motion(set->motion(), crop->input, crop->key);
  if (!motion.ok()) return motion.error();
  // Done before the features are extracted, so an undecodable head angle ends the edit without
  // that network run.
  auto kp = edited_keypoints(*motion, controls);
  if (!kp.ok()) return kp.error();

  auto feature = run_lp_appearance(set->appearance(), crop->input, crop->key, keep);
  if (!feature.ok()) return feature.error();
  // The features are moved in so that the callee can free them early. The last argument asks for
  // the paste region alone, which is what the patch of the result holds.
  auto pasted = stitch_generate_paste(*set, *crop, std::move(*feature), kp->source, std::move(kp->driving), image,
                                      sharpen, nullptr, true);
  if (!pasted.ok()) return pasted.error();
  log::info(kLpLogTarget, "[ogp_perf] expression_edit total_ms=" + ms_since(start));

  const PasteRoi& roi = pasted->paste_roi;
  // A face the networks did not move keeps its own pixels: the render is
  // the same face through 256 pixels, softer than the photo.
  if (pasted->face_unchanged) {
    log::info("zorvik_ai_native::optimal_group_photo",
              "[ogp] 表情编辑: 表情网络未改动人脸，保留原图像素 (路径=keep_pixels)");
    // Cut with the same region as the composite it replaces, so the patch still matches the mask
    // and the position returned with it.
    pasted->composite = zv::crop(image, roi.x, roi.y, roi.w, roi.h);
  }
  LpPasteResult result{std::move(pasted->composite), std::move(pasted->paste_mask), roi, 0.0f};
  // Stored as a copy, since the caller receives `result` itself.
  if (keep) put_or_rebuild(cache, key, result, "expression edit");
  return result;
}

}  // namespace zv::live_portrait
