/*
 * Multiplies both displacement planes by a per-pixel weight that starts at 1 and is lowered in two
 * steps. The parsing masks, when present, come first and fill the weight plane; the landmark bumps
 * are then multiplied in during the same parallel pass that applies the weight. The mask step must
 * therefore be finished before that pass starts.
 */
#include "portrait_retouching/face_reshaping/eye_protection.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

namespace zv::face_slimming {
namespace {

struct EyeBump {
  float cx, cy, sx, sy;
};

// Takes ten consecutive landmarks from `first` on as one eye.
EyeBump eye_bump(std::span<const Vec2> lm, std::size_t first) {
  float x0 = lm[first].x, x1 = x0, y0 = lm[first].y, y1 = y0;
  for (std::size_t i = first; i < first + 10; ++i) {
    x0 = std::min(x0, lm[i].x);
    x1 = std::max(x1, lm[i].x);
    y0 = std::min(y0, lm[i].y);
    y1 = std::max(y1, lm[i].y);
  }
  // The spreads follow the eye's size: 30 × 10 pixels give 24 and 7.5. The floors keep a closed or
  // collapsed eye from dividing by zero; with no height at all sy is 1.5.
  return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, std::max(std::max(x1 - x0, 4.0f) * 0.8f, 1.0f),
          std::max(std::max(y1 - y0, 2.0f) * 0.75f, 1.0f)};
}

void apply_parsing_part(std::vector<float>& weight, std::int32_t x0, std::int32_t y0, std::uint32_t w,
                        std::uint32_t h, std::uint32_t W, std::uint32_t H, const FaceParsingMasks* masks) {
  if (!masks || masks->empty()) return;
  std::vector<const FloatMask*> eyes;
  for (std::uint64_t id : {4u, 5u})
    if (const FloatMask* m = parsing_class(masks, id, W, H)) eyes.push_back(m);
  if (eyes.empty()) return;
  // The work area is the ROI grown by 3 pixels and clipped to the image, with exclusive upper
  // ends. Signed 64-bit values allow an ROI that starts left of or above the image.
  const int64_t bx0 = std::max<int64_t>(int64_t(x0) - 3, 0), bx1 = std::min<int64_t>(W, int64_t(x0) + w + 3);
  const int64_t by0 = std::max<int64_t>(int64_t(y0) - 3, 0), by1 = std::min<int64_t>(H, int64_t(y0) + h + 3);
  if (bx1 <= bx0 || by1 <= by0) return;
  FloatMask box(std::size_t(by1 - by0), std::size_t(bx1 - bx0));
  bool any = false;
  for (int64_t y = by0; y < by1; ++y)
    for (int64_t x = bx0; x < bx1; ++x)
      for (const FloatMask* m : eyes)
        if (m->at(std::size_t(y), std::size_t(x)) > 0.5f) {
          // The two eye classes are merged into one binary mask, so overlapping pixels count once.
          box.at(std::size_t(y - by0), std::size_t(x - bx0)) = 1.0f;
          any = true;
          break;
        }
  if (!any) return;
  // Widening comes before smoothing, so the soft edge belongs to the widened shape and not to the
  // bare eye.
  const FloatMask s = gaussian_smooth(dilate_disc(box, 14), 25);
  for (std::uint32_t j = 0; j < h; ++j) {
    const int64_t iy = int64_t(y0) + j;
    // ROI pixels outside the image have no mask value and keep their weight.
    if (iy < by0 || iy >= by1) continue;
    for (std::uint32_t i = 0; i < w; ++i) {
      const int64_t ix = int64_t(x0) + i;
      if (ix < bx0 || ix >= bx1) continue;
      weight[std::size_t(j) * w + i] *= 1.0f - s.at(std::size_t(iy - by0), std::size_t(ix - bx0));
    }
  }
}

}  // namespace

DisplacementPlanes protect_eyes(DisplacementPlanes planes, std::int32_t x0, std::int32_t y0, std::uint32_t w,
                                std::uint32_t h, std::uint32_t W, std::uint32_t H, const FaceParsingMasks* masks,
                                std::span<const Vec2> lm) {
  const std::size_t n = std::size_t(w) * h;
  // Checked before any indexing: the loops below assume both planes hold exactly w × h values and
  // that both eyes' landmarks exist.
  if (n == 0 || planes.dx.size() != n || planes.dy.size() != n || lm.size() < kLandmarkCount) return planes;
  std::vector<float> weight(n, 1.0f);
  apply_parsing_part(weight, x0, y0, w, h, W, H, masks);
  const EyeBump a = eye_bump(lm, 33), b = eye_bump(lm, 87);
  // Each row touches its own part of the weight and the planes, so the rows need no locking.
  parallel_rows(h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      const float qy = float(y0) + float(j) + 0.5f;
      float* wr = weight.data() + j * w;
      float* dxr = planes.dx.data() + j * w;
      float* dyr = planes.dy.data() + j * w;
      for (std::size_t i = 0; i < w; ++i) {
        const float qx = float(x0) + float(i) + 0.5f;
        float g = 0.0f;
        for (const EyeBump& e : {a, b}) {
          const float ux = (qx - e.cx) / e.sx, uy = (qy - e.cy) / e.sy;
          // The larger bump wins instead of the sum, so g stays within 1 where the eyes' bumps
          // overlap. At an eye's centre the weight is 0; one spread to the side g is about 0.61
          // and the weight 0.39.
          g = std::max(g, std::exp(-0.5f * (ux * ux + uy * uy)));
        }
        wr[i] *= 1.0f - std::min(g, 1.0f);
        dxr[i] *= wr[i];
        dyr[i] *= wr[i];
      }
    }
  });
  return planes;
}

}  // namespace zv::face_slimming
