/*
 * Turns a user's reference picture into pixels, then into a size that can be uploaded.
 * decode_reference checks the raw bytes before it decodes them and applies the orientation last,
 * so fit_reference works on upright pictures. The GPT image path crops the aspect, limits the
 * size, snaps to multiples of 16 and enlarges what is still too small, then checks the result. The
 * other path is a single resize that cannot fail.
 */
#include "optimal_group_photo/ogp_ai_inpaint_ops/reference_fit.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/image/exif_orientation.hpp"
#include "common/image/general_codec.hpp"
#include "common/image/image_format.hpp"
#include "common/image/resample.hpp"
#include "common/inference/error_text.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/size_helpers.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

namespace {

constexpr const char* kDecodeReferenceContext = "decode reference image";
constexpr double kReferenceMaxAspect = 3.000000001;
constexpr uint64_t kReferenceMaxArea = 8'294'400;
constexpr uint64_t kReferenceMinArea = 655'360;

Rgb8Image lanczos_to(const Rgb8Image& image, uint32_t width, uint32_t height) {
  return image_utils::resize(image, width, height, image_utils::ResizeFilter::Lanczos3);
}

uint64_t area_of(const Rgb8Image& image) { return uint64_t(image.width) * image.height; }

// Never enlarges as a whole: f is at most 1, and only the floor of 16 can raise a side. Each side
// is clamped on its own, so a very thin picture changes aspect: 4000 × 10 with a target of 2000
// becomes 2000 × 16.
Rgb8Image fit_other_kind(Rgb8Image picture, uint32_t target_long_side) {
  const uint32_t U = std::clamp<uint32_t>(target_long_side, 16, 3840);
  const uint32_t longer = std::max(picture.width, picture.height);
  if (picture.width >= 16 && picture.height >= 16 && longer <= U) return picture;
  const double f = longer > U ? double(U) / longer : 1.0;
  const auto side = [&](uint32_t s) { return uint32_t(std::clamp(std::round(s * f), 16.0, double(U))); };
  const uint32_t w = side(picture.width), h = side(picture.height);
  if (w == picture.width && h == picture.height) return picture;
  return lanczos_to(picture, w, h);
}

// The longer side cut to three times the shorter, centred.
Rgb8Image crop_to_aspect_three(Rgb8Image picture) {
  const uint32_t w = picture.width, h = picture.height;
  const uint32_t longer = std::max(w, h), shorter = std::min(w, h);
  if (double(longer) / double(std::max(shorter, 1u)) <= kReferenceMaxAspect) return picture;
  // The product is taken in 64 bits so that it cannot wrap. For 4001 × 1000 this keeps 3000
  // columns from offset 500.
  const uint32_t kept = uint32_t(std::max<uint64_t>(1, 3 * uint64_t(shorter)));
  const uint32_t offset = (longer - kept) / 2;
  return w >= h ? crop(picture, offset, 0, kept, h) : crop(picture, 0, offset, w, kept);
}

}  // namespace

Result<Rgb8Image> decode_reference(std::span<const uint8_t> bytes) {
  // This has to come first: format_from_magic is dereferenced below without a check, which holds
  // because bytes in no accepted format have already been refused here.
  if (auto refused = image_refusal(bytes, kReferenceIntake))
    return error_text::with_context(kDecodeReferenceContext, *refused);
  auto decoded = image_utils::general_decode(bytes, *image_utils::format_from_magic(bytes));
  if (!decoded) return error_text::with_context(kDecodeReferenceContext, decoded.error());
  return apply_orientation(to_rgb8(*decoded), image_utils::general_orientation(bytes));
}

// The GPT image kind ignores target_long_side. Its steps depend on their order: cropping the
// aspect first lets the size limit work on the shape that will be kept.
Result<Rgb8Image> fit_reference(Rgb8Image picture, bool gpt_image, uint32_t target_long_side) {
  if (!gpt_image) return fit_other_kind(std::move(picture), target_long_side);
  picture = crop_to_aspect_three(std::move(picture));
  picture = center_crop_multiple_of_16(limit_to_4k(picture));
  if (area_of(picture) > kReferenceMaxArea) picture = center_crop_multiple_of_16(limit_to_4k(picture));
  // Cutting both sides to multiples of 16 can tip an aspect of exactly 3 over
  // it (3000 × 1000 becomes 2992 × 992); three times a multiple of 16 is one.
  picture = crop_to_aspect_three(std::move(picture));
  // Sides grow through the upload-size search: 512 × 512 has 262,144 pixels, and the search
  // answers 1024 × 1024.
  if (area_of(picture) < kReferenceMinArea) {
    const UploadSize size = choose_upload_size(picture.width, picture.height);
    if (size.kind == UploadKind::None) return make_error("OGP_AI_SIZE:reference_too_small");
    picture = lanczos_to(picture, size.width, size.height);
  }
  // Final gate for both the untouched and the enlarged picture: a size still outside the upload
  // rules is returned as an error that names it.
  if (!upload_size_admissible(picture.width, picture.height))
    return make_error("OGP_AI_SIZE:reference_invalid:" + std::to_string(picture.width) + "x" +
                      std::to_string(picture.height));
  return picture;
}

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
