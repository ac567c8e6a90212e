#pragma once

namespace zv::ogp {

// The face-quality gate the import and the re-detection of a baked photo ask
// the engine for: off, so every face the detector found is kept. The quality
// network scores a blurred face as poor, and a burst's blurred frame is the
// one a photographer must see marked 模糊, not a face that quietly vanished.
inline constexpr double kOgpImportFaceQualityGate = 0.0;

}  // namespace zv::ogp
