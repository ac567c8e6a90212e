/*
 * Decodes whole JPEGs, or only the region around a face or an inpaint area. Both region paths cut
 * whole MCU blocks out of the compressed bytes, decompress just that cut and colour manage it with
 * the bytes of the full file. The face path answers on the stored grid together with the cut's
 * origin; the inpaint path also turns the piece upright and trims it to the requested pixels. An
 * empty optional means the region decode does not apply: the face path hands that to its caller,
 * the inpaint path answers it with a full decode.
 */
#include "common/image/region_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_color.hpp"
#include "common/image/region_geometry.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"

namespace zv::image_utils {

namespace {

// Converting a NaN or an out-of-range double to int64_t is undefined, so both are handled before
// the cast. double(max) rounds up to 2^63, which is why the upper test must be >= and not >.
// Rounding goes down, not towards zero: -0.5 gives -1.
int64_t floor_i64(float v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(double(v));
  if (f <= double(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
  if (f >= double(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  return int64_t(f);
}

// The cut JPEG colour-managed with the source's profile: a lossless crop
// keeps no APP segments, so the source's bytes carry the profile and EXIF.
Result<Rgb8Image> to_srgb_like_source(Rgb8Image piece, std::span<const uint8_t> source_jpeg) {
  return jpeg_color::convert_jpeg_to_srgb(std::move(piece), source_jpeg);
}

}  // namespace

Result<Rgb8Image> decode_jpeg_file(const std::string& path) {
  auto jpeg = read_jpeg_bytes(path);
  if (!jpeg) return jpeg.error();
  return decode_jpeg_bytes_srgb(*jpeg);
}

// The box is read on the stored grid: no orientation is applied to it or to the result. Errors are
// kept for failing reads, headers, cuts and decodes; a file the method does not suit gives an
// empty optional.
Result<std::optional<FaceRoi>> decode_face_roi_for_fusion(const std::string& path, uint32_t expected_width,
                                                          uint32_t expected_height, float box_x, float box_y,
                                                          float box_width, float box_height) {
  auto read = try_read_jpeg_bytes(path);
  if (!read) return read.error();
  if (!read->has_value()) return std::optional<FaceRoi>{};
  // A reference into `read`, which must stay alive to the end: the colour step needs these bytes
  // again after the cut.
  const std::vector<uint8_t>& jpeg = **read;
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return turbojpeg_error(nullptr);
  // Lossless JPEG stores no DCT coefficients, so there are no blocks to cut without decoding.
  if (jpeg_is_lossless(jpeg)) {
    ZV_LOG_DEBUG(kImageUtilsLogTarget, "[ogp] ROI 跳过：无损 JPEG " + path);
    return std::optional<FaceRoi>{};
  }
  auto header = read_jpeg_header(tj.get(), jpeg);
  if (!header) return header.error();
  const auto mcu = mcu_size(header->subsampling);
  if (!mcu) {
    ZV_LOG_DEBUG(kImageUtilsLogTarget, "[ogp] ROI 跳过：未知 JPEG subsamp " + path);
    return std::optional<FaceRoi>{};
  }
  const uint32_t W = uint32_t(header->width), H = uint32_t(header->height);
  // The box only makes sense on a picture of the expected size. A 6000x4000 header against an
  // expected 4000x6000, as with swapped sides, is refused here too.
  if (W != expected_width || H != expected_height) {
    log::warn(kImageUtilsLogTarget, "[ogp] ROI 跳过：JPEG 头 " + std::to_string(W) + "x" + std::to_string(H) +
                                        " 与逻辑尺寸 " + std::to_string(expected_width) + "x" +
                                        std::to_string(expected_height) + " 不一致 " + path);
    return std::optional<FaceRoi>{};
  }
  // An empty box counts as 1 pixel. In a 6000x4000 picture a 300x400 face gives 6 * 400 + 1024 =
  // 3424; a 100 pixel face gives 1624, raised to 2048. In a 1500x1000 picture the cap of 1470 wins
  // even over the 2048 minimum.
  const float bw = std::max(box_width, 1.0f), bh = std::max(box_height, 1.0f);
  const float side = std::min(0.98f * float(std::max(W, H)), std::max(6.0f * std::max(bw, bh) + 1024.0f, 2048.0f));
  const float cx = box_x + bw / 2.0f, cy = box_y + bh / 2.0f;
  const int64_t x0f = floor_i64(cx - side / 2.0f), y0f = floor_i64(cy - side / 2.0f);
  const int64_t side_i = int64_t(std::ceil(side));
  // A start left of or above the picture shortens the square instead of shifting it, so the far
  // edge stays put: start -500 with side 2048 becomes start 0 with width 1548.
  int64_t sw = side_i + std::min<int64_t>(x0f, 0), sh = side_i + std::min<int64_t>(y0f, 0);
  const int64_t x0 = std::max<int64_t>(x0f, 0), y0 = std::max<int64_t>(y0f, 0);
  // Trims at the far edge: start 5000 with width 2048 in 6000 leaves 1000. A square starting past
  // the edge gets a negative size here, which the next steps raise to 1.
  if (x0 + std::max<int64_t>(sw, 1) > int64_t(W)) sw = int64_t(W) - x0;
  if (y0 + std::max<int64_t>(sh, 1) > int64_t(H)) sh = int64_t(H) - y0;
  sw = std::max<int64_t>(sw, 1);
  sh = std::max<int64_t>(sh, 1);
  const int64_t mw = mcu->first, mh = mcu->second;
  // A lossless cut has to start on a block boundary, so the origin goes down and the far edge up.
  // With 16 pixel blocks, 1000 to 3048 becomes 992 to 3056, a width of 2064. The far edge may stop
  // at W or H, where the last block can be partial.
  const int64_t ax = std::min<int64_t>(x0, W) / mw * mw, ay = std::min<int64_t>(y0, H) / mh * mh;
  const int64_t ex = std::min<int64_t>((x0 + sw + mw - 1) / mw * mw, W);
  const int64_t ey = std::min<int64_t>((y0 + sh + mh - 1) / mh * mh, H);
  const int64_t cw = std::max<int64_t>(std::max<int64_t>(ex - ax, 0), mw);
  const int64_t ch = std::max<int64_t>(std::max<int64_t>(ey - ay, 0), mh);
  // Clamping can leave a cut that misses the face, so the centre of the box as given, without the
  // 1 pixel minimum, must fall inside it. The far edges are exclusive.
  const float ccx = box_x + box_width / 2.0f, ccy = box_y + box_height / 2.0f;
  if (!(float(ax) <= ccx && ccx < float(ax + cw) && float(ay) <= ccy && ccy < float(ay + ch))) {
    ZV_LOG_DEBUG(kImageUtilsLogTarget, "[ogp] ROI：MCU 对齐后裁块不包含人脸中心，跳过");
    return std::optional<FaceRoi>{};
  }
  auto cut = lossless_crop(jpeg, uint32_t(ax), uint32_t(ay), uint32_t(cw), uint32_t(ch), "JPEG 无损裁块失败: ");
  if (!cut) return cut.error();
  TjHandle tj2(TjHandle::Kind::Decompress);
  if (!tj2) return turbojpeg_error(nullptr);
  // The size to decompress comes from the cut's own header, not from the size asked for.
  auto piece_header = read_jpeg_header(tj2.get(), *cut);
  if (!piece_header) return piece_header.error();
  auto rgb = decompress_rgb(tj2.get(), *cut, piece_header->width, piece_header->height, "ROI 解压失败: ");
  if (!rgb) return rgb.error();
  Rgb8Image piece{uint32_t(piece_header->width), uint32_t(piece_header->height), std::move(*rgb)};
  if (!piece.consistent()) return make_error("ROI RGB 尺寸不匹配");
  auto srgb = to_srgb_like_source(std::move(piece), jpeg);
  if (!srgb) return srgb.error();
  ZV_LOG_DEBUG(kImageUtilsLogTarget, "[ogp] JPEG ROI 融合解码: " + path + " | crop=(" + std::to_string(ax) + "," +
                                         std::to_string(ay) + " " + std::to_string(cw) + "x" + std::to_string(ch) +
                                         ") full=" + std::to_string(W) + "x" + std::to_string(H) +
                                         " MCU=" + std::to_string(mw) + "x" + std::to_string(mh));
  // The origin is that of the block-aligned cut, which usually lies a little left of and above the
  // square computed from the box.
  return std::optional<FaceRoi>(FaceRoi{std::move(*srgb), uint32_t(ax), uint32_t(ay)});
}

namespace {

// The lossless path; nothing means "use the fallback".
Result<std::optional<InpaintRoi>> inpaint_via_crop(const std::string& path, uint32_t x, uint32_t y, uint32_t width,
                                                   uint32_t height) {
  using None = std::optional<InpaintRoi>;
  // A failed read counts as "use the fallback" here, unlike in the face path. Errors that end the
  // whole request come only from the picture's dimensions, a decoder handle, the cut's header and
  // the colour conversion.
  auto read = try_read_jpeg_bytes(path);
  if (!read || !read->has_value()) return None{};
  const std::vector<uint8_t>& jpeg = **read;
  auto upright = image_dimensions(path);
  if (!upright) return upright.error();
  if (upright->first == 0 || upright->second == 0) return None{};
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return turbojpeg_error(nullptr);
  if (jpeg_is_lossless(jpeg)) return None{};
  auto header = read_jpeg_header(tj.get(), jpeg);
  if (!header) return None{};
  const auto mcu = mcu_size(header->subsampling);
  if (!mcu) return None{};
  auto orientation = read_orientation(path);
  if (!orientation) return None{};
  const uint32_t W = uint32_t(header->width), H = uint32_t(header->height);
  const bool swap = orientation_swaps_sides(*orientation);
  // The upright size must equal the stored size, with sides swapped where the orientation does so:
  // 6000x4000 stored under Rotate90 has to be 4000x6000 upright. Otherwise the mapping below would
  // pick the wrong pixels.
  if ((swap ? std::pair{H, W} : std::pair{W, H}) != *upright) return None{};
  const PixelRect raw = map_rect_to_raw(*orientation, W, H, x, y, width, height);
  const PixelRect aligned =
      align_rect_to_mcu(raw.x, raw.y, raw.width, raw.height, mcu->first, mcu->second, W, H);
  // Mapping clips the rectangle to the picture, so a request mostly outside it can end in a cut
  // without its centre; the full decode takes those.
  if (!point_in_raw_rect(*orientation, W, H, float(x) + float(width) / 2.0f, float(y) + float(height) / 2.0f,
                         aligned))
    return None{};
  // No error prefix, because the text is dropped in favour of the fallback.
  auto cut = lossless_crop(jpeg, aligned.x, aligned.y, aligned.width, aligned.height, "");
  if (!cut) return None{};
  TjHandle tj2(TjHandle::Kind::Decompress);
  if (!tj2) return turbojpeg_error(nullptr);
  auto piece_header = read_jpeg_header(tj2.get(), *cut);
  if (!piece_header) return piece_header.error();
  auto rgb = decompress_rgb(tj2.get(), *cut, piece_header->width, piece_header->height);
  if (!rgb) return None{};
  Rgb8Image piece{uint32_t(piece_header->width), uint32_t(piece_header->height), std::move(*rgb)};
  if (!piece.consistent()) return None{};
  auto srgb = to_srgb_like_source(std::move(piece), jpeg);
  if (!srgb) return srgb.error();
  Rgb8Image oriented = apply_orientation(std::move(*srgb), *orientation);
  // The aligned cut is larger than the request or equal to it. Its upright bounding box says where
  // the turned piece sits, so the request can be cut out at (x - origin.x, y - origin.y).
  const FloatRect origin = map_rect_to_logical(*orientation, W, H, aligned.x, aligned.y, aligned.width,
                                               aligned.height);
  Rgb8Image out = scale_then_crop(oriented, float(origin.x), float(origin.y), float(origin.width),
                                  float(origin.height), x, y, width, height);
  ZV_LOG_DEBUG(kImageUtilsLogTarget, "[ogp] inpaint JPEG ROI " + path + " | logical=(" + std::to_string(x) + "," +
                                         std::to_string(y) + "," + std::to_string(width) + "x" +
                                         std::to_string(height) + ") decoded_origin=(" +
                                         std::to_string(origin.x) + "," + std::to_string(origin.y) + ") out=" +
                                         std::to_string(out.width) + "x" + std::to_string(out.height));
  return std::optional<InpaintRoi>(InpaintRoi{std::move(out), x, y, true});
}

}  // namespace

Result<InpaintRoi> decode_jpeg_roi_for_inpaint(const std::string& path, uint32_t x, uint32_t y, uint32_t width,
                                               uint32_t height) {
  // Checked first, since the geometry helpers would raise a zero size to 1 pixel and return a
  // picture.
  if (width == 0 || height == 0) return make_error("裁切区域尺寸为 0");
  auto fast = inpaint_via_crop(path, x, y, width, height);
  // An error from the fast path is final; only its empty answer leads on to the full decode.
  if (!fast) return fast.error();
  if (fast->has_value()) return std::move(**fast);
  auto decoded = open_image(path);
  if (!decoded) return decoded.error();
  if (decoded->width == 0 || decoded->height == 0) return make_error("解码后图片尺寸为 0");
  auto logical = image_dimensions(path);
  if (!logical) return logical.error();
  const Rgb8Image full = to_rgb8(*decoded);
  const uint32_t dw = full.width, dh = full.height;
  // The decoded picture may differ in size from the reported dimensions, so the request is scaled
  // to it. At half size, x = 101 floors to 50 and width 33 rises to 17: rounding outwards keeps
  // partly covered pixels. The limits hold the crop inside the picture, and dw - 1 relies on the
  // empty-picture check above.
  const float sx = float(dw) / float(std::max(logical->first, 1u));
  const float sy = float(dh) / float(std::max(logical->second, 1u));
  const uint32_t cx = std::min(uint32_t(std::floor(sx * float(x))), dw - 1);
  const uint32_t cy = std::min(uint32_t(std::floor(sy * float(y))), dh - 1);
  const uint32_t cw = std::min(std::max(uint32_t(std::ceil(sx * float(width))), 1u), dw - cx);
  const uint32_t ch = std::min(std::max(uint32_t(std::ceil(sy * float(height))), 1u), dh - cy);
  Rgb8Image piece = crop(full, cx, cy, cw, ch);
  // Origin and crop position are equal, so the offset is 0 and the whole piece is brought to the
  // requested size.
  Rgb8Image out = scale_then_crop(piece, float(x), float(y), float(width), float(height), x, y, width, height);
  ZV_LOG_DEBUG(kImageUtilsLogTarget, "[ogp] inpaint ROI fallback " + path + " | logical=(" + std::to_string(x) +
                                         "," + std::to_string(y) + "," + std::to_string(width) + "x" +
                                         std::to_string(height) + ") dec=(" + std::to_string(cx) + "," +
                                         std::to_string(cy) + "," + std::to_string(cw) + "x" + std::to_string(ch) +
                                         ") out=" + std::to_string(out.width) + "x" + std::to_string(out.height));
  return InpaintRoi{std::move(out), x, y, false};
}

}  // namespace zv::image_utils
