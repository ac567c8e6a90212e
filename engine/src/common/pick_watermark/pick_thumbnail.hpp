#pragma once

// Pick thumbnails: the photo shrunk to the project's edge and, when the
// project asks for it, stamped with its text or picture watermark.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/pick_watermark/pick_thumb_json.hpp"
#include "common/result.hpp"

namespace zv::pick_watermark {

// Stamp sizes that follow the thumbnail's short side.
struct ThumbStampSize {
  float unit = 0.0f;       // the stamp's longer side
  float text_size = 0.0f;  // pixel size the text is rasterised at
};
ThumbStampSize thumb_stamp_size(const PickThumbWmJson& settings, uint32_t short_side);

// Draws the watermark the settings ask for onto the thumbnail. Ok without
// drawing when they ask for none (switched off, opacity 0, blank text);
// an error, with nothing drawn, when one was asked for but cannot be drawn.
Status draw_pick_watermark(Rgb8Image& thumbnail, const PickThumbWmJson& settings);

// JPEG bytes of the thumbnail. A watermark that was asked for but could not
// be drawn fails with "水印未绘制: " and the cause, logged.
Result<std::vector<uint8_t>> resize_pick_thumb_with_watermark_json(const std::string& path, uint32_t max_edge,
                                                                   uint8_t quality,
                                                                   const std::optional<std::string>& json);
// The same thumbnail of a photo already decoded from `path` (open_image's
// pixels, as a face batch holds them): byte for byte the one above.
Result<std::vector<uint8_t>> pick_thumb_of_decoded(const std::string& path, const DecodedImage& photo,
                                                   uint32_t max_edge, uint8_t quality,
                                                   const std::optional<std::string>& json);

}  // namespace zv::pick_watermark
