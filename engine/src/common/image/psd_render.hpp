#pragma once

// Pixels of a parsed PSD as 8-bit RGBA at the document size: the stored
// composite, or a chosen set of layers flattened with their blend modes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/psd_document.hpp"
#include "common/result.hpp"

namespace zv::psd {

// A layer needing more samples than this in the document is refused
// instead of unpacked.
inline constexpr uint64_t kMaxLayerSamples = 200'000'000;

// N samples from a plane: the high bytes when it holds two bytes a sample,
// else its first N bytes, zero-padded.
std::vector<uint8_t> to_8bit_samples(std::span<const uint8_t> plane, size_t n);

std::vector<uint8_t> composite_rgba(const PsdDocument& document);
// The same pixels as RGB when the composite has no alpha (every pixel is
// opaque then); none when it has one.
std::optional<std::vector<uint8_t>> composite_opaque_rgb(const PsdDocument& document);

// Layers at `layer_indices` (positions, top-most = 0) flattened bottom-up.
Result<std::vector<uint8_t>> flatten_layers(const PsdDocument& document, std::span<const size_t> layer_indices);

// The same flattening as the part of the document it can touch (the box
// of the kept layers); every pixel outside it is transparent black.
struct FlatBox {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width × height × 4
};
Result<FlatBox> flatten_layers_boxed(const PsdDocument& document, std::span<const size_t> layer_indices);

// One channel of source over backdrop; false when the mode has no formula.
bool blend_channel(LayerBlendMode mode, float cb, float cs, float& out);

}  // namespace zv::psd
