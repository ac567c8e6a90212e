/*
 * Sorts the strokes by kind and renders each group onto its own transparent RGBA layer. Clone and
 * restore strokes are composited stroke by stroke through paint_layer and paint_over, while the
 * blur layer is cut from a copy of the composite on which all strokes have been applied. A group
 * whose strokes yield no mask still gets a full-size layer of zeros, which paints_anything tells
 * from a painted one.
 */
#include "optimal_group_photo/psd_stroke_layers.hpp"

#include <algorithm>
#include <cmath>

#include "optimal_group_photo/clone_stamp.hpp"

namespace zv::optimal_group_photo {

namespace {

namespace cs = clone_stamp;

// "Over" of colour s with weight a onto a straight-alpha layer pixel.
void paint_over(uint8_t* px, const std::array<uint8_t, 3>& s, float a) {
  // The colour is divided by the resulting alpha because the layer is not premultiplied. A value
  // of 200 at weight 0.5 on an empty pixel gives o = 0.5 and (200 × 0.5) / 0.5 = 200, so the
  // colour stays whole and only the alpha is partial.
  const float d = float(px[3]) / 255.0f;
  const float o = a + d * (1.0f - a);
  if (o <= 1e-6f) return;
  for (size_t c = 0; c < 3; ++c) {
    const float v = (float(s[c]) * a + float(px[c]) * d * (1.0f - a)) / o;
    px[c] = uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
  }
  px[3] = uint8_t(std::clamp(std::round(o * 255.0f), 0.0f, 255.0f));
}

// The mask's rectangle and at() are in canvas coordinates, so the rectangle must lie within the
// layer for the index to hold.
template <typename ColourAt>
void paint_layer(std::vector<uint8_t>& layer, uint32_t width, const cs::StrokeMask& m, float opacity,
                 ColourAt colour_at) {
  const float op = std::clamp(opacity, 0.0f, 1.0f);
  for (uint32_t y = m.y0; y < m.y0 + m.height; ++y)
    for (uint32_t x = m.x0; x < m.x0 + m.width; ++x) {
      const float a = std::clamp(m.at(x, y) * op, 0.0f, 1.0f);
      if (a > 0.0f) paint_over(&layer[(size_t(y) * width + x) * 4], colour_at(x, y), a);
    }
}

bool restores(int32_t kind) {
  return kind == cs::kRestoreKind || kind == cs::kRestoreAlikeKind || kind == cs::kRestoreDabsKind;
}

}  // namespace

bool paints_anything(std::span<const uint8_t> rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 0) return true;
  return false;
}

StrokeLayers render_stroke_layers(const Rgb8Image& composite, const Rgb8Image* original,
                                  std::span<const bridge::OgpCloneStampStroke> strokes, float blur_scale) {
  const uint32_t w = composite.width, h = composite.height;
  std::vector<const bridge::OgpCloneStampStroke*> clones, restore, blurs;
  // Order is kept within a group, and a kind that is neither blur nor restore counts as a clone.
  for (const auto& s : strokes) {
    if (s.kind == cs::kBlurKind) blurs.push_back(&s);
    else if (restores(s.kind)) restore.push_back(&s);
    else clones.push_back(&s);
  }
  StrokeLayers out;
  const size_t bytes = size_t(w) * h * 4;
  if (!clones.empty()) {
    out.clone.assign(bytes, 0);
    for (const auto* s : clones) {
      const float r = std::max(s->brushRadius, 1.0f);
      const auto path = cs::resample_path(cs::points_from_flat(s->points), r);
      if (path.empty()) continue;
      const auto m = cs::stroke_mask(w, h, path, r, s->hardness);
      if (!m) continue;
      // The offset is fixed for the whole stroke. With the source at (100, 50) and the path
      // starting at (300, 50), dx is -200, so pixel (310, 60) reads (110, 60) of the composite,
      // not of the layer being painted.
      const float dx = s->sourceX - path[0].x, dy = s->sourceY - path[0].y;
      paint_layer(out.clone, w, *m, s->opacity,
                  [&](uint32_t x, uint32_t y) { return cs::sample_bilinear(composite, float(x) + dx, float(y) + dy); });
    }
  }
  if (original && !restore.empty()) {
    out.restore.assign(bytes, 0);
    for (const auto* s : restore) {
      const float r = std::max(s->brushRadius, 1.0f);
      const auto pts = cs::points_from_flat(s->points);
      // Dab strokes use their points as they are; the other restore kinds are resampled by the
      // brush radius.
      const auto path = s->kind == cs::kRestoreDabsKind ? pts : cs::resample_path(pts, r);
      if (path.empty()) continue;
      auto m = cs::stroke_mask(w, h, path, r, s->hardness);
      if (!m) continue;
      if (s->protectionRegions) cs::cut_protection_regions(*m, *s->protectionRegions);
      paint_layer(out.restore, w, *m, s->opacity,
                  [&](uint32_t x, uint32_t y) { return cs::sample_bilinear(*original, float(x), float(y)); });
    }
  }
  if (!blurs.empty()) {
    // The blur layer shows what the blur leaves of the strokes before it,
    // which is the finished picture inside the blurred area.
    Rgb8Image work = composite;
    // Takes the full stroke list, not just the blurs, because a blur also works on what earlier
    // clone and restore strokes painted.
    cs::apply_clone_stamp_ops(work, original, strokes, blur_scale);
    out.blur.assign(bytes, 0);
    if (const auto u = cs::union_stroke_mask(w, h, blurs)) {
      const cs::StrokeMask& m = u->mask;
      for (uint32_t y = m.y0; y < m.y0 + m.height; ++y)
        for (uint32_t x = m.x0; x < m.x0 + m.width; ++x) {
          const float g = std::clamp(m.at(x, y), 0.0f, 1.0f);
          if (!(g > 0.0f)) continue;
          uint8_t* px = &out.blur[(size_t(y) * w + x) * 4];
          const uint8_t* src = &work.data[(size_t(y) * w + x) * 3];
          px[0] = src[0];
          px[1] = src[1];
          px[2] = src[2];
          // The colour is copied at full strength and the mask goes into alpha alone, so the
          // feathered edge is blended when the layer is laid over the others.
          px[3] = uint8_t(std::clamp(std::round(g * 255.0f), 0.0f, 255.0f));
        }
    }
    out.finished = std::move(work);
  }
  return out;
}

}  // namespace zv::optimal_group_photo
