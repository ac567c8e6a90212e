#pragma once

// The AI region edit's engine side: operation 83 cuts the upload patch, its
// mask and crop context from the canvas (padding the canvas when the
// selection sits too close to an edge), 82 turns a user's reference picture
// into a JPEG the service accepts, and 64 pastes the stored patches of
// earlier edits into a packed canvas, later ones over earlier ones.

#include <cstdint>
#include <vector>

#include "bridge/arg_bytes.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// Selection in canvas pixels; target_long_side is the other kind's tier
// (1024, 2048 or 3840). Patch JPEG at quality 95, 4:4:4; mask an RGBA PNG.
// Errors: the unpack texts, "OGP_AI_SIZE:selection_too_small",
// "OGP_AI_SIZE:selection_aspect:<ratio>", the JPEG encoder's,
// "encode mask png" over the PNG encoder's text.
Result<bridge::OgpAiInpaintUploadResult> prepare_ai_inpaint_upload(bridge::ArgBytes canvas_rgba, double x, double y,
                                                                   double width, double height,
                                                                   uint32_t target_long_side, bool gpt_image);

// JPEG at quality 90, 4:2:0. Errors: "decode reference image" (with the
// cause), the "OGP_AI_SIZE:reference_…" codes, "encode reference jpeg".
Result<bridge::Bytes> prepare_ai_inpaint_reference(bridge::ArgBytes picture, bool gpt_image, uint32_t target_long_side);

// The canvas brought to max(width, 1) × max(height, 1) (Lanczos3), then each
// edit's patch laid in by its context, taken in canvas pixels. An empty path
// is skipped; a missing file is skipped with a warning. Errors: the unpack
// texts, "read patch <path>" over the file's error, "decode patch jpeg"
// over the refusal (JPEG, PNG or WebP, at most 40 MB, checked before the
// file is read whole) or the decoder's text.
Result<bridge::Bytes> apply_prior_ai_edits_on_packed(bridge::ArgBytes canvas_rgba,
                                                     std::vector<bridge::OgpAiInpaintPriorEdit> edits, uint32_t width,
                                                     uint32_t height);

}  // namespace zv::optimal_group_photo
