#pragma once

// PSD jigsaw templates: a layered PSD whose layers named with "照片" mark
// where photos go. Parsing gives each slot's rectangle and PNG mask and a
// preview; filling draws photos into the slots and returns a PNG.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::psd_template {

// Templates beyond this many pixels are refused: every slot renders a
// document-size image.
inline constexpr uint64_t kMaxTemplatePixels = 100'000'000;

struct Slot {
  uint32_t index = 0;
  std::string name;
  float left = 0, top = 0, width = 0, height = 0;  // document pixels
  std::vector<uint8_t> mask_png;  // width × height, white with the slot's alpha
};

struct ParseResult {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Slot> slots;
  std::vector<uint8_t> preview_png;
};

Result<ParseResult> parse_template(const std::string& path);

// The same template before any PNG encoding: what filling draws from, so
// it never decodes pictures it has just encoded. Masks are grey and alpha
// (white, the slot's alpha), `width` × `height` × 2 bytes; the composite
// is RGBA at the document size.
struct SlotPixels {
  float left = 0, top = 0, width = 0, height = 0;  // document pixels
  std::vector<uint8_t> mask_gray_alpha;
};
struct TemplatePixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<SlotPixels> slots;
  std::vector<uint8_t> composite_rgba;
};
Result<TemplatePixels> parse_template_pixels(const std::string& path);

struct Photo {
  std::string path;
  bool flip_horizontal = false;
  bool flip_vertical = false;
  float offset_x = 0;  // output pixels, away from the centred window
  float offset_y = 0;
};

// Photo i into slot i over the preview at the output size.
Result<std::vector<uint8_t>> export_jigsaw_png(const std::string& psd_path, const std::vector<Photo>& photos,
                                               uint32_t output_width, uint32_t output_height);

}  // namespace zv::psd_template
