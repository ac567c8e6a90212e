#pragma once

// The exposure flags of a decoded (non-RAW) photo, judged on its luma
// fitted within 512 pixels.

#include <cstdint>
#include <string>

#include "common/image/decoded_image.hpp"
#include "smart_pick/gray_plane.hpp"

namespace zv::smart_pick::analysis {

struct ExposureFlags {
  bool over = false;
  bool under = false;
};

struct ExposureRequest {
  bool over_enabled = false;
  int32_t over_sensitivity = 0;
  bool under_enabled = false;
  int32_t under_sensitivity = 0;
};

// The luma plane the test works on: scale min(512 / longer side, 1).
GrayPlane exposure_luma(const DecodedImage& photo);

ExposureFlags photo_exposure_flags(const DecodedImage& photo, const std::string& path, const ExposureRequest& request);

}  // namespace zv::smart_pick::analysis
