/*
 * Turns a photo file, or a cut-out the caller already holds, into a finished picture returned as
 * pixels or JPEG bytes, or written to a file. Work that starts from a file goes through
 * matted_cutout first; the tile function skips the model and renders the caller's bytes directly.
 * Failures travel as Result or Status values and end the run at the step that met them, so the
 * output file is touched only after encoding has succeeded. Requested output sizes are checked
 * against the pixel limit before a picture of that size is allocated.
 */
#include "portrait_matting/service.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/image/file_replace.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "portrait_matting/matting.hpp"
#include "portrait_matting/memory.hpp"
#include "portrait_matting/postprocess.hpp"
#include "portrait_matting/print_resolution.hpp"
#include "portrait_matting/size_limits.hpp"

namespace zv::portrait_matting {

namespace {

// The post-processed cut-out of one image file: the front half every file
// operation shares.
Result<RgbaImage> matted_cutout(const std::string& image_path, std::optional<float> edge_adjust) {
  // Cheap checks come first: a missing model is reported before the file is touched, and the
  // memory guard judges the probed width and height, so a photo too large for memory is refused
  // before its pixels are decoded.
  auto model = portrait_matting_handle();
  if (!model.ok()) return model.error();
  auto size = image_utils::image_dimensions(image_path);
  if (!size.ok()) return size.error();
  if (Status s = check_matting_memory(size->first, size->second); !s.ok()) return s.error();
  auto decoded = image_utils::open_image(image_path);
  if (!decoded.ok()) return decoded.error();
  auto cut = infer_matting_mask(*model, std::move(*decoded));
  if (!cut.ok()) return cut.error();
  return postprocess_matting_output(std::move(*cut), edge_adjust);
}

// The lower-case extension without its dot; "png" when there is none.
std::string output_extension(const std::string& path) {
  // "a.JPG" gives "jpg". "photo" and "photo." both give "png", so a path without an extension
  // passes the PNG check in portrait_matting_image and has to be caught there separately.
  std::string e = std::filesystem::path(path).extension().string();
  if (e.empty() || e == ".") return "png";
  e.erase(0, 1);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes of a non-ASCII extension can be where char is signed.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e;
}

// Wraps the cause of a failed write together with the path, so write errors read like the encoding
// errors reported through save_image_error.
Status write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (Status s = image_utils::replace_file_contents(path, bytes); !s.ok()) return save_image_error(path, s.message());
  return ok_status();
}

}  // namespace

Result<Rgb8Image> run_portrait_matting(const std::string& image_path, std::optional<float> edge_adjust,
                                       const MattingRender& options) {
  auto cut = matted_cutout(image_path, edge_adjust);
  if (!cut.ok()) return cut.error();
  const RgbaImage picture = std::move(*cut);
  return render_matting_rgb(picture, options);
}

Result<std::vector<uint8_t>> encode_jpeg_with_dpi(Rgb8Image picture, uint32_t width, uint32_t height,
                                                  uint32_t quality, uint32_t dpi) {
  // Zero is raised to 1 before anything else, so the limit check, the comparison and the resize
  // all work on the same size; 0 x 0 yields a 1 x 1 JPEG.
  const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  if (Status s = check_picture_size(w, h); !s.ok()) return s.error();
  // A picture already at the requested size goes to the encoder unresampled. Otherwise width and
  // height scale independently, so the aspect ratio follows the request, not the picture.
  if (picture.width != w || picture.height != h) {
    picture = image_utils::resize(picture, w, h, image_utils::ResizeFilter::Lanczos3);
  }
  return image_utils::encode_jpeg_with_dpi(picture, float(std::min(quality, 100u)), jfif_density(dpi));
}

Result<std::string> portrait_matting_image(const std::string& image_path, const std::string& output_path,
                                           uint32_t jpeg_quality, std::optional<float> edge_adjust,
                                           const MattingRender& options, const PrintSize& print) {
  auto cut = matted_cutout(image_path, edge_adjust);
  if (!cut.ok()) return cut.error();
  const SubjectTransform t = subject_transform(options.subject_dx, options.subject_dy, options.subject_scale);
  // Resolved while the cut-out still has its size, since both branches below empty or move it. The
  // crop is applied after the subject is moved, so it is measured in the picture's coordinates and
  // does not follow the subject.
  const auto crop = resolve_crop(options.crop_x, options.crop_y, options.crop_w, options.crop_h, cut->width,
                                 cut->height);
  const std::string ext = output_extension(output_path);
  const MattingBackground& bg = options.background;
  const BackgroundKind kind = background_kind(bg);
  if (kind != BackgroundKind::None) {
    if (ext != "jpg" && ext != "jpeg") return make_error("带背景时请使用 .jpg 扩展名");
    // Reading r, g and b without a test relies on background_kind answering None when one of them
    // is absent. The cut-out is released right after compositing, so it does not sit in memory
    // during the encode.
    Rgb8Image rgb = composite_rgb(*cut, kind, Rgb{*bg.r, *bg.g, *bg.b}, bg, t);
    *cut = RgbaImage{};
    if (crop) rgb = crop_rgb(rgb, *crop);
    auto jpeg = image_utils::encode_jpeg(rgb, float(std::min(jpeg_quality, 100u)), 0);
    if (!jpeg.ok()) return jpeg.error();
    // The resolution depends on the final pixel count, so it is worked out after the crop and
    // stamped into the bytes already encoded. Without a value the JPEG is written as encoded.
    if (const auto dpi = print_dpi(rgb.width, rgb.height, print)) {
      jpeg = stamp_jpeg_dpi(std::move(*jpeg), *dpi);
      if (!jpeg.ok()) return save_image_error(output_path, jpeg.message());
    }
    if (Status s = write_file(output_path, *jpeg); !s.ok()) return s.error();
  } else {
    if (ext != "png") return make_error("无背景时请使用 .png 扩展名");
    // With an identity transform the cut-out is moved rather than redrawn, which saves a second
    // photo-sized buffer.
    RgbaImage out = t.identity() ? std::move(*cut) : transform_subject(*cut, t);
    if (crop) out = crop_rgba(out, *crop);
    // The format comes from the file's extension: a path without one names none.
    if (std::filesystem::path(output_path).extension().empty()) {
      return save_image_error(output_path, "无法从文件扩展名确定图像格式");
    }
    // A whole photo's cut-out: the fast bands, as for the other photo-sized PNGs.
    auto png = image_utils::encode_png_rgba8(out.data, out.width, out.height, image_utils::PngSpeed::Fast);
    if (!png.ok()) return save_image_error(output_path, png.message());
    if (const auto dpi = print_dpi(out.width, out.height, print)) {
      png = stamp_png_dpi(std::move(*png), *dpi);
      if (!png.ok()) return save_image_error(output_path, png.message());
    }
    if (Status s = write_file(output_path, *png); !s.ok()) return s.error();
  }
  // Reached only on success, when the branch's picture and encoded bytes have already gone out of
  // scope.
  system::trim_working_set();
  ZV_LOG_INFO(kServiceLogTarget, "人像抠图完成: " + image_path + " -> " + output_path);
  return std::string(kMattingCompletedText);
}

Result<std::vector<uint8_t>> portrait_matting_render_bytes(const std::string& image_path, uint32_t jpeg_quality,
                                                           std::optional<float> edge_adjust,
                                                           const MattingRender& options, uint32_t out_width,
                                                           uint32_t out_height, uint32_t dpi) {
  // The same limit is checked again in encode_jpeg_with_dpi; testing it here refuses an oversized
  // request before the costly inference.
  if (Status s = check_picture_size(std::max(out_width, 1u), std::max(out_height, 1u)); !s.ok()) return s.error();
  auto picture = run_portrait_matting(image_path, edge_adjust, options);
  if (!picture.ok()) return picture.error();
  auto jpeg = encode_jpeg_with_dpi(std::move(*picture), out_width, out_height, jpeg_quality, dpi);
  if (!jpeg.ok()) return jpeg.error();
  system::trim_working_set();
  return jpeg;
}

Result<std::vector<uint8_t>> portrait_matting_render_id_photo_tile_jpeg_from_rgba(
    const bridge::ArgBytes& rgba, uint32_t width, uint32_t height, uint32_t jpeg_quality,
    const MattingRender& options, uint32_t out_width, uint32_t out_height, uint32_t dpi) {
  if (width == 0 || height == 0) return make_error("预览 RGBA 尺寸无效");
  const uint64_t pixels = uint64_t(width) * height;
  // Two 32-bit sizes always multiply within 64 bits, but the byte count is four times that. Below
  // 2^62 pixels, pixels * 4 cannot wrap, so the length comparison that follows is exact.
  if (pixels >= (uint64_t(1) << 62)) return make_error("预览 RGBA 尺寸溢出");
  // RgbaView carries no length, so this comparison is what keeps the renderer's reads inside the
  // caller's bytes.
  if (rgba.size() != pixels * 4) return make_error("预览 RGBA 字节长度不匹配");
  if (Status s = check_picture_size(width, height); !s.ok()) return s.error();
  if (Status s = check_picture_size(std::max(out_width, 1u), std::max(out_height, 1u)); !s.ok()) return s.error();
  // The view borrows the caller's bytes without copying them, so rgba must stay alive and
  // unchanged until rendering returns.
  Rgb8Image picture = render_matting_rgb(RgbaView(rgba.data(), width, height), options);
  return encode_jpeg_with_dpi(std::move(picture), out_width, out_height, jpeg_quality, dpi);
}

}  // namespace zv::portrait_matting
