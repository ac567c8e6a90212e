#pragma once

// The pick server's watermark settings text, read strictly: exact keys, each
// at most once, integers only in integer fields, nothing after the value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zv::pick_watermark {

struct PickThumbWmJson {
  bool enabled = false;
  int32_t wm_type = 0;    // 1 picture, else text
  int32_t wm_layout = 0;  // 0 nine-grid cell, else tiled
  int32_t wm_grid_index = 0;
  int32_t wm_opacity = 0;
  std::string wm_text;
  uint32_t wm_text_color = 0;  // ARGB, alpha ignored
  std::optional<std::string> wm_image_path;
  std::optional<float> grid_short_side_frac;
  std::optional<float> tiled_short_side_frac;
  std::optional<float> grid_unit_cap;
  std::optional<float> tiled_unit_cap;
};

// An object with the keys above, or an array of its twelve values in that
// order. Error: a Chinese text naming what was refused.
Result<PickThumbWmJson> parse_pick_thumb_wm_json(std::string_view text);

}  // namespace zv::pick_watermark
