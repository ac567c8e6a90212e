/*
 * Serves the expression editor's crop previews and warms landmarks and preview bases ahead of use.
 * Both previews prepare the same source from path and face; the edited one runs the expression
 * model only if a control is set and otherwise returns the plain crop. The landmark warm-up also
 * reports whether the loaded model set can change pixels at all.
 */
#include "optimal_group_photo/expression_preview_ops.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/log/log.hpp"
#include "live_portrait/chain/chain_probe.hpp"
#include "live_portrait/chain/expression_edit.hpp"
#include "live_portrait/math/crop_preview.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/region_replace.hpp"

namespace zv::optimal_group_photo {

namespace {

// Prefers the 203 points and falls back to the 106. The reference points into the source, which
// must outlive its use.
const std::vector<affine_transform::Point2f>& source_crop_points(const ExpressionSource& source) {
  return source.landmarks.has_203 ? source.landmarks.points_203 : source.landmarks.points_106;
}

}  // namespace

bool expression_controls_edit(const bridge::OgpExpressionControls& c) {
  // Written as a negated equality so that NaN, which equals nothing, counts as an edit, while -0.0
  // does not. cropFactor is not in the list: changing only the crop never starts the model.
  for (float v : {c.rotatePitch, c.rotateYaw, c.rotateRoll, c.blink, c.eyebrow, c.winkLeft, c.winkRight, c.pupilX,
                  c.pupilY, c.aaa, c.eee, c.woo, c.smile})
    if (!(v == 0.0f)) return true;
  return false;
}

Result<std::vector<uint8_t>> expression_edit_source_crop_preview(const std::string& path,
                                                                 const bridge::FaceDetection& face, float crop_factor) {
  auto source = prepare_expression_source(path, face);
  if (!source) return source.error();
  return live_portrait::crop_aligned_face(source->image, source_crop_points(*source),
                                          live_portrait::clamp_crop_factor(crop_factor));
}

Result<std::vector<uint8_t>> expression_edit_crop_preview(const std::string& path, const bridge::FaceDetection& face,
                                                          const bridge::OgpExpressionControls& controls,
                                                          float sharpen) {
  auto source = prepare_expression_source(path, face);
  if (!source) return source.error();
  if (!expression_controls_edit(controls))
    return live_portrait::crop_aligned_face(source->image, source_crop_points(*source), controls.cropFactor);
  // The key uses the prepared source's face, not the caller's argument, so it belongs to the image
  // and landmarks passed beside it.
  auto edited = live_portrait::expression_edit({path, face_cache_key(source->face)}, source->image, source->landmarks,
                                               live_portrait::controls_from_bridge(controls), sharpen);
  if (!edited) return edited.error();
  return live_portrait::encode_preview_jpeg(edited->patch);
}

// The landmarks themselves are dropped; the call matters for what lp_landmarks_cached keeps. The
// two branches differ in scale, so use_preview_base has to match the scale at which the face will
// later be used.
Result<std::string> warm_lp_landmarks(const std::string& path, const bridge::FaceDetection& face,
                                      bool use_preview_base) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return make_error("图像不存在: " + path);
  if (use_preview_base) {
    auto preview = decode_ogp_preview(path);
    if (!preview) return preview.error();
    ScaledBase scaled = scale_stage(*preview->image, preview->max_long_edge, preview->scale);
    // Gives up this hold on the preview before the RGB copy is made; from here on only the scaled
    // picture is needed.
    preview->image.reset();
    const Rgb8Image image = to_rgb8(scaled.image);
    // The face is scaled by the same factors as the picture, so its coordinates fit the pixels
    // being examined.
    auto lm = lp_landmarks_cached(path, scale_face(face, scaled.scale_x, scaled.scale_y), image, "预热");
    if (!lm) return lm.error();
  } else {
    auto decoded = image_utils::open_image(path);
    if (!decoded) return decoded.error();
    auto lm = lp_landmarks_cached(path, face, to_rgb8(*decoded), "预热");
    if (!lm) return lm.error();
  }
  // Reached only once the landmarks succeeded. A failing probe does not turn this into an error:
  // it yields false and so the plain ok reply.
  return std::string(expression_set_keeps_pixels() ? kWarmKeepsPixels : kWarmOk);
}

// Only true is a firm answer. False covers a set that changes faces, no loaded set and a failed
// probe, so callers must not read it as proof that editing works.
bool expression_set_keeps_pixels() {
  auto set = live_portrait::lp_model_set(live_portrait::kLpNotLoadedText);
  if (!set.ok()) return false;  // not known yet: the edit itself will tell
  auto keeps = live_portrait::chain_keeps_pixels(*set);
  if (!keeps.ok()) {
    log::warn("zorvik_ai_native::optimal_group_photo", "[ogp] 表情模型组检查失败: " + keeps.error().message);
    return false;
  }
  return *keeps;
}

Result<std::string> warm_preview_base(const std::string& path) {
  struct stat st {};
  // Checks existence only, unlike the landmark warm-up: a folder gets past this line and is left
  // to decode_ogp_preview.
  if (::stat(path.c_str(), &st) != 0) return make_error("底图不存在: " + path);
  auto preview = decode_ogp_preview(path);
  if (!preview) return preview.error();
  return std::string("ok");
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_expression_edit_source_crop_preview,
                  zv::optimal_group_photo::expression_edit_source_crop_preview);
ZV_OPERATION_WORK(optimal_group_photo_expression_edit_crop_preview,
                  zv::optimal_group_photo::expression_edit_crop_preview);
ZV_OPERATION_WORK(optimal_group_photo_warm_lp_landmarks, zv::optimal_group_photo::warm_lp_landmarks);
ZV_OPERATION_WORK(optimal_group_photo_warm_preview_base, zv::optimal_group_photo::warm_preview_base);
