/*
 * Turns the watermark settings text into a PickThumbWmJson: the field table tells the strict
 * reader which keys and kinds to expect and which are required, and the parser then picks the
 * values out by their position in that table.
 */
#include "common/pick_watermark/pick_thumb_json.hpp"

#include <array>

#include "common/pick_watermark/strict_json_fields.hpp"

namespace zv::pick_watermark {

namespace {

using K = JsonFieldKind;

// The order fixes both the array form of the settings and the indexes v[0] to v[11] below, so a
// row moved or inserted here must be followed there. The last member marks a required field.
constexpr std::array<JsonFieldSpec, 12> kPickThumbFields = {{
    {"enabled", K::Bool, true},
    {"wmType", K::I32, true},
    {"wmLayout", K::I32, true},
    {"wmGridIndex", K::I32, true},
    {"wmOpacity", K::I32, true},
    {"wmText", K::Text, false},
    {"wmTextColor", K::U32, true},
    {"wmImagePath", K::Text, false},
    {"wmThumbGridShortSideFrac", K::Real, false},
    {"wmThumbTiledShortSideFrac", K::Real, false},
    {"wmThumbGridUnitCap", K::Real, false},
    {"wmThumbTiledUnitCap", K::Real, false},
}};

// Keeps an absent number apart from 0, so that the sizing can tell when to use its own default.
std::optional<float> optional_real(const JsonFieldValue& v) {
  return v.present ? std::optional<float>(float(v.real)) : std::nullopt;
}

}  // namespace

Result<PickThumbWmJson> parse_pick_thumb_wm_json(std::string_view text) {
  auto read = read_strict_json_fields(text, kPickThumbFields);
  if (!read) return make_error("水印设置无效: " + read.message());
  const std::vector<JsonFieldValue>& v = *read;
  PickThumbWmJson out;
  out.enabled = v[0].integer != 0;
  out.wm_type = int32_t(v[1].integer);
  out.wm_layout = int32_t(v[2].integer);
  out.wm_grid_index = int32_t(v[3].integer);
  out.wm_opacity = int32_t(v[4].integer);
  out.wm_text = v[5].text;
  out.wm_text_color = uint32_t(v[6].integer);
  if (v[7].present) out.wm_image_path = v[7].text;
  out.grid_short_side_frac = optional_real(v[8]);
  out.tiled_short_side_frac = optional_real(v[9]);
  out.grid_unit_cap = optional_real(v[10]);
  out.tiled_unit_cap = optional_real(v[11]);
  return out;
}

}  // namespace zv::pick_watermark
