#include "portrait_retouching/color_grading/hsl.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/detail.hpp"
#include "portrait_retouching/color_grading/hsl_model.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

namespace {
}

float hsl_zone_weight(float hue, int zone) {
  const float d = hue_distance(hue, kHslZoneCentres[zone]);
  return d < 30.0f ? (std::cos(kPi * d / 30.0f) + 1.0f) / 2.0f : 0.0f;
}

HslPrepared prepare_hsl(const std::array<float, 24>& values) {
  HslPrepared prep;
  for (int i = 0; i < 24; ++i) {
    prep.values[i] = values[i];
    if (std::fabs(values[i]) >= 1e-5f) prep.active = 1;
  }
  return prep;
}

void hsl_box_blur_plane(std::vector<float>& plane, uint32_t width, uint32_t height) {
  // The colour stages' running mean of radius 2 has these sums in this order.
  box_blur_in_place(plane, width, height, 2);
}

std::vector<float> apply_hsl(const HslPrepared& prep, std::span<const float> frame, uint32_t width,
                             uint32_t height, std::vector<float> storage) {
  const std::size_t n = std::size_t(width) * height;
  std::vector<float> hp = new_buffer<float>(n), sp = new_buffer<float>(n), lp = new_buffer<float>(n);
  // Which offset planes hold anything but zeros (a NaN counts): a plane of
  // zeros stays zeros under the blur, which is skipped for it. Most
  // histories move one or two of the three, and each blur costs a pass over
  // the frame.
  std::atomic<bool> moved[3] = {false, false, false};
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    bool here[3] = {false, false, false};
    for (std::size_t i = a; i < b; ++i) {
      const float* px = frame.data() + 3 * i;
      const Hsl c = rgb_to_hsl(px[0], px[1], px[2]);
      const float fade = std::clamp(c.chroma / 0.06f, 0.0f, 1.0f);
      if (fade < 1e-5f) continue;
      float sh = 0.0f, ss = 0.0f, sl = 0.0f, total = 0.0f;
      for (int z = 0; z < 8; ++z) {
        const float w = hsl_zone_weight(c.hue, z);
        if (w < 1e-5f) continue;
        sh += prep.values[3 * z] * w, ss += prep.values[3 * z + 1] * w, sl += prep.values[3 * z + 2] * w;
        total += w;
      }
      if (total > 1.0f) sh /= total, ss /= total, sl /= total;
      hp[i] = sh * fade, sp[i] = ss * fade, lp[i] = sl * fade;
      here[0] = here[0] || !(hp[i] == 0.0f);
      here[1] = here[1] || !(sp[i] == 0.0f);
      here[2] = here[2] || !(lp[i] == 0.0f);
    }
    for (int k = 0; k < 3; ++k)
      if (here[k]) moved[k].store(true, std::memory_order_relaxed);
  }, 4096);
  std::vector<float>* planes[3] = {&hp, &sp, &lp};
  for (int k = 0; k < 3; ++k)
    if (moved[k].load(std::memory_order_relaxed)) hsl_box_blur_plane(*planes[k], width, height);

  // Every value is written below, unchanged pixels as copies: a serial copy
  // of the frame into fresh pages first would cost more than the pass.
  // `storage` may be the frame itself: each pixel is read whole before its
  // values are written.
  std::vector<float> out = reuse_buffer(std::move(storage), frame.size());
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) {
      const float h = hp[i], s = sp[i], l = lp[i];
      const float* px = frame.data() + 3 * i;
      if (std::fabs(h) < 1e-5f && std::fabs(s) < 1e-5f && std::fabs(l) < 1e-5f) {
        if (px != &out[3 * i]) std::copy_n(px, 3, &out[3 * i]);
        continue;
      }
      const Hsl c = rgb_to_hsl(px[0], px[1], px[2]);
      const float hue = wrap_hue(c.hue + 30.0f * h);
      const float sat = std::clamp(s > 0.0f ? c.s * (1.0f + s * (1.0f - c.s)) : c.s * (1.0f + s), 0.0f, 1.0f);
      const float l2 = l * std::clamp(c.chroma / 0.06f, 0.0f, 1.0f);
      const float light = std::fabs(l2) > 1e-5f ? std::max(c.l * (1.0f + 0.125f * l2), 0.0f) : c.l;
      float rgb[3];
      hsl_to_rgb(hue, sat, light, rgb);
      for (int k = 0; k < 3; ++k) out[3 * i + k] = clamp0_hsl(rgb[k]);
    }
  }, 4096);
  return out;
}

}  // namespace zv::color_grading
