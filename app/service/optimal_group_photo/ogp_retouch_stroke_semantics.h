#pragma once

namespace zv::ogp {

// Coverage 0..1 of a brush dab at `distance` from its centre: full inside
// hardness × radius, falling linearly to 0 at the rim; from hardness 0.99
// a hard disc. Nothing for a radius of 0 or less. All in the same pixels.
double ogpPsBrushCoverage(double distance, double radius, double hardness);

// Gaussian sigma, in preview content pixels, of a blur stroke of the given
// strength (clamped to 0..1): 0.65 at 0 up to 1.75 at 1.
double ogpBlurSigmaForStrength(double strength);

}  // namespace zv::ogp
