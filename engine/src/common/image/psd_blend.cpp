// Per-channel blend formulas of the layer blend modes that have one.

#include <algorithm>
#include <cmath>

#include "common/image/psd_render.hpp"

namespace zv::psd {

// Returns false with out untouched for modes outside the switch, so the caller must handle those
// modes itself, and it must test the result before using out.
bool blend_channel(LayerBlendMode mode, float cb, float cs, float& out) {
  using M = LayerBlendMode;
  switch (mode) {
    case M::Normal: out = cs; return true;
    case M::Darken: out = std::min(cb, cs); return true;
    case M::Multiply: out = cb * cs; return true;
    case M::ColorBurn:
      // The test on cb comes first, so cb 1 gives 1 even when cs is 0, and the division is reached
      // only with a non-zero cs. For cb 0.5 and cs 0.8 the result is 1 - 0.5 / 0.8 = 0.375.
      out = cb == 1.0f ? 1.0f : cs == 0.0f ? 0.0f : std::max(0.0f, 1.0f - (1.0f - cb) / cs);
      return true;
    case M::LinearBurn: out = std::max(0.0f, cb + cs - 1.0f); return true;
    case M::Lighten: out = std::max(cb, cs); return true;
    case M::Screen: out = cb + cs - cb * cs; return true;
    case M::ColorDodge:
      out = cb == 0.0f ? 0.0f : cs == 1.0f ? 1.0f : std::min(1.0f, cb / (1.0f - cs));
      return true;
    case M::LinearDodge: out = std::min(1.0f, cb + cs); return true;
    case M::Overlay:
      out = cb < 0.5f ? cs * (2.0f * cb) : cs + (2.0f * cb - 1.0f) - (2.0f * cb - 1.0f) * cs;
      return true;
    case M::SoftLight:
      if (cs <= 0.5f) {
        out = cb - (1.0f - cb) * ((1.0f - 2.0f * cs) * cb);
      } else {
        // The two curves meet at cb 0.25, where both give 0.5, so the result has no step there.
        const float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(cb);
        out = (d - cb) * (2.0f * cs - 1.0f) + cb;
      }
      return true;
    case M::HardLight:
      out = cs < 0.5f ? cb * (2.0f * cs) : cb + (2.0f * cs - 1.0f) - (2.0f * cs - 1.0f) * cb;
      return true;
    case M::Difference: out = std::abs(cb - cs); return true;
    case M::Exclusion: out = cb + cs - (2.0f * cb) * cs; return true;
    case M::Subtract: out = std::max(0.0f, cb - cs); return true;
    case M::Divide: out = cs == 0.0f ? cb : cb / cs; return true;
    default: return false;
  }
}

}  // namespace zv::psd
