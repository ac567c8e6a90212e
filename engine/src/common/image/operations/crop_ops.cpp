/*
 * Cuts a rectangle out of a photo and returns or writes it as JPEG, through two paths. A JPEG
 * whose header passes plan_jpeg_path has the rectangle mapped to its stored pixels, aligned to MCU
 * blocks, cut while still compressed, and only then decoded and turned upright in cut_and_decode.
 * Whatever does not qualify is decoded as a whole and cropped in pixels, with the rectangle scaled
 * to the decoded size. Callers' rectangles are in upright (logical) pixels, so both paths first
 * check them against the logical size. Once a plan exists, a failure in cutting or decoding ends
 * the call; only a rectangle that loses its centre to alignment goes on to the general path.
 */
#include "common/image/operations/crop_ops.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/jpeg_color.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/region_geometry.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "common/image/size_rules.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"

namespace zv::image_ops {

using namespace image_utils;

namespace {

// The aligned stored rectangle decoded upright at scale 1/d.
struct JpegPiece {
  // Upright sRGB pixels of the aligned rectangle, which need not match the exact rectangle that
  // was asked for.
  Rgb8Image image;
  // Kept for the log lines; the pixels are already at this scale.
  uint32_t denominator = 1;
};

// Texts of the calling crop, so that one helper can report for both. The first two are handed on
// as prefixes for the cause, the last is a complete message.
struct CropErrors {
  const char* transform;
  const char* decompress;
  const char* short_buffer;
};

// Cuts, decodes at the chosen scale, colour-manages with the source's
// profile and turns the piece upright.
Result<JpegPiece> cut_and_decode(std::span<const uint8_t> jpeg, const PixelRect& aligned, ExifOrientation o,
                                 uint32_t scale_target, bool always_scale, const CropErrors& texts) {
  // Cutting before decoding means that only the blocks of the rectangle are decompressed, which is
  // what makes a small crop of a large photo cheap. It relies on the rectangle starting on block
  // borders.
  auto cut = lossless_crop(jpeg, aligned.x, aligned.y, aligned.width, aligned.height, texts.transform);
  if (!cut) return cut.error();
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return turbojpeg_error(nullptr);
  // Read from the cut, not from the source: the scale and the buffer size below must follow the
  // sides of the piece.
  auto header = read_jpeg_header(tj.get(), *cut);
  if (!header) return header.error();
  const uint32_t m = uint32_t(std::max(header->width, header->height));
  // The thumbnail passes always_scale and leaves the choice to choose_scale_denominator in every
  // case; the region crop keeps full resolution unless the piece is longer than its limit.
  const uint32_t d = (always_scale || m > scale_target) ? choose_scale_denominator(m, scale_target) : 1;
  // These sides must equal the ones TurboJPEG produces for the scale, which round up: 401 pixels
  // at 1/2 become 201.
  const uint32_t w = scaled_side(uint32_t(header->width), d), h = scaled_side(uint32_t(header->height), d);
  auto rgb = decompress_rgb(tj.get(), *cut, int(w), int(h), texts.decompress);
  if (!rgb) return rgb.error();
  Rgb8Image piece{w, h, std::move(*rgb)};
  if (!piece.consistent()) return make_error(texts.short_buffer);
  // The colour profile is taken from the complete source file rather than from the cut.
  auto srgb = jpeg_color::convert_jpeg_to_srgb(std::move(piece), jpeg);
  if (!srgb) return srgb.error();
  // Orientation comes last because the cut was made in stored coordinates. It may swap width and
  // height, so callers must use the sides of the returned image.
  return JpegPiece{apply_orientation(std::move(*srgb), o), d};
}

// What the block path needs to know about a file: its sides as stored, before orientation, and the
// MCU size, which follows from the chroma subsampling (16 x 16 for 4:2:0, 8 x 8 for 4:4:4).
struct JpegPlan {
  ExifOrientation orientation;
  uint32_t stored_w, stored_h;
  uint32_t mcu_w, mcu_h;
};

// Header checks shared by both crops: nothing means "take the general path".
Result<std::optional<JpegPlan>> plan_jpeg_path(const std::string& path, std::span<const uint8_t> jpeg,
                                               uint32_t logical_w, uint32_t logical_h) {
  using None = std::optional<JpegPlan>;
  // Lossless JPEG has no DCT blocks that could be cut or decoded at a reduced scale.
  if (jpeg_is_lossless(jpeg)) return None{};
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return turbojpeg_error(nullptr);
  auto header = read_jpeg_header(tj.get(), jpeg);
  if (!header) return header.error();
  const auto mcu = mcu_size(header->subsampling);
  if (!mcu) return None{};
  auto orientation = read_orientation(path);
  if (!orientation) return orientation.error();
  const uint32_t W = uint32_t(header->width), H = uint32_t(header->height);
  const bool swap = orientation_swaps_sides(*orientation);
  // The header must agree with the logical size the caller's rectangle was computed in, or the
  // mapping would hit the wrong pixels. A file stored 400 x 300 with orientation 6 has to be 300 x
  // 400 logically.
  if ((swap ? H : W) != logical_w || (swap ? W : H) != logical_h) return None{};
  return std::optional<JpegPlan>(JpegPlan{*orientation, W, H, mcu->first, mcu->second});
}

std::string scale_text(uint32_t d) { return "1/" + std::to_string(d); }

}  // namespace

Result<std::vector<uint8_t>> generate_center_crop_thumbnail(const std::string& path, uint32_t aspect_width,
                                                            uint32_t aspect_height, uint32_t size,
                                                            uint8_t quality) {
  const uint8_t q = clamp_quality(quality);
  if (size == 0) return make_error("缩略图尺寸必须大于 0");
  auto dims = image_dimensions(path);
  if (!dims) return dims.error();
  const auto [W, H] = *dims;
  if (W == 0 || H == 0) return make_error("invalid image dimensions");
  // The rectangle is in upright pixels of the full-size photo; both paths start from it.
  const PixelRect centre = center_crop_rect(W, H, aspect_width, aspect_height);

  if (!is_camera_raw_path(path) && has_jpeg_extension(path)) {
    // A failed read is not an error here: the general path below gets its chance with the file.
    if (auto jpeg = read_jpeg_bytes(path)) {
      auto plan = plan_jpeg_path(path, *jpeg, W, H);
      if (!plan) return plan.error();
      if (plan->has_value()) {
        const JpegPlan& p = **plan;
        const PixelRect raw = logical_rect_to_stored(p.orientation, p.stored_w, p.stored_h, centre);
        const PixelRect aligned =
            align_rect_to_mcu(raw.x, raw.y, raw.width, raw.height, p.mcu_w, p.mcu_h, p.stored_w, p.stored_h);
        // Alignment can move the rectangle. If the picture's centre is no longer inside, the piece
        // would show the wrong part, and the whole photo is decoded instead.
        if (!centre_in_raw_rect(p.orientation, p.stored_w, p.stored_h, W, H, aligned)) {
          ZV_LOG_DEBUG(kImageUtilsLogTarget, "[gpr] 列表封面 ROI：MCU 对齐后未包含画面中心，回退");
        } else {
          auto piece = cut_and_decode(*jpeg, aligned, p.orientation, size, true,
                                      {"JPEG 中心裁块失败: ", "列表封面 ROI 解压失败: ", "列表封面 ROI RGB 尺寸不匹配"});
          if (!piece) return piece.error();
          ZV_LOG_DEBUG(kImageUtilsLogTarget,
                       "[gpr] 列表封面 JPEG ROI: " + path + " | logical_crop=(" + std::to_string(centre.x) + "," +
                           std::to_string(centre.y) + "," + std::to_string(centre.width) + "x" +
                           std::to_string(centre.height) + ") raw_crop=(" + std::to_string(aligned.x) + "," +
                           std::to_string(aligned.y) + " " + std::to_string(aligned.width) + "x" +
                           std::to_string(aligned.height) + ") scale=" + scale_text(piece->denominator));
          // The exact sides of the centre rectangle go along with the pixels, because the piece
          // has block-aligned, scaled sides whose proportions can differ.
          return fit_and_encode_jpeg(DecodedImage::from_rgb8(std::move(piece->image)), centre.width,
                                     centre.height, size, q);
        }
      }
    }
  }

  // Chooses how large to decode the whole photo so that the crop comes out at about size pixels.
  // For 4000 x 3000 cut to 3000 x 3000 at size 300, D = 4000 * 300 / 3000 = 400, and the crop in
  // the 400 x 300 picture is 300 wide. D never exceeds the photo's own long edge, and 64-bit
  // arithmetic keeps L * size from overflowing.
  const uint64_t L = std::max(W, H);
  const uint64_t m = std::max<uint64_t>(std::max(centre.width, centre.height), 1);
  const uint64_t D = std::clamp<uint64_t>(L * size / m, std::min<uint64_t>(size, L), L);
  auto decoded = open_image_within(path, uint32_t(D));
  if (!decoded) return decoded.error();
  const uint64_t dw = decoded->width, dh = decoded->height;
  if (dw == 0 || dh == 0) return make_error("解码后图片尺寸为 0");
  // Carries the rectangle over to the decoded size: x = 500 of 4000 becomes 50 of 400. Limiting
  // the origin to the last pixel first leaves dw - x at 1 or more, which the clamp of the width
  // needs as a valid upper bound.
  const uint64_t x = std::min<uint64_t>(uint64_t(centre.x) * dw / W, dw - 1);
  const uint64_t y = std::min<uint64_t>(uint64_t(centre.y) * dh / H, dh - 1);
  const uint64_t w = std::clamp<uint64_t>(uint64_t(centre.width) * dw / W, 1, dw - x);
  const uint64_t h = std::clamp<uint64_t>(uint64_t(centre.height) * dh / H, 1, dh - y);
  DecodedImage cut = crop(to_rgba8(*decoded), uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h));
  return fit_and_encode_jpeg(cut, centre.width, centre.height, size, q);
}

Result<CropRegionResult> crop_image_region_to_jpeg(const std::string& path, float x, float y, float width,
                                                   float height, const std::string& output_path,
                                                   uint8_t quality) {
  // Written as a negated comparison so that NaN is refused too; it fails any >= test.
  if (!(width >= 1.0f) || !(height >= 1.0f)) return make_error("裁切宽高无效");
  const uint8_t q = clamp_quality(quality);
  auto dims = image_dimensions(path);
  if (!dims) return dims.error();
  const auto [W, H] = *dims;
  if (W == 0 || H == 0) return make_error("图片尺寸无效");
  // Maps any float to a valid pixel index: NaN and negative values become 0, and values at or past
  // the limit the last pixel. With a limit of 100, 90.7 gives 90 and 250 gives 99.
  auto to_origin = [](float v, uint32_t limit) {
    const uint32_t o = std::isnan(v) ? 0 : round_u32(std::max(0.0f, std::floor(v)));
    return o >= limit ? limit - 1 : o;
  };
  const uint32_t x0 = to_origin(x, W), y0 = to_origin(y, H);
  // Rounded up and then cut at the picture's edge: with W = 100, x0 = 90 and a width of 20.2, 21
  // is reduced to 10. Since x0 is at most W - 1, a pixel is left even in the corner.
  const uint32_t cw = std::min(std::max(round_u32(std::ceil(width)), 1u), W - x0);
  const uint32_t ch = std::min(std::max(round_u32(std::ceil(height)), 1u), H - y0);

  // Unlike in the thumbnail, a read error ends the call; only an empty result leads to the general
  // path.
  auto read = try_read_jpeg_bytes(path);
  if (!read) return read.error();
  if (read->has_value()) {
    const std::vector<uint8_t>& jpeg = **read;
    auto again = image_dimensions(path);
    if (!again) return again.error();
    std::optional<JpegPlan> plan;
    // A zero side leaves the plan empty, so the general path handles the file.
    if (again->first != 0 && again->second != 0) {
      auto planned = plan_jpeg_path(path, jpeg, again->first, again->second);
      if (!planned) return planned.error();
      plan = *planned;
    }
    if (plan) {
      const JpegPlan& p = *plan;
      const PixelRect raw = logical_rect_to_stored(p.orientation, p.stored_w, p.stored_h, {x0, y0, cw, ch});
      const PixelRect aligned =
          align_rect_to_mcu(raw.x, raw.y, raw.width, raw.height, p.mcu_w, p.mcu_h, p.stored_w, p.stored_h);
      // The test uses the middle of the selection, not of the picture, because the selection may
      // lie anywhere.
      if (!point_in_raw_rect(p.orientation, p.stored_w, p.stored_h, float(x0) + float(cw) * 0.5f,
                             float(y0) + float(ch) * 0.5f, aligned)) {
        ZV_LOG_DEBUG(kImageUtilsLogTarget, "[gpr] 框选补检 ROI：MCU 对齐后未包含框选中心，回退");
      } else {
        auto piece = cut_and_decode(jpeg, aligned, p.orientation, 8192, false,
                                    {"JPEG 框选裁块失败: ", "框选 ROI 解压失败: ", "框选 ROI RGB 尺寸不匹配"});
        if (!piece) return piece.error();
        // The file shows the aligned blocks, not the exact selection, so the area actually covered
        // is mapped back to upright pixels and reported. Callers that place things found in the
        // JPEG onto the photo have to use this area.
        const FloatRect area = stored_rect_to_logical(p.orientation, p.stored_w, p.stored_h, aligned);
        auto encoded = encode_jpeg(piece->image, float(q), 2);
        if (!encoded) return encoded.error();
        if (auto written = write_output_file(output_path, *encoded); !written) return written.error();
        ZV_LOG_DEBUG(kImageUtilsLogTarget,
                     "[gpr] 框选补检 JPEG ROI: " + path + " | logical=(" + std::to_string(x0) + "," +
                         std::to_string(y0) + "," + std::to_string(cw) + "x" + std::to_string(ch) + ") raw_mcu=(" +
                         std::to_string(aligned.x) + "," + std::to_string(aligned.y) + " " +
                         std::to_string(aligned.width) + "x" + std::to_string(aligned.height) + ") out=" +
                         std::to_string(piece->image.width) + "x" + std::to_string(piece->image.height) +
                         " scale=" + scale_text(piece->denominator));
        return CropRegionResult{area.x, area.y, area.width, area.height, piece->image.width, piece->image.height};
      }
    }
  }

  // A camera RAW file is developed at full size; the general decoder would
  // only find the camera's small embedded preview, if anything.
  auto decoded = is_camera_raw_path(path) ? open_image_within(path, std::max(W, H)) : open_image(path);
  if (!decoded) return decoded.error();
  const uint32_t dw = decoded->width, dh = decoded->height;
  if (dw == 0 || dh == 0) return make_error("解码后图片尺寸为 0");
  auto logical = image_dimensions(path);
  if (!logical) return logical.error();
  // The decoded picture may differ in size from the logical one, so the selection is scaled per
  // axis; the lower limit of 1 avoids a division by zero.
  const float sx = float(dw) / float(std::max(logical->first, 1u));
  const float sy = float(dh) / float(std::max(logical->second, 1u));
  // Origins are rounded down and sizes up, so partly covered pixels tend to be kept: at a factor
  // of 0.5, x0 = 101 becomes 50 and a width of 101 becomes 51. The limits keep at least one pixel
  // and stay inside the picture.
  const uint32_t dx = std::min(round_u32(std::floor(float(x0) * sx)), dw - 1);
  const uint32_t dy = std::min(round_u32(std::floor(float(y0) * sy)), dh - 1);
  const uint32_t dcw = std::min(std::max(round_u32(std::ceil(float(cw) * sx)), 1u), dw - dx);
  const uint32_t dch = std::min(std::max(round_u32(std::ceil(float(ch) * sy)), 1u), dh - dy);
  auto encoded = encode_jpeg(to_rgb8(crop(*decoded, dx, dy, dcw, dch)), float(q), 2);
  if (!encoded) return encoded.error();
  if (auto written = write_output_file(output_path, *encoded); !written) return written.error();
  // No block alignment took place here, so the area is the selection after clamping, while the
  // JPEG size is in decoded pixels.
  return CropRegionResult{double(x0), double(y0), double(cw), double(ch), dcw, dch};
}

}  // namespace zv::image_ops
