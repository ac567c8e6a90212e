#pragma once

// Whether a photo is blurred, decided by its faces, largest first: the
// photo is blurred at the first face whose region fails the sharpness test
// and whose centre confirms it. Only when no face could be measured is the
// whole photo measured. Every step is logged so a verdict can be traced.

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "smart_pick/region_sharpness.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::smart_pick::analysis {

// Laplacian threshold: 82 weak (0 or below), 120 standard, 175 strong (2 or above).
float blur_lap_threshold(int32_t sensitivity);

// Fails when F < 0.88, or F < 1.25 with lap1 below max(th / 4, 1e-6).
bool fails_blur_test(const RegionSharpness& m, float lap_threshold);

// Whether the centre keeps a failed face blurred: Fc < 0.8 and
// (Fc < 0.68 or Fc < F + 0.1).
bool centre_confirms_blur(float face_fused, float centre_fused);

bool photo_blur_verdict(const DecodedImage& photo, const std::vector<bridge::FaceDetection>& faces,
                        const std::string& path, int32_t blur_sensitivity, bool skip_if_any_face_clear,
                        float face_clear_conf);

}  // namespace zv::smart_pick::analysis
