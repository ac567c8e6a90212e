/*
 * Pastes AI edit patches onto a photo or draws them as transparent layers, with the edges of the
 * selection faded out. The rectangles of an edit are in pixels of a reference image, which may
 * differ in size from the target; a reference side of 0 stands for the target's side. Both outputs
 * run load_patch, which decodes the bytes, rounds the rectangles to whole pixels, fits the patch
 * to the crop and sets the feather. They then share one loop that finds the patch pixel and weight
 * for each target pixel, and differ only in what they write. Reading the patch file and rescaling
 * an edit's rectangles are separate steps for the caller.
 */
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/image/file_bytes.hpp"
#include "common/image/general_codec.hpp"
#include "common/image/image_format.hpp"
#include "common/image/resample.hpp"
#include "common/inference/error_text.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/size_helpers.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

namespace {

// Heads the error for refused bytes, failed decoding and an oversized file alike, whichever format
// the patch has. The tests match this text as a prefix.
constexpr const char* kDecodePatchContext = "decode patch jpeg";

// Converting a double outside the range of uint32_t is undefined in C++, so both ends are capped
// first. The negated test also sends NaN to 0. Fractions are cut off: 3.9 gives 3.
uint32_t patch_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return uint32_t(v);
}

// Saturating at 0 for differences.
uint32_t sat_sub(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

struct IntSpan {
  uint32_t start = 0, length = 1;
};

// The integer-rectangle rule along one axis of a reference side `limit`.
IntSpan integer_span(double start, double length, uint32_t limit) {
  // Rounds outwards, so a partly covered pixel belongs to the span: start 10.4 and length 5.2 give
  // 10 to 16, length 6. A negative start is cut off, not shifted: -5 with length 20 gives 0 to 15.
  const uint32_t s0 = patch_u32(std::floor(std::max(0.0, start)));
  const uint32_t s1 = std::min(patch_u32(std::ceil(start + length)), limit);
  uint32_t len = s0 < s1 ? s1 - s0 : std::min(limit, s0 + 1) - std::min(limit, s0);
  len = std::max(len, 1u);
  len = std::min(len, s0 >= limit ? 0u : limit - s0);
  // The length is never 0, because fit_patch_to_crop divides by it. A span that starts at or past
  // the limit keeps that start with length 1, and the painting loop then finds no target pixel for
  // it.
  return {s0, std::max(len, 1u)};
}

// The result is always cw × ch. The cases run from the most faithful to the least: untouched,
// whole image at an equal ratio, padded when a side is too small, and otherwise the top-left part
// in the crop's shape.
Rgb8Image fit_patch_to_crop(const Rgb8Image& decoded, uint32_t cw, uint32_t ch) {
  const uint32_t pw = std::max(decoded.width, 1u), ph = std::max(decoded.height, 1u);
  if (pw == cw && ph == ch) return decoded;
  // Ratios are compared by cross-multiplying, in 64 bits so the products cannot overflow, which
  // avoids rounding errors of a division.
  if (uint64_t(pw) * ch == uint64_t(ph) * cw) return resize_rgb_exact(decoded, cw, ch);
  if (pw < cw || ph < ch) return fit_into(decoded, cw, ch);
  // The largest multiple of the crop that still fits in the patch. A 100 × 40 patch for a 40 × 20
  // crop gives min(2.5, 2) = 2, so 80 × 40 is used.
  const double m = std::min(double(pw) / cw, double(ph) / ch);
  const uint32_t aw = std::clamp(patch_u32(std::round(cw * m)), 1u, pw);
  const uint32_t ah = std::clamp(patch_u32(std::round(ch * m)), 1u, ph);
  // The ratios differ by less than rounding can show: 1000 × 667 for a 300 × 200 crop gives 1000 ×
  // 667 again. Nothing needs cutting, and the slight stretch is accepted.
  if (aw == pw && ah == ph) return image_utils::resize(decoded, cw, ch, image_utils::ResizeFilter::Lanczos3);
  const uint32_t kw = std::min(decoded.width, aw), kh = std::min(decoded.height, ah);
  const Rgb8Image corner = crop(decoded, 0, 0, kw, kh);
  if (uint64_t(kw) * ch == uint64_t(kh) * cw) return resize_rgb_exact(corner, cw, ch);
  return image_utils::resize(corner, cw, ch, image_utils::ResizeFilter::Lanczos3);
}

// Calls paint(x, y, patch pixel, weight) for every target pixel the patch
// covers.
template <typename Paint>
void for_each_patch_pixel(const PreparedPatch& p, uint32_t tw, uint32_t th, uint32_t rw, uint32_t rh,
                          Paint&& paint) {
  const double Tw = std::max(tw, 1u), Th = std::max(th, 1u);
  const double R = std::max(rw, 1u), S = std::max(rh, 1u);
  // The selection's edges on the target stay fractional, since the feather is measured from them:
  // 200 × 99 / 400 = 49.5.
  const double left = Tw * p.sel_x / R, right = Tw * (double(p.sel_x) + p.sel_width) / R;
  const double top = Th * p.sel_y / S, bottom = Th * (double(p.sel_y) + p.sel_height) / S;
  // A bounding box rounded outwards and cut to the target. It may hold pixels outside the
  // selection, which the tests inside the loops drop.
  const uint32_t y0 = patch_u32(std::floor(std::max(0.0, top))), y1 = std::min(patch_u32(std::ceil(bottom)), th);
  const uint32_t x0 = patch_u32(std::floor(std::max(0.0, left))), x1 = std::min(patch_u32(std::ceil(right)), tw);
  for (uint32_t y = y0; y < y1; ++y) {
    const double ry = S * y / Th;
    // With selection top 99 and a reference twice the target, row 49 maps to 98 and is skipped,
    // while row 50 maps to 100 and is painted.
    if (ry < p.sel_y || ry >= double(p.sel_y) + p.sel_height) continue;
    // The patch covers the crop, not the selection, so dy leads back to the crop's top: selection
    // 60, dy 10 and row 65 give patch row 15.
    const double pr = std::round(ry - (double(p.sel_y) - p.dy));
    // Rounding up can land one past the last row, and this test keeps the read inside the patch.
    if (pr < 0 || pr >= p.patch.height) continue;
    for (uint32_t x = x0; x < x1; ++x) {
      const double rx = R * x / Tw;
      if (rx < p.sel_x || rx >= double(p.sel_x) + p.sel_width) continue;
      const double pc = std::round(rx - (double(p.sel_x) - p.dx));
      if (pc < 0 || pc >= p.patch.width) continue;
      const float w = feather_weight(x, y, left, top, right, bottom, p.feather);
      // A pixel whose centre lies on or outside an edge has weight 0 or less, and a negative
      // weight would push the blend away from the patch colour.
      if (w <= 0.0f) continue;
      paint(x, y, &p.patch.data[(std::size_t(pr) * p.patch.width + std::size_t(pc)) * 3], w);
    }
  }
}

std::string patch_too_large_text(uintmax_t size, const ImageIntake& intake) {
  return "图片超过 " + std::to_string(intake.max_bytes / (1024 * 1024)) + " MB: " + std::to_string(size) + " 字节";
}

}  // namespace

bridge::OgpAiInpaintCropContext rescale_crop_context(const bridge::OgpAiInpaintCropContext& c, float fw, float fh,
                                                     uint32_t tw, uint32_t th) {
  // A source size of 0, a negative one or NaN leaves that axis unscaled instead of dividing by it.
  const double sx = fw > 0 ? double(tw) / fw : 1.0, sy = fh > 0 ? double(th) / fh : 1.0;
  const auto size = [](double v, double s, uint32_t limit) {
    return std::clamp(patch_u32(std::round(v * s)), 1u, std::max(limit, 1u));
  };
  const uint32_t cw = size(c.cropWidth, sx, tw), ch = size(c.cropHeight, sy, th);
  const uint32_t sw = size(c.selectionWidth, sx, tw), sh = size(c.selectionHeight, sy, th);
  // Sizes are settled first, so a rectangle that sticks out is moved back inside and not
  // shortened. When it fills the whole side, sat_sub gives 0 and it starts at the edge.
  const uint32_t cx = std::min(patch_u32(std::round(c.cropLeft * sx)), sat_sub(tw, cw));
  const uint32_t cy = std::min(patch_u32(std::round(c.cropTop * sy)), sat_sub(th, ch));
  const auto offset_from = [](uint32_t origin, double delta) {
    const double v = double(origin) + std::round(delta);
    return patch_u32(v);
  };
  // Measured from the crop's final position, so the selection follows a crop that was moved. A
  // result below 0 becomes 0.
  const uint32_t sx0 = std::min(offset_from(cx, (c.selectionLeft - c.cropLeft) * sx), sat_sub(tw, sw));
  const uint32_t sy0 = std::min(offset_from(cy, (c.selectionTop - c.cropTop) * sy), sat_sub(th, sh));
  bridge::OgpAiInpaintCropContext out = c;
  out.cropLeft = cx;
  out.cropTop = cy;
  // Keeps the width at 1 even for a target side of 0.
  out.cropWidth = std::max(std::min(sat_sub(tw, cx), cw), 1u);
  out.cropHeight = std::max(std::min(sat_sub(th, cy), ch), 1u);
  out.selectionLeft = sx0;
  out.selectionTop = sy0;
  out.selectionWidth = std::max(std::min(sat_sub(tw, sx0), sw), 1u);
  out.selectionHeight = std::max(std::min(sat_sub(th, sy0), sh), 1u);
  return out;
}

// Returns nothing when the image is acceptable, otherwise the text to show. The cheap tests on
// leading bytes and length come before the dimensions are read, and no pixels are decoded here.
std::optional<std::string> image_refusal(std::span<const uint8_t> bytes, const ImageIntake& intake) {
  const auto format = image_utils::format_from_magic(bytes);
  if (!format || (*format != image_utils::ImageFormat::Jpeg && *format != image_utils::ImageFormat::Png &&
                  *format != image_utils::ImageFormat::WebP))
    return std::string("只接受 JPEG、PNG 或 WebP 图片");
  if (bytes.size() > intake.max_bytes) return patch_too_large_text(bytes.size(), intake);
  auto size = image_utils::general_dimensions(bytes, *format);
  if (!size) return size.message();
  if (size->first > intake.max_side || size->second > intake.max_side)
    return "图片边长超过 " + std::to_string(intake.max_side) + ": " + std::to_string(size->first) + "x" +
           std::to_string(size->second);
  return std::nullopt;
}

// Has three outcomes: the bytes, an empty optional for a patch to be skipped, and an error.
// Callers must test the optional as well as the result.
Result<std::optional<std::vector<uint8_t>>> read_prior_patch(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  // Any failure to query the path counts as missing, not just an absent file, so one lost patch
  // costs a warning and not the whole run.
  if (ec || st.type() == std::filesystem::file_type::not_found) {
    log::warn(kAiInpaintLogTarget, "OGP AI 重绘 patch 缺失，已跳过: " + path);
    return std::optional<std::vector<uint8_t>>();
  }
  if (std::filesystem::is_regular_file(st)) {
    // Asked before reading, so an oversized file is never loaded into memory. If the size cannot
    // be had, the read goes ahead and decode_patch still checks the bytes.
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kPatchIntake.max_bytes)
      return error_text::with_context(kDecodePatchContext, patch_too_large_text(size, kPatchIntake));
  }
  auto bytes = image_utils::read_file_bytes(path);
  if (!bytes) return error_text::with_context("read patch " + path, bytes.error());
  return std::optional<std::vector<uint8_t>>(std::move(*bytes));
}

Result<Rgb8Image> decode_patch(std::span<const uint8_t> bytes) {
  // Has to come first: the next step dereferences the detected format without a test, so bytes of
  // an unknown format must have returned by then.
  if (auto refused = patch_refusal(bytes)) return error_text::with_context(kDecodePatchContext, *refused);
  auto decoded = image_utils::general_decode(bytes, *image_utils::format_from_magic(bytes));
  if (!decoded) return error_text::with_context(kDecodePatchContext, decoded.error());
  return to_rgb8(*decoded);
}

float feather_weight(uint32_t x, uint32_t y, double left, double top, double right, double bottom, int feather) {
  if (feather < 1) return 1.0f;
  const double cx = x + 0.5, cy = y + 0.5;
  // Distance from the pixel's centre to the nearest edge, negative outside. The weight rises
  // linearly with it: 3 pixels inside at feather 12 gives 0.25. Feather 0 has already returned, so
  // the division is defined.
  const double e = std::min({cx - left, right - cx, cy - top, bottom - cy});
  if (e >= feather) return 1.0f;
  return float(e / feather);
}

Result<PreparedPatch> load_patch(std::span<const uint8_t> bytes, const bridge::OgpAiInpaintCropContext& context,
                                 uint32_t tw, uint32_t th, uint32_t rw, uint32_t rh) {
  auto decoded = decode_patch(bytes);
  if (!decoded) return decoded.error();
  const uint32_t R = rw != 0 ? rw : tw, S = rh != 0 ? rh : th;
  const IntSpan cx = integer_span(context.cropLeft, context.cropWidth, R);
  const IntSpan cy = integer_span(context.cropTop, context.cropHeight, S);
  const IntSpan sx = integer_span(context.selectionLeft, context.selectionWidth, R);
  const IntSpan sy = integer_span(context.selectionTop, context.selectionHeight, S);
  PreparedPatch out;
  out.patch = fit_patch_to_crop(*decoded, cx.length, cy.length);
  out.sel_x = sx.start;
  out.sel_y = sy.start;
  out.sel_width = sx.length;
  out.sel_height = sy.length;
  // Where the selection begins inside the patch. One that starts before the crop gets 0, as the
  // subtraction stops there.
  out.dx = sat_sub(sx.start, cx.start);
  out.dy = sat_sub(sy.start, cy.start);
  // Counted in target pixels and at most half the shorter side, so the fades from opposite edges
  // do not overlap: 40 × 20 gives 10.
  const double Rd = std::max(R, 1u), Sd = std::max(S, 1u);
  const double radius = std::min(double(kMaxFeather), 0.5 * std::min(std::max(1.0, double(tw) * sx.length / Rd),
                                                                      std::max(1.0, double(th) * sy.length / Sd)));
  out.feather = int(radius);
  return out;
}

Result<Rgb8Image> apply_prior_edit(const Rgb8Image& image, std::span<const uint8_t> bytes,
                                   const bridge::OgpAiInpaintCropContext& context, uint32_t rw, uint32_t rh) {
  auto prepared = load_patch(bytes, context, image.width, image.height, rw, rh);
  if (!prepared) return prepared.error();
  Rgb8Image out = image;
  // Must follow the same fallback as in load_patch, or the loop would read the rectangles at
  // another scale than the one they were rounded in.
  const uint32_t R = rw != 0 ? rw : image.width, S = rh != 0 ? rh : image.height;
  for_each_patch_pixel(*prepared, image.width, image.height, R, S,
                       [&](uint32_t x, uint32_t y, const uint8_t* px, float w) {
                         uint8_t* dst = &out.data[(std::size_t(y) * out.width + x) * 3];
                         for (int c = 0; c < 3; ++c) {
                           if (w >= 1.0f) {
                             dst[c] = px[c];
                           } else {
                             // Black under a white patch at weight 0.25 gives 63.75, rounded to
                             // 64.
                             const double v = std::round(dst[c] * (1.0 - w) + px[c] * double(w));
                             dst[c] = uint8_t(std::clamp(v, 0.0, 255.0));
                           }
                         }
                       });
  return out;
}

Result<std::vector<uint8_t>> render_prior_edit_layer(uint32_t width, uint32_t height, std::span<const uint8_t> bytes,
                                                     const bridge::OgpAiInpaintCropContext& context, uint32_t rw,
                                                     uint32_t rh) {
  auto prepared = load_patch(bytes, context, width, height, rw, rh);
  if (!prepared) return prepared.error();
  // All zero means fully transparent, so pixels the loop does not reach need no further work. The
  // cast makes the product a size_t before it can overflow 32 bits.
  std::vector<uint8_t> out(std::size_t(width) * height * 4, 0);
  const uint32_t R = rw != 0 ? rw : width, S = rh != 0 ? rh : height;
  for_each_patch_pixel(*prepared, width, height, R, S, [&](uint32_t x, uint32_t y, const uint8_t* px, float w) {
    uint8_t* dst = &out[(std::size_t(y) * width + x) * 4];
    dst[0] = px[0];
    dst[1] = px[1];
    dst[2] = px[2];
    // The weight goes into the alpha alone and the colour stays undimmed, so laying this over the
    // photo fades the edge once, not twice. Weight 2.5 / 12 gives 53.
    dst[3] = uint8_t(std::clamp(std::round(255.0 * w), 0.0, 255.0));
  });
  return out;
}

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
