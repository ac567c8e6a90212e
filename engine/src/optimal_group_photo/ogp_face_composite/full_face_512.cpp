#include "optimal_group_photo/ogp_face_composite/full_face_512.hpp"

#include <algorithm>

#include "common/parallel/parallel_rows.hpp"
#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"

namespace zv::optimal_group_photo::ogp_face_composite::full_face_512 {

void blend_lab_rows(const Rgb8Image& base, const Rgb8Image& over, std::span<const float> mask, Rgb8Image& out,
                    std::size_t row_begin, std::size_t row_end) {
  for (std::size_t i = row_begin * base.width; i < row_end * base.width; ++i) {
    const float a = mask[i];
    if (!(a > 0.001f)) continue;
    const uint8_t* o = over.data.data() + i * 3;
    uint8_t* dst = out.data.data() + i * 3;
    if (a >= 0.999f) {
      std::copy(o, o + 3, dst);
      continue;
    }
    const Lab lo = srgb8_to_lab_d50(o), lb = srgb8_to_lab_d50(base.data.data() + i * 3);
    lab_d50_to_srgb8({a * lo.l + (1 - a) * lb.l, a * lo.a + (1 - a) * lb.a, a * lo.b + (1 - a) * lb.b}, dst);
  }
}

Result<Rgb8Image> blend_full_face(const Rgb8Image& base, const Rgb8Image& over, std::span<const float> mask) {
  if (base.width != 512 || base.width != over.width || base.height != over.height || !base.consistent() ||
      !over.consistent() || mask.size() < std::size_t(base.width) * base.height)
    return make_error("整脸融合：图像或遮罩尺寸不符", "internal");
  Rgb8Image out = base;
  parallel_rows(base.height, [&](std::size_t b, std::size_t e) { blend_lab_rows(base, over, mask, out, b, e); }, 8);
  return out;
}

}  // namespace zv::optimal_group_photo::ogp_face_composite::full_face_512
