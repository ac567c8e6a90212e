#pragma once

// A user's reference picture for an AI region edit, brought to what the
// service accepts: for the GPT image kind an aspect of at most 3, sides
// multiples of 16 up to 3840 and an area within the upload range; for the
// other kind a long side of at most the tier's (small pictures enlarged to
// 16 a side).

#include <cstdint>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

// JPEG, PNG or WebP of at most 40 MB and 16384 pixels a side, turned upright
// by its EXIF orientation. Errors: "decode reference image" over the
// refusal or the decoder's text.
Result<Rgb8Image> decode_reference(std::span<const uint8_t> bytes);

// Errors (GPT kind): "OGP_AI_SIZE:reference_too_small",
// "OGP_AI_SIZE:reference_invalid:<w>x<h>".
Result<Rgb8Image> fit_reference(Rgb8Image picture, bool gpt_image, uint32_t target_long_side);

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
