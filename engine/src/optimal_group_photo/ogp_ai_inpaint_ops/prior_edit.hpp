#pragma once

// Earlier AI-inpaint edits pasted back: a stored patch image placed by its
// crop context (rectangles in pixels of a reference image), fitted to the
// crop, and laid into a picture or a transparent layer through the
// selection with feathered edges.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

inline constexpr int kMaxFeather = 12;

// Pictures from outside (service patches, user references) are refused by
// their bytes before a decoder sees them.
struct ImageIntake {
  std::size_t max_bytes = 0;
  uint32_t max_side = 0;
};
inline constexpr ImageIntake kPatchIntake{40u * 1024 * 1024, 3840};
inline constexpr ImageIntake kReferenceIntake{40u * 1024 * 1024, 16384};

struct PreparedPatch {
  Rgb8Image patch;  // exactly the crop's integer size
  uint32_t sel_x = 0, sel_y = 0, sel_width = 1, sel_height = 1;
  uint32_t dx = 0, dy = 0;  // selection offset inside the crop
  int feather = 0;
};

// The context's rectangles brought from a from_width × from_height picture
// to a to_width × to_height one, kept inside it; fields 9 to 13 copied.
bridge::OgpAiInpaintCropContext rescale_crop_context(const bridge::OgpAiInpaintCropContext& context,
                                                     float from_width, float from_height, uint32_t to_width,
                                                     uint32_t to_height);

// Why a picture is refused before decoding (not JPEG, PNG or WebP, more
// bytes or a longer side than `intake` allows, no readable header); none
// when it may be decoded.
std::optional<std::string> image_refusal(std::span<const uint8_t> bytes, const ImageIntake& intake);
inline std::optional<std::string> patch_refusal(std::span<const uint8_t> bytes) {
  return image_refusal(bytes, kPatchIntake);
}

// The bytes of a stored patch; none when its file cannot be looked up
// (logged as a skipped edit). Errors: "decode patch jpeg" for a file larger
// than a patch may be (not read), "read patch <path>" over the read error.
Result<std::optional<std::vector<uint8_t>>> read_prior_patch(const std::string& path);

// A patch that patch_refusal lets through, to RGB8. Errors: "decode patch
// jpeg" over the refusal or the decoder's text.
Result<Rgb8Image> decode_patch(std::span<const uint8_t> bytes);

// A reference size of 0 means the target's. Errors: decode_patch's.
Result<PreparedPatch> load_patch(std::span<const uint8_t> bytes, const bridge::OgpAiInpaintCropContext& context,
                                 uint32_t target_width, uint32_t target_height, uint32_t ref_width,
                                 uint32_t ref_height);

// The feather weight of target pixel (x, y): 1 inside, falling linearly to
// 0 over `feather` pixels towards the selection's edges (given unrounded, in
// target pixels).
float feather_weight(uint32_t x, uint32_t y, double left, double top, double right, double bottom, int feather);

// A copy of `image` with the patch laid in. Errors: load_patch's.
Result<Rgb8Image> apply_prior_edit(const Rgb8Image& image, std::span<const uint8_t> bytes,
                                   const bridge::OgpAiInpaintCropContext& context, uint32_t ref_width,
                                   uint32_t ref_height);

// width × height × 4 bytes, transparent outside the selection, alpha the
// feather weight inside. Errors: load_patch's.
Result<std::vector<uint8_t>> render_prior_edit_layer(uint32_t width, uint32_t height, std::span<const uint8_t> bytes,
                                                     const bridge::OgpAiInpaintCropContext& context,
                                                     uint32_t ref_width, uint32_t ref_height);

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
