#pragma once

// Layered document writer (PSD version 1, RGB, 8 bits): layers with
// optional user masks and open groups, plus the merged image. Knows nothing
// of faces: it takes pixels, names and flags.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "ogp_psd_write/channels.hpp"

namespace zv::ogp_psd_write {

inline constexpr uint32_t kMaxSide = 30000;

// Section kinds of a layer.
inline constexpr uint8_t kPixelLayer = 0;
inline constexpr uint8_t kGroupStart = 1;
inline constexpr uint8_t kGroupEnd = 2;  // any value other than 0 and 1

struct PsdLayerInput {
  std::string name;  // UTF-8
  std::vector<uint8_t> rgba;  // width × height × 4, not premultiplied
  // Instead of rgba for an opaque layer: width × height × 3, not copied again.
  std::vector<uint8_t> rgb;
  std::optional<std::vector<uint8_t>> user_mask;  // width × height, 255 shown
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool visible = true;
  uint8_t kind = kPixelLayer;
  uint8_t opacity = 255;
};

// A layer with its channels compressed; the pixels themselves are not kept.
struct PsdLayerRecord {
  std::string name;
  std::vector<int16_t> channel_ids;
  std::vector<EncodedChannel> channels;
  int32_t left = 0;
  int32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool visible = true;
  uint8_t kind = kPixelLayer;
  uint8_t opacity = 255;
};

Result<PsdLayerRecord> encode_layer(const PsdLayerInput& input);

// Visible pixel layers blended in list order over black; masks play no part.
std::vector<uint8_t> flatten_layers(uint32_t width, uint32_t height, std::span<const PsdLayerInput> layers);

// The whole document in memory; the first record is the bottom layer.
Result<std::vector<uint8_t>> write_psd(uint32_t width, uint32_t height, std::vector<PsdLayerRecord> layers,
                                       std::span<const uint8_t> composite_rgb);

// Validates, flattens when no composite is given, encodes each layer and
// drops its pixels at once, and streams the document through a temporary
// file beside `path`, so a failure leaves an earlier file untouched and no
// partial one behind. Every length is known before the file is made.
Status write_layered_psd_file(const std::string& path, uint32_t width, uint32_t height,
                              std::vector<PsdLayerInput> layers,
                              std::optional<std::span<const uint8_t>> composite_rgb);

}  // namespace zv::ogp_psd_write
