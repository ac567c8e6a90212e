// Filling a template: each photo cover-fitted into its slot box at the
// output size and blended through the slot's mask over the preview.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/operations/psd_template.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/region_geometry.hpp"
#include "common/image/resample.hpp"

namespace zv::psd_template {

namespace {

using image_utils::PixelRect;
using image_utils::ResizeFilter;

DecodedImage rgba_image(uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
  DecodedImage out;
  out.width = w;
  out.height = h;
  out.layout = PixelLayout::Rgba8;
  out.bytes = std::move(rgba);
  return out;
}

// White with the slot's alpha, as the mask's PNG decodes.
DecodedImage mask_rgba(const SlotPixels& slot) {
  const auto& ga = slot.mask_gray_alpha;
  std::vector<uint8_t> rgba(ga.size() * 2);
  for (size_t i = 0, o = 0; i < ga.size(); i += 2, o += 4)
    rgba[o] = rgba[o + 1] = rgba[o + 2] = ga[i], rgba[o + 3] = ga[i + 1];
  return rgba_image(uint32_t(slot.width), uint32_t(slot.height), std::move(rgba));
}

DecodedImage fit(DecodedImage image, uint32_t w, uint32_t h) {
  if (image.width == w && image.height == h) return image;
  return image_utils::resize(image, w, h, ResizeFilter::CatmullRom);
}

template <size_t Bpp>
struct PixelBytes {
  uint8_t v[Bpp];
};

template <size_t Bpp>
void mirror_pixels(uint8_t* bytes, size_t w, size_t h, bool horizontal, bool vertical) {
  auto* px = reinterpret_cast<PixelBytes<Bpp>*>(bytes);
  if (horizontal)
    for (size_t y = 0; y < h; ++y) std::reverse(px + y * w, px + y * w + w);
  if (vertical)
    for (size_t y = 0; y < h / 2; ++y) std::swap_ranges(px + y * w, px + y * w + w, px + (h - 1 - y) * w);
}

// The pixels of the fitted photo that the slot box shows: `bpp` 3 for an
// opaque photo, 4 with alpha; pixel (c, r) of the window is at
// (x0 + c, y0 + r) in `bytes`, rows `stride` bytes apart.
struct PhotoWindow {
  std::vector<uint8_t> bytes;
  size_t bpp = 4, stride = 0;
  int64_t x0 = 0, y0 = 0;
};

// An opaque photo stays RGB and only its window is resampled: a quarter
// fewer bytes, and none of the overflow beyond the slot box.
PhotoWindow fit_opaque_window(Rgb8Image rgb, uint32_t Wp, uint32_t Hp, PixelRect window) {
  if (rgb.width == Wp && rgb.height == Hp)
    return PhotoWindow{std::move(rgb.data), 3, size_t(Wp) * 3, window.x, window.y};
  Rgb8Image cut = image_utils::resize_rgb8_window(rgb.data.data(), rgb.width, rgb.height, size_t(rgb.width) * 3, Wp,
                                                  Hp, ResizeFilter::CatmullRom, window);
  const size_t stride = size_t(cut.width) * 3;
  return PhotoWindow{std::move(cut.data), 3, stride, 0, 0};
}

uint32_t saturate_u32(float v) {
  if (!(v > 0)) return 0;
  return v >= 4294967295.0f ? std::numeric_limits<uint32_t>::max() : uint32_t(v);
}

int64_t saturate_i64(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18f) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18f) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

float at_least_one(float v) { return std::isnan(v) || v < 1 ? 1.0f : v; }

Status draw_photo(DecodedImage& canvas, const SlotPixels& slot, const Photo& item, float sx, float sy) {
  auto decoded = image_utils::open_image(item.path);
  if (!decoded) return decoded.error();
  const bool opaque = !layout_has_alpha(decoded->layout);
  const uint32_t pw = decoded->width, ph = decoded->height;
  const float X = slot.left * sx, Y = slot.top * sy;
  const float SW = at_least_one(slot.width * sx), SH = at_least_one(slot.height * sy);
  const float k = std::max(SW / float(pw), SH / float(ph));
  const uint32_t Wp = std::max<uint32_t>(saturate_u32(std::round(float(pw) * k)), 1);
  const uint32_t Hp = std::max<uint32_t>(saturate_u32(std::round(float(ph) * k)), 1);
  auto half = [](float over) { return std::isnan(over) ? 0.0f : std::max(over, 0.0f) / 2.0f; };
  const float hx = half(float(Wp) - SW), hy = half(float(Hp) - SH);
  const float ox = std::isnan(item.offset_x) ? 0.0f : std::clamp(item.offset_x, -hx, hx);
  const float oy = std::isnan(item.offset_y) ? 0.0f : std::clamp(item.offset_y, -hy, hy);
  const int64_t left = std::min<int64_t>(std::max<int64_t>(saturate_i64(std::round((float(Wp) - SW) / 2 + ox)), 0), Wp);
  const int64_t top = std::min<int64_t>(std::max<int64_t>(saturate_i64(std::round((float(Hp) - SH) / 2 + oy)), 0), Hp);
  const uint32_t box_w = saturate_u32(std::round(SW)), box_h = saturate_u32(std::round(SH));
  const int64_t win_w = std::min<int64_t>(box_w, int64_t(Wp) - left);
  const int64_t win_h = std::min<int64_t>(box_h, int64_t(Hp) - top);
  PhotoWindow win;
  if (opaque) {
    Rgb8Image rgb = to_rgb8(std::move(*decoded));
    mirror_pixels<3>(rgb.data.data(), pw, ph, item.flip_horizontal, item.flip_vertical);
    win = fit_opaque_window(std::move(rgb), Wp, Hp,
                            PixelRect{uint32_t(left), uint32_t(top), uint32_t(win_w), uint32_t(win_h)});
  } else {
    DecodedImage photo = to_rgba8(*decoded);
    decoded = DecodedImage{};
    mirror_pixels<4>(photo.bytes.data(), pw, ph, item.flip_horizontal, item.flip_vertical);
    photo = fit(std::move(photo), Wp, Hp);
    win = PhotoWindow{std::move(photo.bytes), 4, size_t(Wp) * 4, left, top};
  }

  // The mask is in document pixels; it is scaled to the slot box so that
  // it lines up with the window when the output size differs.
  DecodedImage m = fit(mask_rgba(slot), std::max<uint32_t>(box_w, 1), std::max<uint32_t>(box_h, 1));

  const int64_t cx = saturate_i64(std::round(X)), cy = saturate_i64(std::round(Y));
  const int64_t rows = std::min<int64_t>(win_h, m.height), cols = std::min<int64_t>(win_w, m.width);
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t ty = cy + r;
    if (ty < 0 || ty >= int64_t(canvas.height)) continue;
    for (int64_t c = 0; c < cols; ++c) {
      const int64_t tx = cx + c;
      if (tx < 0 || tx >= int64_t(canvas.width)) continue;
      const uint8_t ma = m.bytes[(size_t(r) * m.width + size_t(c)) * 4 + 3];
      const int mm = int(std::clamp(std::round(float(ma) * 1.08f), 0.0f, 255.0f));
      if (mm == 0) continue;
      const uint8_t* src = win.bytes.data() + size_t(win.y0 + r) * win.stride + size_t(win.x0 + c) * win.bpp;
      uint8_t* dst = canvas.bytes.data() + (size_t(ty) * canvas.width + size_t(tx)) * 4;
      // An opaque photo's alpha is 255, so α is the mask's m.
      const int a = win.bpp == 4 ? src[3] * mm / 255 : mm;
      for (int ch = 0; ch < 3; ++ch) dst[ch] = uint8_t((dst[ch] * (255 - a) + src[ch] * a) / 255);
      dst[3] = 255;
    }
  }
  return ok_status();
}

}  // namespace

Result<std::vector<uint8_t>> export_jigsaw_png(const std::string& psd_path, const std::vector<Photo>& photos,
                                               uint32_t output_width, uint32_t output_height) {
  if (uint64_t(output_width) * output_height > kMaxTemplatePixels || output_width == 0 || output_height == 0)
    return make_error("拼图输出尺寸无效: " + std::to_string(output_width) + " × " + std::to_string(output_height));
  // The template's own pixels, not its PNGs: they decode to the same.
  auto parsed = parse_template_pixels(psd_path);
  if (!parsed) return parsed.error();
  DecodedImage canvas = fit(rgba_image(parsed->width, parsed->height, std::move(parsed->composite_rgba)),
                            output_width, output_height);
  const float sx = float(output_width) / float(std::max<uint32_t>(parsed->width, 1));
  const float sy = float(output_height) / float(std::max<uint32_t>(parsed->height, 1));
  const size_t n = std::min(photos.size(), parsed->slots.size());
  for (size_t i = 0; i < n; ++i) {
    auto s = draw_photo(canvas, parsed->slots[i], photos[i], sx, sy);
    if (!s) return s.error();
  }
  return image_utils::encode_png_rgba8(canvas.bytes, canvas.width, canvas.height, image_utils::PngSpeed::Fast);
}

}  // namespace zv::psd_template
