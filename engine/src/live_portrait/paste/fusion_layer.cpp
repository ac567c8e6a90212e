/*
 * Rejects layers that do not apply, cuts the region to the canvas, then blends the remaining rows
 * in parallel. A pixel depends on the canvas at its own position alone, so the blend can run in
 * place and rows can go in any order.
 */
#include "live_portrait/paste/fusion_layer.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"

namespace zv::live_portrait {

Status apply_fusion_layer(Rgb8Image& canvas, const Rgb8Image& patch, const Rgb8Image& base, uint32_t x,
                          uint32_t y, uint32_t w, uint32_t h, const FaceMaskView& mask) {
  if (canvas.width != base.width || canvas.height != base.height || w == 0 || h == 0) return ok_status();
  const bool region_patch = patch.width == w && patch.height == h;
  const bool canvas_patch = patch.width == canvas.width && patch.height == canvas.height;
  if (!region_patch && !canvas_patch) return ok_status();
  // Testing x first keeps the unsigned subtraction from wrapping, and x + w is never formed, so it
  // cannot overflow. With width 30, x = 20 and w = 50 this gives 10.
  const uint32_t cw = x < canvas.width ? std::min(canvas.width - x, w) : 0;
  const uint32_t ch = y < canvas.height ? std::min(canvas.height - y, h) : 0;
  if (cw == 0 || ch == 0) return ok_status();
  if (!canvas.consistent() || !base.consistent() || !patch.consistent())
    return make_error("融合图层：图像尺寸不符", "internal");
  if (!mask.covers(cw, ch)) return make_error("融合图层：遮罩未覆盖区域", "internal");
  parallel_rows(ch, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      for (uint32_t u = 0; u < cw; ++u) {
        const float keep = 1.0f - clamp_unit(mask.at(uint32_t(r), u));
        const std::size_t o = ((y + r) * std::size_t(canvas.width) + x + u) * 3;
        // A region patch keeps its full row length w even when the region was cut to cw columns.
        const std::size_t p = region_patch ? (r * w + u) * 3 : o;
        for (int c = 0; c < 3; ++c) {
          const float v = float(patch.data[p + c]) + (float(canvas.data[o + c]) - float(base.data[o + c])) * keep;
          canvas.data[o + c] = uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
        }
      }
  });
  return ok_status();
}

}  // namespace zv::live_portrait
