/*
 * Scores how usable one aligned 112x112 face is. Callers pass a chip through drop_alpha first,
 * since the assessment takes three channels; it then normalises the pixels into a planar tensor,
 * runs the session in the slot and folds the first output into one number. Wrong sizes, failed
 * runs and exceptions come back as error results.
 */
#include "face_cluster/quality.hpp"

#include <string>

#include "common/inference/guarded_run.hpp"
#include "common/system/panic_text.hpp"

namespace zv::face_cluster::quality {

Rgb32fImage drop_alpha(const Rgba32fImage& chip) {
  Rgb32fImage out{chip.width, chip.height, std::vector<float>(size_t(chip.width) * chip.height * 3)};
  for (size_t p = 0; p < size_t(chip.width) * chip.height; ++p) {
    for (size_t c = 0; c < 3; ++c) out.data[p * 3 + c] = chip.data[p * 4 + c];
  }
  return out;
}

Result<float> score_from_output(const std::vector<float>& p) {
  if (p.size() == 1) return p[0];
  // Ten weights become a mean grade of 1..10 divided by 10: all weight on p[9] gives 1.0, all on
  // p[0] gives 0.1.
  if (p.size() == 10) {
    float sum = 2.0f * p[1];
    sum += p[0];
    for (size_t i = 2; i < 10; ++i) sum += float(i + 1) * p[i];
    return sum / 10.0f;
  }
  return make_error("质量评估输出长度异常: " + std::to_string(p.size()));
}

Result<float> assess_face_quality(SessionSlot& slot, const Rgb32fImage& chip) {
  if (chip.width != 112 || chip.height != 112) {
    return make_error("输入图片尺寸错误: 需要 112x112, 实际 " + std::to_string(chip.width) + "x" +
                      std::to_string(chip.height));
  }
  try {
    const size_t plane = 112 * 112;
    FloatTensor t{{1, 3, 112, 112}, std::vector<float>(plane * 3)};
    for (size_t px = 0; px < plane; ++px) {
      // Interleaved pixels become three planes, and 0..1 becomes about -0.996..0.996.
      for (size_t c = 0; c < 3; ++c) t.data[c * plane + px] = (chip.data[px * 3 + c] * 255.0f - 127.5f) * 0.0078125f;
    }
    auto out = model_registry::run_with_ep_fallback(kModelId, slot, [&](OnnxSession& s) { return s.run_f32({t}); });
    if (!out.ok()) return out.error();
    if (out->empty()) return make_error("质量评估输出长度异常: 0");
    return score_from_output((*out)[0].data);
  } catch (...) {
    return make_error("质量评估推理异常: " + system::panic_payload_text(std::current_exception()));
  }
}

}  // namespace zv::face_cluster::quality
