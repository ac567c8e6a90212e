/*
 * Renders the base face with the donor's head pose and expression and pastes it into the base
 * photo. Both faces are cropped and run through the motion network; the two motions then give
 * source keypoints (the base as it is) and driving keypoints (the base as it should look). Eye and
 * lip retargeting may shift the driving points before the base's appearance features and both
 * keypoint sets go to the generator and paste step. Each step needs the results of those before
 * it, and the first error ends the pass.
 */
#include "live_portrait/chain/smart_replace_pass.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "live_portrait/chain/face_render.hpp"
#include "live_portrait/chain/feature_networks.hpp"
#include "live_portrait/chain/keypoint_networks.hpp"
#include "live_portrait/chain/lp_input.hpp"
#include "live_portrait/chain/motion_run.hpp"

namespace zv::live_portrait {

namespace {

using Clock = std::chrono::steady_clock;
using optimal_group_photo::LpLandmarks;

std::string dec(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The finite test comes first because std::clamp would let a NaN through. Infinity also takes the
// fallback instead of being clamped to 1.
float unit_or(float v, float fallback) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : fallback; }

// The crop prefers the 203-point set when there is one; retargeting reads the 106 points
// regardless.
const std::vector<Point2f>& crop_points(const LpLandmarks& l) { return l.has_203 ? l.points_203 : l.points_106; }

struct Angles {
  float pitch = 0, yaw = 0, roll = 0;
};

// Decodes the three raw pose outputs to degrees, stopping at the first that fails.
Result<Angles> decoded_angles(const LpMotion& m) {
  auto p = headpose_degrees(m.pitch);
  if (!p.ok()) return p.error();
  auto y = headpose_degrees(m.yaw);
  if (!y.ok()) return y.error();
  auto r = headpose_degrees(m.roll);
  if (!r.ok()) return r.error();
  return Angles{*p, *y, *r};
}

std::string angles_text(const Angles& a) {
  return "(" + dec(a.pitch, 1) + "," + dec(a.yaw, 1) + "," + dec(a.roll, 1) + ")°";
}

void trace(const std::string& line) { log::debug(kLpLogTarget, line); }

// Base pose turned to the donor's angles, with a mix of the two expressions
// and the donor's x, y translation (no z).
FloatTensor pass_driving(const LpMotion& b, const LpMotion& d, const Angles& donor, float w_e) {
  // Only the rotation and the x, y shift come from the donor; keypoints and scale stay the base's,
  // which keeps the base's face shape and size.
  const Rotation3 r = rotation_matrix(donor.pitch, donor.yaw, donor.roll);
  const float s = b.scale.empty() ? 0.0f : b.scale[0];
  const float t[3] = {d.t.size() > 0 ? d.t[0] : 0.0f, d.t.size() > 1 ? d.t[1] : 0.0f, 0.0f};
  // The copy supplies the shape and length; the loop then overwrites its values.
  FloatTensor out = b.kp;
  const std::size_t points = b.kp.data.size() / 3;
  for (std::size_t k = 0; k < points; ++k) {
    const float* p = b.kp.data.data() + 3 * k;
    for (std::size_t j = 0; j < 3; ++j) {
      const std::size_t i = 3 * k + j;
      const float be = i < b.exp.data.size() ? b.exp.data[i] : 0.0f;
      const float de = i < d.exp.data.size() ? d.exp.data[i] : 0.0f;
      // Linear mix of the offsets: weight 0 keeps the base's, 1 takes the donor's. With be = 0.02,
      // de = 0.06 and w_e = 0.5 it gives 0.04.
      const float mix = be + w_e * (de - be);
      // The point is a row vector times the row-major matrix r, so axis j reads r[j], r[3 + j] and
      // r[6 + j]. The expression offset is added after the rotation and before the scale, so it is
      // scaled but not turned.
      out.data[i] = s * (p[0] * r[j] + p[1] * r[3 + j] + p[2] * r[6 + j] + mix) + t[j];
    }
  }
  return out;
}

// Adds the eye and lip corrections to kp_driving in place. If the lip step fails, the eye
// correction is already in it, so the caller must drop kp_driving on error.
Status retarget_driving(const LpModelSet& set, const LpLandmarks& base_lm, const LpLandmarks& donor_lm,
                        const PreparedCrop& base, const PreparedCrop& donor, const FloatTensor& kp_source,
                        FloatTensor& kp_driving, float w_eye, float w_lip) {
  // Tested before the point counts, so a face without 106 points still passes when both weights
  // are zero.
  if (!(w_eye > 0.0f) && !(w_lip > 0.0f)) return ok_status();
  if (base_lm.points_106.size() < 106 || donor_lm.points_106.size() < 106) {
    return make_error("眼/唇 retargeting 需要 106 点关键点");
  }
  // Each face's points go through its own crop's transform, since the two crops are cut from
  // different rectangles.
  const auto a = map_landmarks_106(base_lm.points_106, base.crop.to_crop);
  const auto b = map_landmarks_106(donor_lm.points_106, donor.crop.to_crop);
  if (w_eye > 0.0f) {
    // Both networks are given kp_source, not the driving points, so the eye correction does not
    // alter what the lip network sees.
    auto delta = retarget_eyes(set.eye(), kp_source, eye_ratio_triple(a, b));
    if (!delta.ok()) return delta.error();
    add_weighted_delta(kp_driving, *delta, w_eye);
  }
  if (w_lip > 0.0f) {
    auto delta = retarget_lip(set.lip(), kp_source, lip_ratio_pair(a, b));
    if (!delta.ok()) return delta.error();
    add_weighted_delta(kp_driving, *delta, w_lip);
  }
  return ok_status();
}

}  // namespace

// Apply this once to raw weights: the eye weight is halved each time, so 1 becomes 0.5 and a
// second call would make it 0.25. The pass calls it itself, so its callers hand over raw values.
LpPassWeights normalise_pass_weights(const LpPassWeights& raw) {
  LpPassWeights w;
  w.expression = unit_or(raw.expression, 1.0f);
  w.eye = unit_or(raw.eye, 0.0f) * 0.5f;
  w.lip = unit_or(raw.lip, 0.0f);
  w.sharpen = unit_or(raw.sharpen, 0.0f);
  w.crop_scale = crop_factor_with_percent(raw.crop_scale);
  return w;
}

Result<LpPassResult> live_portrait_onnx_pass(const Rgb8Image& base, const Rgb8Image& donor,
                                             const LpLandmarks& base_landmarks, const LpLandmarks& donor_landmarks,
                                             const LpPassWeights& weights, bool region_only, bool keep_features) {
  auto set = lp_model_set(kLpPassNotLoadedText);
  if (!set.ok()) return set.error();
  const auto total = Clock::now();
  const LpPassWeights w = normalise_pass_weights(weights);

  auto step = Clock::now();
  auto rect_b = crop_rect_from_landmarks(crop_points(base_landmarks), w.crop_scale, kCropVerticalRatio);
  if (!rect_b.ok()) return rect_b.error();
  auto rect_d = crop_rect_from_landmarks(crop_points(donor_landmarks), w.crop_scale, kCropVerticalRatio);
  if (!rect_d.ok()) return rect_d.error();
  // Both cuts are given the donor's roll, so the base crop is placed by the base face but takes
  // its angle from the donor. This is why the donor's rectangle must be known before the base is
  // cut.
  auto base_crop = cut_crop(base, *rect_b, rect_d->roll);
  if (!base_crop.ok()) return base_crop.error();
  auto donor_crop = cut_crop(donor, *rect_d, rect_d->roll);
  if (!donor_crop.ok()) return donor_crop.error();
  trace("[ogp_fuse_trace] base_crop_pose_from_donor: anchor_center=(" + dec(rect_b->cx, 1) + "," + dec(rect_b->cy, 1) +
        ") angle_base_deg=" + dec(rect_b->roll * 57.29578, 2) + " angle_donor_deg=" + dec(rect_d->roll * 57.29578, 2));
  trace("[ogp_fuse_trace] step=crop_aligned: crop_scale=" + dec(w.crop_scale, 2) + " base=" +
        std::to_string(base_crop->crop.image.width) + "x" + std::to_string(base_crop->crop.image.height) + " donor=" +
        std::to_string(donor_crop->crop.image.width) + "x" + std::to_string(donor_crop->crop.image.height));
  trace("[ogp_perf] step=crop_aligned cost_ms=" + ms_since(step));

  step = Clock::now();
  // The motion and appearance runs below read the crops' network input, so this has to come first.
  add_network_input(*base_crop);
  add_network_input(*donor_crop);
  trace("[ogp_fuse_trace] step=net_input: " + std::to_string(kLpInputSide) + "x" + std::to_string(kLpInputSide));
  trace("[ogp_perf] step=net_input cost_ms=" + ms_since(step));

  step = Clock::now();
  // Both faces share one network slot and one cache, so a donor crop with the base's key can be
  // answered without a second run.
  auto b = run_lp_motion(set->motion(), base_crop->input, base_crop->key);
  if (!b.ok()) return b.error();
  auto d = run_lp_motion(set->motion(), donor_crop->input, donor_crop->key);
  if (!d.ok()) return d.error();
  const auto motion_ms = elapsed_ms(step);
  trace("[ogp_perf] step=motion cost_ms=" + std::to_string(motion_ms));

  auto base_angles = decoded_angles(*b);
  if (!base_angles.ok()) return base_angles.error();
  auto donor_angles = decoded_angles(*d);
  if (!donor_angles.ok()) return donor_angles.error();
  // Sum of the absolute angle differences in degrees: (5, -10, 2) against (-3, 4, 1) gives 8 + 14
  // + 1 = 23. It is logged and returned but does not steer the rendering.
  const float l1 = std::fabs(base_angles->pitch - donor_angles->pitch) + std::fabs(base_angles->yaw - donor_angles->yaw) +
                   std::fabs(base_angles->roll - donor_angles->roll);
  trace("[ogp_fuse_trace] paste_driving: head_pose_L1_deg=" + dec(l1, 2) + " (|Δpitch|+|Δyaw|+|Δroll|) base=" +
        angles_text(*base_angles) + " donor=" + angles_text(*donor_angles));

  // The source points use the base's own angles, translation and expression, so the difference to
  // kp_driving is the movement to be rendered.
  auto kp_source = transform_keypoint(b->kp, b->pitch, b->yaw, b->roll, b->t, b->exp, b->scale);
  if (!kp_source.ok()) return kp_source.error();
  FloatTensor kp_driving = pass_driving(*b, *d, *donor_angles, w.expression);

  step = Clock::now();
  auto retargeted = retarget_driving(*set, base_landmarks, donor_landmarks, *base_crop, *donor_crop, *kp_source,
                                     kp_driving, w.eye, w.lip);
  if (!retargeted.ok()) return retargeted.error();
  trace("[ogp_perf] step=retarget eye_w=" + dec(w.eye, 2) + " lip_w=" + dec(w.lip, 2) + " cost_ms=" + ms_since(step));

  step = Clock::now();
  // Only the base crop is read for appearance. Running this after retargeting means a failed
  // correction costs no appearance run.
  auto feature = run_lp_appearance(set->appearance(), base_crop->input, base_crop->key, keep_features);
  if (!feature.ok()) return feature.error();
  const auto appearance_ms = elapsed_ms(step);
  trace("[ogp_perf] step=appearance cost_ms=" + std::to_string(appearance_ms));

  RenderTimes times;
  // The features and kp_driving are moved in and must not be read afterwards. The crop is passed
  // without a move because the result still needs it.
  auto pasted = stitch_generate_paste(*set, *base_crop, std::move(*feature), *kp_source, std::move(kp_driving), base, w.sharpen,
                                      &times, region_only);
  if (!pasted.ok()) return pasted.error();
  const auto& roi = pasted->paste_roi;
  // The product is taken in double and doubles as the guard against dividing by zero in the scale
  // hint. A 300x400 region for a 512x512 face logs wx=0.586, hx=0.781 and a pixel ratio of 0.458.
  const double face_px = double(pasted->face_width) * pasted->face_height;
  trace("[ogp_perf] step=stitching cost_ms=" + std::to_string(times.stitching_ms));
  trace("[ogp_perf] step=generator cost_ms=" + std::to_string(times.generator_ms));
  trace("[ogp_fuse_trace] step=generator_out: face_rgba=" + std::to_string(pasted->face_width) + "x" +
        std::to_string(pasted->face_height) + " (模型解码器输出，尚未贴回全图)");
  trace("[ogp_fuse_trace] step=paste_roi: left=" + std::to_string(roi.x) + " top=" + std::to_string(roi.y) +
        " rw=" + std::to_string(roi.w) + " rh=" + std::to_string(roi.h) + " full=" + std::to_string(base.width) + "x" +
        std::to_string(base.height) + " margin=" + dec(2.0, 1) + " (tight " + std::to_string(pasted->tight_roi.w) +
        "x" + std::to_string(pasted->tight_roi.h) + ")");
  trace("[ogp_fuse_trace] step=paste_roi_pose: pose_L1_deg=" + dec(l1, 2));
  trace("[ogp_fuse_trace] step=paste_scale_hint: roi/gen 边长比 wx=" +
        dec(pasted->face_width ? float(roi.w) / float(pasted->face_width) : 0.0f, 3) +
        " hx=" + dec(pasted->face_height ? float(roi.h) / float(pasted->face_height) : 0.0f, 3) +
        " (透视贴回非均匀缩放，仅作量级参考) roi/src像素比=" +
        dec(face_px > 0 ? double(roi.w) * roi.h / face_px : 0.0, 3));
  trace("[ogp_fuse_trace] step=paste_warp: crop_scale=" + dec(w.crop_scale, 2) + " face=" +
        std::to_string(pasted->face_width) + "x" + std::to_string(pasted->face_height));
  trace("[ogp_perf] step=paste_and_post cost_ms=" + std::to_string(times.paste_ms));
  log::info(kLpLogTarget, "[ogp_perf] onnx_pass total_ms=" + ms_since(total) + " motion_ms=" + std::to_string(motion_ms) +
                              " appearance_ms=" + std::to_string(appearance_ms) +
                              " generator_ms=" + std::to_string(times.generator_ms) +
                              " paste_ms=" + std::to_string(times.paste_ms));

  // An unchanged face is not an error: the pass still succeeds, and the flag tells the caller.
  if (pasted->face_unchanged)
    log::info(kLpLogTarget, "[ogp] 智能替换: 表情网络给回了目标脸自己的裁切，未改动人脸");
  // roi refers into pasted, whose other members are moved out here; paste_roi itself is copied, so
  // it stays valid while the result is built.
  return LpPassResult{std::move(pasted->composite), std::move(base_crop->crop), std::move(donor_crop->crop),
                      std::move(pasted->paste_mask), roi, l1, std::move(pasted->paste), pasted->face_unchanged};
}

}  // namespace zv::live_portrait
