#pragma once

// Two face-level entry points: a smart replacement that returns the whole
// base photo (on photos of 80 megapixels and more only the regions around
// the faces are decoded and replaced), and the expression editor's source:
// the preview base, the face at preview scale and its cached landmarks.

#include <cstdint>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

inline constexpr uint64_t kRegionDecodePixels = 80'000'000;

// At least 80,000,000 upright pixels, a .jpg/.jpeg name and no orientation
// transform. Errors: the probe's and the orientation reader's.
Result<bool> region_decode_applies(const std::string& path);

// target in base pixels, donor in donor pixels; the base's full upright
// size comes back with the face replaced. Errors: the probes', decoders'
// and the replacement's, "OGP 整图解码尺寸 <w>x<h> 与逻辑尺寸 <W>x<H> 不一致",
// "OGP 贴回失败: …".
Result<Rgb8Image> decode_base_and_donor(const std::string& base_path, const std::string& donor_path,
                                        const bridge::FaceDetection& target, const bridge::FaceDetection& donor);

struct ExpressionSource {
  Rgb8Image image;             // an owned copy of the preview base
  bridge::FaceDetection face;  // scaled to `image`
  LpLandmarks landmarks;       // in `image`
};

// Errors: decode_ogp_preview's and lp_landmarks_cached's.
Result<ExpressionSource> prepare_expression_source(const std::string& path, const bridge::FaceDetection& face);

}  // namespace zv::optimal_group_photo
