/*
 * Matches a face's colours to a reference zone by zone. zone_shifts compares the mean Lab colours
 * of corresponding zones and yields clamped shifts; harmonize_by_zones mixes them per pixel by
 * softened zone membership, blurs the result and passes it to apply_lab_shift_field. Index z means
 * the same zone in the shifts, the membership planes and kZoneGains, and entry 0 of that table
 * must stay skin because its shift is the fallback.
 */
#include "optimal_group_photo/ogp_face_composite/parsing_harmonize.hpp"

#include <algorithm>

#include "common/log/log.hpp"
#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

namespace {

constexpr const char* kZoneLogTarget =
    "zorvik_ai_native::optimal_group_photo::ogp_face_composite::parsing_harmonize";
constexpr uint8_t kSkinZone = 1, kMouthZone = 11, kUpperLip = 12, kLowerLip = 13;
constexpr uint32_t kZonePlaneRadius = 7, kShiftPlaneRadius = 20;

}  // namespace

ZoneLabMean zone_lab_mean(const Rgb8Image& image, const ZoneMap& zones, uint8_t zone, const Plane512& mask,
                          std::optional<uint8_t> zone_b) {
  double sl = 0, sa = 0, sb = 0;
  uint64_t n = 0;
  for (std::size_t i = 0; i < fast_fusion::kPlaneSize; ++i) {
    // The mask only decides whether a pixel counts; unlike in weighted_lab_mean, those that pass
    // all weigh the same.
    if (!(mask[i] >= kFaceMaskInside) || (zones[i] != zone && (!zone_b || zones[i] != *zone_b))) continue;
    const Lab p = srgb8_to_lab_d50(image.data.data() + i * 3);
    sl += p.l;
    sa += p.a;
    sb += p.b;
    ++n;
  }
  if (n == 0) return {};
  return {n, float(sl / double(n)), float(sa / double(n)), float(sb / double(n))};
}

std::array<std::optional<LabShift>, 9> zone_shifts(const Rgb8Image& source, const Rgb8Image& reference,
                                                   const ZoneMap& source_zones, const ZoneMap& reference_zones,
                                                   const Plane512& mask) {
  // Measured once up front, since any zone may have to borrow it.
  const ZoneLabMean ref_skin = zone_lab_mean(reference, reference_zones, kSkinZone, mask);
  std::array<std::optional<LabShift>, 9> shifts;
  for (std::size_t z = 0; z < kZoneGains.size(); ++z) {
    const ZoneGain& g = kZoneGains[z];
    const ZoneLabMean s = zone_lab_mean(source, source_zones, g.zone, mask);
    if (s.count < kMinZonePixels) continue;
    ZoneLabMean r = zone_lab_mean(reference, reference_zones, g.zone, mask);
    // With 10 mouth pixels but 200 lip pixels in the reference, both lips are pooled into one
    // mean. If they are too few as well, the skin test below takes over.
    if (r.count < kMinZonePixels && g.zone == kMouthZone)
      r = zone_lab_mean(reference, reference_zones, kUpperLip, mask, kLowerLip);
    if (r.count < kMinZonePixels) {
      if (ref_skin.count < kMinZonePixels) continue;
      r = ref_skin;
    }
    // For skin, source L 60 and reference L 70 give 0.42 × 10 = 4.2; a difference of 40 would give
    // 16.8 and is held at 12.
    shifts[z] = LabShift{std::clamp(g.lightness * (r.l - s.l), -12.0f, 12.0f),
                         std::clamp(g.chroma * (r.a - s.a), -22.0f, 22.0f),
                         std::clamp(g.chroma * (r.b - s.b), -22.0f, 22.0f)};
  }
  return shifts;
}

std::optional<Rgb8Image> harmonize_by_zones(const Rgb8Image& source, const Rgb8Image& reference,
                                            const ZoneMap& source_zones, const ZoneMap& reference_zones,
                                            const Plane512& mask) {
  const auto shifts = zone_shifts(source, reference, source_zones, reference_zones, mask);
  if (std::none_of(shifts.begin(), shifts.end(), [](const auto& s) { return s.has_value(); })) return std::nullopt;
  // Without a skin shift the fallback is zero, which leaves pixels far from any shifted zone
  // unmoved before the final blur.
  const LabShift skin = shifts[0].value_or(LabShift{});
  std::array<std::optional<Plane512>, 9> zone_planes;
  for (std::size_t z = 0; z < kZoneGains.size(); ++z) {
    if (!shifts[z]) continue;  // planes of zones without a shift are never read
    Plane512 plane;
    // Membership starts as a hard 0 or 1; the box mean turns it into the share of nearby pixels in
    // the zone, so weights overlap at borders.
    for (std::size_t i = 0; i < fast_fusion::kPlaneSize; ++i)
      plane[i] = source_zones[i] == kZoneGains[z].zone ? 1.0f : 0.0f;
    zone_planes[z] = fast_fusion::box_blur_512(plane, kZonePlaneRadius);
  }
  LabShiftPlanes planes;
  for (std::size_t i = 0; i < fast_fusion::kPlaneSize; ++i) {
    if (!(mask[i] >= kFaceMaskInside)) continue;
    float sl = 0, sa = 0, sb = 0, gl = 0, gc = 0;
    for (std::size_t z = 0; z < kZoneGains.size(); ++z) {
      if (!shifts[z]) continue;
      const float w = (*zone_planes[z])[i];
      if (w < 0.01f) continue;
      sl += shifts[z]->dl * w;
      sa += shifts[z]->da * w;
      sb += shifts[z]->db * w;
      gl += kZoneGains[z].lightness * w;
      gc += kZoneGains[z].chroma * w;
    }
    const float m = smoothstep01(std::min(1.0f, mask[i]));
    // Too little zone weight nearby: the mouth alone at w = 0.1 gives gl 0.01 and gc 0.014, so the
    // skin shift is used instead of dividing by tiny sums.
    if (gl < 0.02f && gc < 0.02f) {
      planes.dl[i] = skin.dl * m;
      planes.da[i] = skin.da * m;
      planes.db[i] = skin.db * m;
    } else {
      // The stored shifts already contain their gains, so this is a mean weighted by gain ×
      // membership. Skin alone with dl 4.2 and w = 1 gives 4.2 / 0.42, about 10.
      planes.dl[i] = (gl > 0.0001f ? sl / gl : sl) * m;
      planes.da[i] = (gc > 0.0001f ? sa / gc : sa) * m;
      planes.db[i] = (gc > 0.0001f ? sb / gc : sb) * m;
    }
  }
  // A second, wider blur smooths the steps left where the mix switches to the skin fallback.
  planes.dl = fast_fusion::box_blur_512(planes.dl, kShiftPlaneRadius);
  planes.da = fast_fusion::box_blur_512(planes.da, kShiftPlaneRadius);
  planes.db = fast_fusion::box_blur_512(planes.db, kShiftPlaneRadius);
  Rgb8Image out = apply_lab_shift_field(source, planes, mask);
  ZV_LOG_DEBUG(kZoneLogTarget, "[ogp] 使用 BiSeNet 分区色彩和谐");
  return out;
}

}  // namespace zv::optimal_group_photo::ogp_face_composite
