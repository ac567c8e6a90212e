/*
 * Finds out whether the loaded model set can change a face at all, by running the whole chain once
 * on a drawn picture. The crop goes through motion, keypoint editing, stitching, appearance and
 * generator, and the output is compared with the enlarged input. The answer is kept beside the
 * models, so later calls skip the networks.
 */
#include "live_portrait/chain/chain_probe.hpp"

#include <cmath>

#include "common/log/log.hpp"
#include "live_portrait/chain/expression_edit.hpp"
#include "live_portrait/chain/feature_networks.hpp"
#include "live_portrait/chain/keypoint_networks.hpp"
#include "live_portrait/chain/lp_input.hpp"
#include "live_portrait/chain/motion_run.hpp"
#include "live_portrait/paste/paste_back.hpp"

namespace zv::live_portrait {

namespace {

// A smooth crop with a light oval on it: any picture serves, the networks
// only have to move it.
Rgb8Image probe_crop() {
  Rgb8Image img{kLpInputSide, kLpInputSide, std::vector<uint8_t>(std::size_t(kLpInputSide) * kLpInputSide * 3)};
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const float dx = (float(x) - 128.0f) / 80.0f, dy = (float(y) - 120.0f) / 100.0f;
      // 1 at the oval's centre, falling to 0 at its edge and outside. The brightest channel stays
      // below 60 + 120 + 31 = 211, so the casts to a byte do not overflow.
      const float face = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      uint8_t* p = &img.data[(std::size_t(y) * img.width + x) * 3];
      p[0] = uint8_t(60 + 120 * face + x / 8);
      p[1] = uint8_t(50 + 90 * face + y / 8);
      p[2] = uint8_t(70 + 60 * face);
    }
  return img;
}

Result<bool> probe(const LpModelSet& set) {
  const Rgb8Image crop = probe_crop();
  const FloatTensor input = prepare_lp_input(crop);
  const std::uint64_t key = lp_image_key(crop);
  auto motion = run_lp_motion(set.motion(), input, key);
  if (!motion.ok()) return motion.error();
  // The controls are set away from zero to ask for a visible change; an unchanged face is then
  // down to the models.
  OgpExpressionControls controls;
  controls.smile = 1.0f;
  controls.aaa = 1.0f;
  controls.blink = -10.0f;
  auto kp = edited_keypoints(*motion, controls);
  if (!kp.ok()) return kp.error();
  auto stitch = run_lp_stitching(set.stitching(), kp->source, kp->driving);
  if (!stitch.ok()) return stitch.error();
  const FloatTensor driving = apply_stitching(*stitch, kp->driving);
  auto feature = run_lp_appearance(set.appearance(), input, key, false);
  if (!feature.ok()) return feature.error();
  auto generated = run_lp_generator(set.generator(), *feature, driving, kp->source);
  if (!generated.ok()) return generated.error();
  auto face = tensor_to_rgb8(*generated);
  if (!face.ok()) return face.error();
  return face_is_enlarged_input(*face, input);
}

}  // namespace

Result<bool> chain_keeps_pixels(const LpModelSet& set) {
  // A negative value means not yet probed; 0 and 1 are the stored answers.
  const int known = set.models->keeps_pixels.load();
  if (known >= 0) return known == 1;
  auto keeps = probe(set);
  // A failed probe stores nothing, so the next call tries again.
  if (!keeps.ok()) return keeps.error();
  set.models->keeps_pixels.store(*keeps ? 1 : 0);
  log::info(kLpLogTarget, *keeps ? "[ogp] 表情模型组给回原脸：表情编辑、表情跟随与眼唇增强不会改变照片 (路径=keep_pixels)"
                                 : "[ogp] 表情模型组可改变人脸");
  return *keeps;
}

}  // namespace zv::live_portrait
