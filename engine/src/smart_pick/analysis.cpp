#include "smart_pick/analysis.hpp"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "common/image/working_rgb.hpp"
#include "common/parallel/frame_recycler.hpp"
#include "eye_detection/image_eye_states.hpp"
#include "smart_pick/blur_verdict.hpp"
#include "smart_pick/dup_hash.hpp"
#include "smart_pick/face_gate.hpp"
#include "smart_pick/photo_exposure.hpp"
#include "smart_pick/raw_exposure.hpp"

namespace zv::smart_pick {

namespace {

struct DecodedPhoto {
  DecodedImage photo;
  // RAW only: the linear development fitted within 512 × 512.
  std::optional<image_utils::LinearRgbF32> exposure;
};

// A JPEG of more than twice this side is decoded at the DCT's scale that
// keeps it: the face detector reads 640, the whole-photo blur 900, the
// exposure 512 and the hash 32, and a face of an eighth of the longer side
// still gives its blur crop the full 400 pixels. Smaller photos keep every
// pixel.
constexpr uint32_t kAnalysisSide = 2048;

Result<DecodedImage> decode_for_analysis(const std::string& path) {
  if (image_utils::has_jpeg_extension(path)) {
    const auto size = image_utils::image_dimensions(path);
    if (size && image_utils::choose_scale_denominator(std::max(size->first, size->second), kAnalysisSide) > 1) {
      auto scaled = image_utils::decode_jpeg_at_least(path, kAnalysisSide);
      if (scaled) return scaled;
      // Refused (damaged, lossless, an odd stream): the full decode names
      // what is wrong, or reads what the scaled one could not.
    }
  }
  return image_utils::open_image(path);
}

Result<DecodedPhoto> decode_photo(const std::string& path) {
  if (!image_utils::is_camera_raw_path(path)) {
    auto photo = decode_for_analysis(path);
    if (!photo) return photo.error();
    return DecodedPhoto{std::move(*photo), std::nullopt};
  }
  // A header that cannot be read leaves the development to report it; the
  // header's size spares unpacking the mosaic twice.
  const auto size = image_utils::raw_header_size(path);
  const uint32_t side = size ? raw_develop_side(size->first, size->second) : kRawDevelopSide;
  auto developed = image_utils::develop_raw_linear(path, side, side);
  if (!developed) return developed.error();
  auto small = image_utils::resize_linear_rgb_f32(developed->width, developed->height, developed->data,
                                                  kRawExposureSide, kRawExposureSide);
  if (!small) return small.error();
  auto working = working_rgb::from_linear_prophoto_f32(developed->width, developed->height, std::move(developed->data));
  if (!working) return make_error("RAW → WorkingRgb: " + working.message());
  return DecodedPhoto{DecodedImage::from_rgb8(working_rgb::to_srgb8(*working)), std::move(*small)};
}

// What reads only the pixels: the exposure shares of an 8-bit photo (a RAW
// one is judged on its linear development) and the hash.
struct PixelMeasures {
  analysis::ExposureFractions exposure;
  std::optional<uint64_t> hash;
};

template <typename Picture>
PixelMeasures pixel_measures(const Picture& photo, bool raw, const analysis::ExposureRequest& exposure, bool hash) {
  PixelMeasures m;
  if (!raw) m.exposure = analysis::measure_photo_exposure(photo, exposure);
  if (hash) m.hash = analysis::dup_hash(photo);
  return m;
}

}  // namespace

uint32_t raw_develop_side(uint32_t width, uint32_t height) {
  const uint32_t half = uint32_t((uint64_t(std::max(width, height)) + 1) / 2);
  return half < kRawDevelopSide && uint64_t(half) * 4 >= uint64_t(kRawDevelopSide) * 3 ? half : kRawDevelopSide;
}

Result<bridge::SpSmartPickAnalysisOutput> analyze_image_for_smart_pick(std::string path,
                                                                       const bridge::SpSmartPickAnalysisParams& params) {
  // Declared first so the photo goes back to the pool before the scope ends.
  const FrameRecyclingScope recycling;
  auto decoded = decode_photo(path);
  if (!decoded) return decoded.error();
  DecodedImage& photo = decoded->photo;

  const analysis::ExposureRequest exposure{params.overexposureEnabled, params.overexposureSensitivity,
                                           params.underexposureEnabled, params.underexposureSensitivity};
  const bool raw = decoded->exposure.has_value();
  std::vector<bridge::FaceDetection> faces;
  std::vector<bridge::FaceDetection> blur_faces;  // the faces that pass the quality gate
  std::optional<Rgb8Image> rgb;
  // An 8-bit RGB photo lends its pixels to the face tests and gets them back
  // after the eye pass: a picture-sized copy saved.
  bool lent = false;
  // The pixel measures run beside the face tests on the lent pixels; their
  // log lines still follow the blur's.
  std::future<PixelMeasures> beside;
  if (params.blurEnabled || params.closedEyeEnabled) {
    auto detector = eye_detection::face_detector();
    if (!detector) return detector.error();
    lent = photo.layout == PixelLayout::Rgb8;
    rgb = lent ? Rgb8Image{photo.width, photo.height, std::move(photo.bytes)} : to_rgb8(photo);
    if (lent) {
      try {
        beside = std::async(std::launch::async, [&pixels = std::as_const(*rgb), raw, &exposure, &params] {
          return pixel_measures(pixels, raw, exposure, params.duplicateEnabled);
        });
      } catch (const std::system_error&) {
        // No thread to spare: they run after the face tests instead.
      }
    }
    auto found = eye_detection::detect_photo_faces(**detector, *rgb);
    if (!found) return found.error();
    faces = std::move(*found);
    // A false face (a desk, a pattern) must not decide the photo's blur; the
    // eye test reads its own crops and calls such a face open.
    if (params.blurEnabled) blur_faces = analysis::faces_passing_quality(*rgb, faces, path);
  }

  bridge::SpSmartPickAnalysisOutput out;
  if (params.closedEyeEnabled) {
    const bool skip = params.closedEyeSkipGroupOverN && !faces.empty() &&
                      int64_t(params.closedEyeGroupPeopleThreshold) < int64_t(faces.size());
    if (!skip) {
      auto states = lent ? eye_detection::detect_image_eye_states(*rgb, faces, params.closedEyeThreshold)
                         : eye_detection::detect_image_eye_states(photo, *rgb, faces, params.closedEyeThreshold);
      if (!states) return states.error();
      out.closedEyes = eye_detection::merge_eye_state_results(std::move(*states)).hasClosedEyes;
    }
  }
  // Done with the lent pixels before they go back.
  std::optional<PixelMeasures> measured;
  if (beside.valid()) measured = beside.get();
  if (lent) photo.bytes = std::move(rgb->data);
  if (params.blurEnabled)
    out.blurry = analysis::photo_blur_verdict(photo, blur_faces, path, params.blurSensitivity, params.blurSkipIfAnyFaceClear,
                                              params.clearFaceScoreThreshold);
  if (!measured) measured = pixel_measures(photo, raw, exposure, params.duplicateEnabled);
  const analysis::ExposureFlags flags =
      raw ? raw_exposure::raw_exposure_flags(decoded->exposure->data, decoded->exposure->width,
                                             decoded->exposure->height, exposure)
          : analysis::exposure_verdict(measured->exposure, path, exposure);
  out.overexposed = flags.over;
  out.underexposed = flags.under;
  if (measured->hash) out.perceptualHash = *measured->hash;
  // The next photo of the batch decodes into this one's memory.
  recycle_frame_bytes(std::move(photo.bytes));
  return out;
}

}  // namespace zv::smart_pick

ZV_OPERATION_WORK(sp_analyze_image_for_smart_pick, zv::smart_pick::analyze_image_for_smart_pick);
