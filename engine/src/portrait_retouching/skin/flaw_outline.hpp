#pragma once

// How far a blemish's mask reaches at the photo's own size: the detector
// sees a 768 view, so its cells are enlarged smoothly, and within them only
// a pixel that stands off the fill (darker or redder than the skin put in
// its place) changes, as far as it stands off.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::flaw_removal {

// The two view cells a pixel lies between and the second one's share.
struct Tap {
  std::size_t first = 0, second = 0;
  float share = 0.0f;
};

// For each of `pixels` pixels along a side, its taps into `cells` cells by
// pixel centres, clamped at both ends.
std::vector<Tap> interpolation_taps(std::size_t pixels, std::size_t cells);

// Levels a pixel may stand off the fill and still count as skin, and the
// levels from which it is wholly a blemish's.
inline constexpr float kSkinLevels = 2.0f, kBlemishLevels = 6.0f;

// 0 … 1: how far the pixel `rgb` is darker (luma) or redder (red less
// green) than `fill` (0 … 255 each), ramped from kSkinLevels to
// kBlemishLevels.
float stands_off(const std::uint8_t rgb[3], const float fill[3]);

}  // namespace zv::flaw_removal

#include "portrait_retouching/skin/flaw_pixels.hpp"

namespace zv::flaw_removal {

// A blemish is compact: of the 8-connected runs of changed pixels, those
// longer than `longest` pixels, more than kLongerThanWide times as long as
// wide, or filling less than kLeastFill of their box (a fold, a crease, a
// shadow's edge, a strand of hair, a finger's side or a strap) are given
// back whole. The pixels of `beside` (a blemish's part that is not
// changed, in a tile left out) count in the shapes and are not kept.
inline constexpr float kLongerThanWide = 2.5f, kLeastFill = 0.35f;
void keep_compact_blemishes(FlawPixels& found, std::uint32_t longest, const FlawPixels& beside = {});

}  // namespace zv::flaw_removal
