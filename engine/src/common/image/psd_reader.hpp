#pragma once

// The PSD reader: bytes of a whole file into a PsdDocument, without
// decoding pixels. Every failure is an error text; a cut or hostile file
// never reads past its buffer.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/psd_document.hpp"
#include "common/result.hpp"

namespace zv::psd {

Result<PsdDocument> read_document(std::span<const uint8_t> bytes);

// The layer and mask information section, from its own length field on.
Result<LayerSection> read_layer_and_mask_section(std::span<const uint8_t> section, uint32_t document_width,
                                                 uint32_t document_height);

// PackBits expansion; stops once `limit` bytes are out, so a hostile run
// cannot grow past what its plane can use. A run past the input fails.
Result<std::vector<uint8_t>> rle_unpack(std::span<const uint8_t> packed, size_t limit = SIZE_MAX);

// What rle_unpack would give, counted without keeping it; a broken run
// counts as far as it goes.
size_t rle_unpacked_length(std::span<const uint8_t> packed, size_t limit);

// Family prefixes of the reader's own error texts.
inline constexpr const char* kHeaderError = "Failed to parse PSD header: '";
inline constexpr const char* kLayerError = "Failed to parse PSD layer: '";
inline constexpr const char* kDataError = "Failed to parse PSD data section: '";
inline constexpr const char* kResourceError = "Failed to parse PSD resource section: '";
std::string family_text(const char* prefix, const std::string& inner);

inline constexpr const char* kNotImplemented = "not implemented";

}  // namespace zv::psd
