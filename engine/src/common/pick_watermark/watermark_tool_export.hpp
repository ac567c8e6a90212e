#pragma once

// The watermark tool's export of one photo: the settings text read
// strictly, the stamp drawn in the nine-grid, at a free position or tiled,
// and the result written as PNG or as JPEG with the photo's EXIF.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zv::pick_watermark {

struct WmToolExportJson {
  int32_t wm_type = 0;    // 0 text, else picture
  int32_t wm_layout = 0;  // 1 tiled, 2 free position, else nine-grid
  int32_t wm_grid_index = 4;
  int32_t wm_opacity = 50;
  std::optional<std::string> wm_text;
  uint32_t wm_text_color = 0xFFFFFFFFu;  // ARGB, alpha ignored
  std::optional<std::string> wm_image_path;
  int32_t font_size_logical = 50;
  int32_t image_scale_percent = 100;
  float angle_deg = 0.0f;
  float custom_norm_x = 0.5f;
  float custom_norm_y = 0.5f;
  uint8_t jpg_quality = 100;
};

// An object with the thirteen keys, or an array of their values in order.
// Error: "wm json: " and what was refused.
Result<WmToolExportJson> parse_wm_tool_export_json(std::string_view text);

// Units of a W x H photo: the tiled one 0.21 of the shorter side within
// 36..360, the others 0.32 within 56..560.
float wm_tool_tiled_unit(uint32_t W, uint32_t H);
float wm_tool_grid_unit(uint32_t W, uint32_t H);
// Text height in pixels: percent (10..300) thousandths of the shorter side,
// at least 10 and at most the side itself; a side under 10 gives the side.
float wm_tool_text_px(uint32_t short_side, int32_t percent);

// Writes `output` (overwritten): a byte copy at opacity 0, else the upright
// photo with its watermark. Errors: "wm json: ", "copy: ", "font parse: ",
// "未找到系统中文字体", "png save: ", "jpeg write: " with their causes, and the
// decoders', "水印图缩放失败" and the JPEG writer's own.
Status export_watermark_tool_image(const std::string& input, const std::string& output,
                                   const std::string& settings);

}  // namespace zv::pick_watermark
