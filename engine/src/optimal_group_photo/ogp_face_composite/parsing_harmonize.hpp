#pragma once

// Zone-by-zone colour harmonisation of an aligned replacement face, from
// the face-parsing maps of both faces: skin, brows, eyes, nose, mouth and
// lips each move toward the reference's zone with their own gains, and the
// shifts blend smoothly across zone borders.

#include <array>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "optimal_group_photo/ogp_face_composite/lab_harmonize.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

// 512 × 512 face-parsing class ids.
using ZoneMap = std::vector<uint8_t>;

struct ZoneGain {
  uint8_t zone;
  float lightness, chroma;
};

// In the order the zones are processed.
inline constexpr std::array<ZoneGain, 9> kZoneGains = {{{1, 0.42f, 0.92f},
                                                        {2, 0.36f, 0.86f},
                                                        {3, 0.36f, 0.86f},
                                                        {4, 0.16f, 0.32f},
                                                        {5, 0.16f, 0.32f},
                                                        {10, 0.38f, 0.88f},
                                                        {11, 0.10f, 0.14f},
                                                        {12, 0.34f, 0.80f},
                                                        {13, 0.34f, 0.80f}}};
inline constexpr uint64_t kMinZonePixels = 28;

struct ZoneLabMean {
  uint64_t count = 0;
  float l = 0, a = 0, b = 0;
};

// Over pixels with mask ≥ 0.08 whose class is `zone` (or `zone_b` when
// given). Maps hold 262,144 values.
ZoneLabMean zone_lab_mean(const Rgb8Image& image, const ZoneMap& zones, uint8_t zone, const Plane512& mask,
                          std::optional<uint8_t> zone_b = std::nullopt);

// The stored shift of each zone of kZoneGains (gains applied, clamped to
// ±12 and ±22), none for a zone with under 28 source pixels or without a
// reference to match (mouth falls back to the lips, any zone to the skin).
std::array<std::optional<LabShift>, 9> zone_shifts(const Rgb8Image& source, const Rgb8Image& reference,
                                                   const ZoneMap& source_zones, const ZoneMap& reference_zones,
                                                   const Plane512& mask);

// The shifted source, or none when no zone got a shift.
std::optional<Rgb8Image> harmonize_by_zones(const Rgb8Image& source, const Rgb8Image& reference,
                                            const ZoneMap& source_zones, const ZoneMap& reference_zones,
                                            const Plane512& mask);

}  // namespace zv::optimal_group_photo::ogp_face_composite
