#pragma once

// The exposure flags of a decoded (non-RAW) photo, judged on its luma
// fitted within 512 pixels.

#include <cstdint>
#include <optional>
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

// The clipped shares of the photo, each only when its test is on; none for
// an empty photo.
struct ExposureFractions {
  std::optional<float> over;
  std::optional<float> under;
};

// The luma plane the test works on: scale min(512 / longer side, 1).
GrayPlane exposure_luma(const DecodedImage& photo);
GrayPlane exposure_luma(const Rgb8Image& photo);

ExposureFractions measure_photo_exposure(const DecodedImage& photo, const ExposureRequest& request);
ExposureFractions measure_photo_exposure(const Rgb8Image& photo, const ExposureRequest& request);

// The flags of the measured shares, with their log lines.
ExposureFlags exposure_verdict(const ExposureFractions& fractions, const std::string& path,
                               const ExposureRequest& request);

ExposureFlags photo_exposure_flags(const DecodedImage& photo, const std::string& path, const ExposureRequest& request);

}  // namespace zv::smart_pick::analysis
