/*
 * Exports a photo with a text or picture watermark, driven by a JSON settings text.
 * export_watermark_tool_image parses the settings, decodes the photo, builds one stamp, hands it
 * to place_stamp and encodes the result through save_output. Sizes derive from the photo's shorter
 * side, so a watermark keeps its proportion across resolutions until a clamp applies. Errors come
 * back as a Status, and apart from the plain copy at zero opacity the output is opened after
 * drawing and encoding have succeeded.
 */
#include "common/pick_watermark/watermark_tool_export.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/image/exif_transfer.hpp"
#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/pick_watermark/cjk_font.hpp"
#include "common/pick_watermark/stamps.hpp"
#include "common/pick_watermark/strict_json_fields.hpp"
#include "common/saturating_cast.hpp"
#include "utils/system_fonts.hpp"

namespace zv::pick_watermark {

namespace {

using K = JsonFieldKind;

// The order is a contract: parse_wm_tool_export_json reads values by index, and settings given as
// an array use the same order. Inserting a field means renumbering there.
constexpr std::array<JsonFieldSpec, 13> kWmToolFields = {{
    {"wmType", K::I32, true},
    {"wmLayout", K::I32, true},
    {"wmGridIndex", K::I32, true},
    {"wmOpacity", K::I32, true},
    {"wmText", K::Text, false},
    {"wmTextColor", K::U32, true},
    {"wmImagePath", K::Text, false},
    {"fontSizeLogical", K::I32, true},
    {"imageScalePercent", K::I32, true},
    {"angleDeg", K::Real, true},
    {"customNormX", K::Real, true},
    {"customNormY", K::Real, true},
    {"jpgQuality", K::U8, true},
}};

constexpr uint32_t kWmToolMargin = 16;
constexpr float kDegreesToRadians = 0.017453292f;

int32_t wm_nearest(float v) { return saturate_i32(std::round(v)); }

// Bytes written whole to `path`, created or truncated; the system's text on
// failure.
Status write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& prefix) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return make_error(prefix + image_utils::io_error_text(errno));
  const size_t wrote = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // The write error is saved before fclose can change errno, with EIO standing in when errno was
  // not set.
  const int write_err = wrote == bytes.size() ? 0 : (errno ? errno : EIO);
  // Closing flushes buffered bytes, so a full disk may first show up here and has to count as a
  // failure.
  const bool closed = std::fclose(f) == 0;
  if (write_err) return make_error(prefix + image_utils::io_error_text(write_err));
  if (!closed) return make_error(prefix + image_utils::io_error_text(errno ? errno : EIO));
  return ok_status();
}

bool ends_with_png(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // Lower-cased first, so "a.PNG" counts as PNG; any other ending leads save_output to write JPEG.
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return tail == ".png";
}

// The text's stamp, none for blank text or text without visible pixels.
Result<std::optional<Rgba8Image>> text_stamp(const WmToolExportJson& s, float short_side) {
  const std::string whole = s.wm_text.value_or(std::string());  // outlives the trimmed view
  const std::string_view text = system_fonts::trim_unicode_space(whole);
  // Blank text is a success without a stamp, so the photo is still exported.
  if (text.empty()) return std::optional<Rgba8Image>();
  const auto& font = shared_cjk_font();
  if (!font) {
    // The shared font reports its parse failure in the thumbnails' words.
    const std::string& why = font.message();
    const std::string thumb_prefix = "字体解析失败: ";
    // Swaps the prefix and keeps the detail after it; other messages are passed on unchanged.
    if (why.rfind(thumb_prefix, 0) == 0) return make_error("font parse: " + why.substr(thumb_prefix.size()));
    return font.error();  // no font: the photo fails rather than going out bare
  }
  const float px = wm_tool_text_px(saturate_u32(short_side), s.font_size_logical);
  const uint32_t c = s.wm_text_color;
  // The colour is packed as 0xRRGGBB: 0x123456 gives 0x12, 0x34 and 0x56, and bits above the low
  // 24 are dropped.
  return render_text_rgba(**font, text, px, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}

// Layout 1 tiles, layout 2 uses the custom position, and other values fall to the nine-grid. T is
// the side of the box a picture was fitted to and stays 0 for text.
void place_stamp(Rgb8Image& photo, const WmToolExportJson& s, const Rgba8Image& stamp, bool picture, float T,
                 float opacity) {
  const float theta = s.angle_deg * kDegreesToRadians;
  // Turns below 0.0001 radians are skipped, which keeps the stamp's exact pixels and size.
  const bool turn = std::fabs(theta) >= 0.0001f;
  const uint32_t W = photo.width, H = photo.height;
  const float S = float(std::min(W, H));
  const float w0 = float(stamp.width), h0 = float(stamp.height);
  if (s.wm_layout == 1) {
    Rgba8Image turned = rotate_rgba(stamp, kDiagonalAngle);
    if (turn) turned = rotate_rgba(turned, theta);
    // Spacing uses the stamp's size before turning, so changing the angle does not change the
    // density of the pattern.
    const float M = std::max(w0, h0);
    float along = 0.0f, across = 0.0f;
    if (picture) {
      // With T and M both 210, step is 325.5, along 634.7 and across max(299.46, 308.18) = 308.18.
      const float step = M + 0.55f * T;
      along = 1.95f * step;
      across = std::max(0.92f * step, M + 0.4675f * T);
    } else {
      // Text gaps follow the photo rather than the font size: S 1000 adds 0.52 * 210 = 109.2 to
      // the stamp's longer side.
      const float step = M + 0.52f * std::clamp(0.21f * S, 36.0f, 360.0f);
      along = 1.95f * step;
      across = 0.92f * step;
    }
    tile_rgba_diagonal_steps(photo, turned, opacity, along, across);
    return;
  }
  const Rgba8Image turned = turn ? rotate_rgba(stamp, theta) : stamp;
  const float w1 = float(turned.width), h1 = float(turned.height);
  int32_t x = 0, y = 0;
  if (s.wm_layout == 2) {
    const float nx = std::clamp(s.custom_norm_x, 0.0f, 1.0f), ny = std::clamp(s.custom_norm_y, 0.0f, 1.0f);
    if (picture) {
      // The position places the T x T box, and the stamp is then centred inside it. With H 800, T
      // 300, a stamp 100 high and ny 0.5, y is 250 + 100 = 350.
      x = wm_nearest((float(W) - T) * nx) + wm_nearest((T - w1) / 2.0f);
      y = wm_nearest((float(H) - T) * ny) + wm_nearest((T - h1) / 2.0f);
    } else {
      x = wm_nearest((float(W) - w1) * nx);
      y = wm_nearest((float(H) - h1) * ny);
    }
  } else {
    // The cell is chosen with the unturned size, then the turned stamp is centred on the same
    // point. A 100x50 stamp at corner (16, 16) that becomes 50x100 moves to (41, -9), and blending
    // clips the part above the photo.
    const auto [gx, gy] = grid_position(s.wm_grid_index, W, H, stamp.width, stamp.height, kWmToolMargin);
    x = wm_nearest(float(gx) + w0 / 2.0f - w1 / 2.0f);
    y = wm_nearest(float(gy) + h0 / 2.0f - h1 / 2.0f);
  }
  blend_rgba_at(photo, turned, x, y, opacity);
}

Status save_output(const Rgb8Image& photo, const std::string& output, const std::optional<Exiv2::ExifData>& exif) {
  if (ends_with_png(output)) {
    auto png = image_utils::encode_png_rgb8(photo);
    if (!png) return make_error("png save: " + png.message());
    return write_whole_file(output, *png, "png save: ");
  }
  auto jpeg = image_utils::encode_jpeg(photo, 100.0f, 0);
  if (!jpeg) return jpeg.error();
  // EXIF goes into the JPEG branch alone, together with the dimensions of the exported photo.
  if (exif) {
    auto with_exif = image_utils::embed_exif_in_jpeg_bytes(*jpeg, *exif, photo.width, photo.height);
    if (!with_exif) return with_exif.error();
    *jpeg = std::move(*with_exif);
  }
  return write_whole_file(output, *jpeg, "jpeg write: ");
}

}  // namespace

Result<WmToolExportJson> parse_wm_tool_export_json(std::string_view text) {
  auto read = read_strict_json_fields(text, kWmToolFields);
  if (!read) return make_error("wm json: " + read.message());
  const std::vector<JsonFieldValue>& v = *read;
  WmToolExportJson out;
  // These casts lose nothing, because the reader has already checked each integer against its
  // field's range. Limits on meaning, such as opacity 0 to 100, are applied where the values are
  // used.
  out.wm_type = int32_t(v[0].integer);
  out.wm_layout = int32_t(v[1].integer);
  out.wm_grid_index = int32_t(v[2].integer);
  out.wm_opacity = int32_t(v[3].integer);
  // Missing or null text stays unset, which differs from an empty string given explicitly.
  if (v[4].present) out.wm_text = v[4].text;
  out.wm_text_color = uint32_t(v[5].integer);
  if (v[6].present) out.wm_image_path = v[6].text;
  out.font_size_logical = int32_t(v[7].integer);
  out.image_scale_percent = int32_t(v[8].integer);
  out.angle_deg = float(v[9].real);
  out.custom_norm_x = float(v[10].real);
  out.custom_norm_y = float(v[11].real);
  out.jpg_quality = uint8_t(v[12].integer);
  return out;
}

// 21% of the shorter side: 1000 gives 210, while sides under about 171 stay at 36 and those above
// about 1714 at 360.
float wm_tool_tiled_unit(uint32_t W, uint32_t H) { return std::clamp(0.21f * float(std::min(W, H)), 36.0f, 360.0f); }

// 32% of the shorter side: 1000 gives 320, bounded at 56 below 175 and at 560 above 1750.
float wm_tool_grid_unit(uint32_t W, uint32_t H) { return std::clamp(0.32f * float(std::min(W, H)), 56.0f, 560.0f); }

float wm_tool_text_px(uint32_t short_side, int32_t percent) {
  const float S = float(std::clamp<uint32_t>(short_side, 1, 1000000));
  const float p = float(std::clamp(percent, 10, 300));
  // The value counts thousandths of the shorter side: 40 on 2000 gives 80 pixels. The lower bound
  // is min(10, S) because std::clamp needs ordered bounds; with S = 6 both are 6.
  return std::clamp(p * S / 1000.0f, std::min(10.0f, S), S);
}

Status export_watermark_tool_image(const std::string& input, const std::string& output,
                                   const std::string& settings) {
  auto parsed = parse_wm_tool_export_json(settings);
  if (!parsed) return parsed.error();
  const WmToolExportJson& s = *parsed;
  const float opacity = float(std::clamp(s.wm_opacity, 0, 100)) / 100.0f;
  // With nothing to draw, the file is copied byte for byte, avoiding a re-encode; the format then
  // stays the input's, whatever extension the output has.
  if (!(opacity > 0.0f)) {
    std::error_code ec;
    std::filesystem::copy_file(input, output, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return make_error("copy: " + ec.message());
    return ok_status();
  }
  const std::optional<Exiv2::ExifData> exif = image_utils::read_exif_from_file(input);
  auto decoded = image_utils::open_image(input);
  if (!decoded) return decoded.error();
  Rgb8Image photo = to_rgb8(std::move(*decoded));
  const float S = float(std::min(photo.width, photo.height));
  const bool picture = s.wm_type != 0;
  float T = 0.0f;
  std::optional<Rgba8Image> stamp;
  if (picture) {
    std::error_code ec;
    // An unset or unreachable path leaves stamp empty, and the photo is still saved without a
    // mark. A file that exists but cannot be loaded fails the export.
    const bool reachable = s.wm_image_path && std::filesystem::exists(*s.wm_image_path, ec) && !ec;
    if (reachable) {
      const float base = s.wm_layout == 1 ? wm_tool_tiled_unit(photo.width, photo.height)
                                          : wm_tool_grid_unit(photo.width, photo.height);
      // For a 1000-pixel shorter side outside the tiled layout, 50 percent gives 320 * 50 / 100 =
      // 160 as the box side.
      T = std::clamp(base * float(std::clamp(s.image_scale_percent, 10, 400)) / 100.0f, 1.0f, 1000000.0f);
      auto loaded = load_watermark_image(*s.wm_image_path, T);
      if (!loaded) return loaded.error();
      stamp = std::move(*loaded);
    }
  } else {
    auto made = text_stamp(s, S);
    if (!made) return made.error();
    stamp = std::move(*made);
  }
  if (stamp) place_stamp(photo, s, *stamp, picture, T, opacity);
  return save_output(photo, output, exif);
}

}  // namespace zv::pick_watermark
