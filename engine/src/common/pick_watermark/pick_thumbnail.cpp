/*
 * Makes a JPEG thumbnail of a photo and stamps it when settings are given. The two functions that
 * return JPEG bytes differ only in where the shrunk photo comes from, then share
 * stamped_thumbnail, which parses the settings, draws and encodes. Drawing sizes the stamp from
 * the short side, builds it, and only then blends it into one grid cell or tiles it rotated, so
 * that a stamp that fails leaves the pixels untouched.
 */
#include "common/pick_watermark/pick_thumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/image/operations/image_file_ops.hpp"
#include "common/log/log.hpp"
#include "common/pick_watermark/cjk_font.hpp"
#include "common/pick_watermark/stamps.hpp"
#include "common/pick_watermark/watermark_log.hpp"
#include "utils/system_fonts.hpp"

namespace zv::pick_watermark {

namespace {

constexpr uint32_t kGridMargin = 8;

float fraction_or(std::optional<float> v, float fallback) {
  // Absent, infinite, NaN, zero and negative values take the fallback; others are clamped, so 0.9
  // becomes 0.55 and 0.01 becomes 0.02.
  if (!v || !std::isfinite(*v) || !(*v > 0.0f)) return fallback;
  return std::clamp(*v, 0.02f, 0.55f);
}

float cap_or(std::optional<float> v, float least, float fallback) {
  // A cap below the least unit is replaced, not raised: for the grid 40 gives 520, while 5000 is
  // cut to 2000.
  if (!v || !std::isfinite(*v) || !(*v >= least)) return fallback;
  return std::min(*v, 2000.0f);
}

float opacity_of(const PickThumbWmJson& s) { return float(std::clamp(s.wm_opacity, 0, 100)) / 100.0f; }

// The stamp before placing: text rasterised and fitted, or the picture
// fitted; none for a text of blanks or without visible glyphs.
Result<std::optional<Rgba8Image>> make_stamp(const PickThumbWmJson& s, const ThumbStampSize& size) {
  if (s.wm_type == 1) {
    if (!s.wm_image_path) return make_error("未指定水印图");
    const std::string& path = *s.wm_image_path;
    std::error_code ec;
    // A path that cannot be examined counts as missing too.
    if (!std::filesystem::exists(path, ec) || ec) return make_error("水印图不存在: " + path);
    auto picture = load_watermark_image(path, size.unit);
    if (!picture) return picture.error();
    return std::optional<Rgba8Image>(std::move(*picture));
  }
  const std::string_view text = system_fonts::trim_unicode_space(s.wm_text);
  if (text.empty()) return std::optional<Rgba8Image>();
  const auto& font = shared_cjk_font();
  if (!font) return font.error();
  // 0xFFE01020 draws with red E0, green 10 and blue 20; the top byte is dropped.
  const uint32_t c = s.wm_text_color;
  auto stamp = render_text_rgba(**font, text, size.text_size, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
  if (!stamp) return std::optional<Rgba8Image>();
  // Without a fitted copy the text is used at the size it was rasterised.
  if (auto fitted = fit_rgba_to_box(*stamp, size.unit)) return std::optional<Rgba8Image>(std::move(*fitted));
  return std::optional<Rgba8Image>(std::move(*stamp));
}

}  // namespace

ThumbStampSize thumb_stamp_size(const PickThumbWmJson& s, uint32_t short_side) {
  const float side = float(short_side);
  if (s.wm_layout == 0) {
    // A short side of 853 with no fraction or cap set gives 0.26 * 853 = 221.78 and text at 62.10;
    // at 100 the 26 is raised to 56 and the text from 15.68 to 18. A cap is at least 56, so it
    // cannot undercut that floor.
    const float unit = std::min(cap_or(s.grid_unit_cap, 56.0f, 520.0f),
                                std::max(56.0f, fraction_or(s.grid_short_side_frac, 0.26f) * side));
    return {unit, std::min(120.0f, std::max(18.0f, 0.28f * unit))};
  }
  const float unit = std::min(cap_or(s.tiled_unit_cap, 36.0f, 340.0f),
                              std::max(36.0f, fraction_or(s.tiled_short_side_frac, 0.17f) * side));
  return {unit, std::min(80.0f, std::max(14.0f, 0.32f * unit))};
}

Status draw_pick_watermark(Rgb8Image& thumbnail, const PickThumbWmJson& s) {
  const float opacity = opacity_of(s);
  // Decided before the stamp is built, so a missing picture or font is no error when nothing would
  // show.
  if (!s.enabled || !(opacity > 0.0f)) return ok_status();
  const ThumbStampSize size = thumb_stamp_size(s, std::min(thumbnail.width, thumbnail.height));
  auto stamp = make_stamp(s, size);
  if (!stamp) return stamp.error();
  if (!*stamp) return ok_status();
  const Rgba8Image& st = **stamp;
  if (s.wm_layout == 0) {
    const auto [x, y] = grid_position(s.wm_grid_index, thumbnail.width, thumbnail.height, st.width, st.height,
                                      kGridMargin);
    blend_rgba_at(thumbnail, st, x, y, opacity);
  } else {
    tile_rgba_diagonal(thumbnail, rotate_rgba(st, kDiagonalAngle), opacity);
  }
  return ok_status();
}

namespace {

Result<std::vector<uint8_t>> stamped_thumbnail(const std::string& path, image_ops::ShrunkPhoto photo, uint8_t quality,
                                               const std::optional<std::string>& json) {
  if (json) {
    // A protected project's customers must never get a bare photo: a
    // watermark that cannot be drawn fails the thumbnail.
    auto settings = parse_pick_thumb_wm_json(*json);
    // Refused settings and a failed drawing end in the same Status, so neither gets as far as the
    // encoder.
    Status drawn = settings ? draw_pick_watermark(photo.image, *settings) : Status(settings.error());
    if (!drawn) {
      ZV_LOG_WARN(kLogTarget, "[pick_watermark] 水印未绘制 (" + path + "): " + drawn.message());
      return make_error("水印未绘制: " + drawn.message());
    }
  }
  return image_ops::encode_thumbnail_jpeg(photo, quality);
}

}  // namespace

Result<std::vector<uint8_t>> resize_pick_thumb_with_watermark_json(const std::string& path, uint32_t max_edge,
                                                                   uint8_t quality,
                                                                   const std::optional<std::string>& json) {
  auto photo = image_ops::open_shrunk(path, max_edge);
  // A photo that cannot be opened keeps its own error, without the watermark prefix.
  if (!photo) return photo.error();
  return stamped_thumbnail(path, std::move(*photo), quality, json);
}

Result<std::vector<uint8_t>> pick_thumb_of_decoded(const std::string& path, const DecodedImage& photo,
                                                   uint32_t max_edge, uint8_t quality,
                                                   const std::optional<std::string>& json) {
  return stamped_thumbnail(path, image_ops::shrink_decoded(path, photo, max_edge), quality, json);
}

}  // namespace zv::pick_watermark
