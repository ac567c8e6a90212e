/*
 * Runs the smart replacement as standalone operations that take paths or raw pixels and give back
 * packed RGBA or a written file. The two that return pixels decode their inputs here and call
 * smart_replace_into, one on a base reduced to a working size and one on the caller's buffer. The
 * two that write files leave decoding and replacing to decode_base_and_donor and differ in how
 * they save the picture. Failures at each step are returned to the caller, and the registrations
 * at the end bind the functions to their operation names.
 */
#include "optimal_group_photo/smart_replace_ops.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "api/operation_registry.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/region_replace.hpp"
#include "optimal_group_photo/result_files.hpp"
#include "optimal_group_photo/smart_replace.hpp"

namespace zv::optimal_group_photo {

namespace {

constexpr uint32_t kReplaceFaceJpegQuality = 98;

std::string face_box_text(const bridge::FaceDetection& face) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%.1f,%.1f) %.1fx%.1f conf=%.3f", face.box.x, face.box.y, face.box.width,
                face.box.height, face.score);
  return buf;
}

// Keeps a scaled side at one pixel or more, so a very narrow picture cannot end up with an empty
// side.
uint32_t rounded_px(double v) { return uint32_t(std::max(1.0, std::round(v))); }

// A path without an extension counts as jpg and so takes the JPEG route. Lowering just A to Z
// keeps the test independent of the locale.
bool wants_png(const std::string& path) {
  std::string ext = image_utils::file_extension(path).value_or("jpg");
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == "png";
}

Status write_rgb_png(const Rgb8Image& picture, const std::string& path) {
  // The PNG is encoded completely in memory first, so an encoding error returns before the output
  // path is touched.
  auto png = image_utils::encode_png_rgb8(picture);
  if (!png) return png.error();
  auto written = image_utils::replace_file_contents(path, *png);
  if (!written) return make_error("无法写入文件 " + path + ": " + written.message());
  return ok_status();
}

}  // namespace

// An 8000x6000 photo has a limit of 4000, so the scale is 0.5 and the result 4000x3000. A
// 2500x2000 photo lies below its limit of 3000 and is kept with scale 1. One factor serves both
// sides, which preserves the proportions up to rounding.
SmartReplaceWorkingSize smart_replace_working_size(uint32_t width, uint32_t height) {
  const uint32_t limit = preview_long_edge(width, height);
  const uint32_t longer = std::max(width, height);
  if (longer <= limit) return {width, height, 1.0f};
  const float s = float(limit) / float(longer);
  return {std::min(limit, rounded_px(double(width) * s)), rounded_px(double(height) * s), s};
}

Result<bridge::Bytes> prepare_smart_replace_crop(std::string base_path, std::string donor_path,
                                                 bridge::FaceDetection target_face, bridge::FaceDetection donor_face) {
  auto base = image_utils::open_image(base_path);
  if (!base) return base.error();
  auto donor = image_utils::open_image(donor_path);
  if (!donor) return donor.error();
  const SmartReplaceWorkingSize work = smart_replace_working_size(base->width, base->height);
  // The target face must follow the base into the reduced size, or its box would point at the
  // wrong place. The donor photo is not resized, so its face keeps its coordinates.
  if (work.width != base->width || work.height != base->height) {
    *base = image_utils::resize(*base, work.width, work.height, image_utils::ResizeFilter::Lanczos3);
    target_face = scale_face(target_face, work.scale, work.scale);
  }
  auto replaced =
      smart_replace_into(base_path, donor_path, to_rgb8(std::move(*base)), std::move(*donor), target_face, donor_face);
  if (!replaced) return replaced.error();
  return image_utils::pack_rgba(*replaced);
}

Result<bridge::Bytes> smart_replace_on_rgba(bridge::Bytes base_rgba, uint32_t width, uint32_t height,
                                            std::string donor_path, bridge::FaceDetection target_face,
                                            bridge::FaceDetection donor_face) {
  // Within 64 bits for any two u32 sides; a zero side leaves no face to replace.
  const uint64_t need = uint64_t(width) * 4 * height;
  if (width == 0 || height == 0 || base_rgba.size() < need) return make_error("invalid base_rgba length");
  // Can only drop trailing bytes, since a shorter buffer was refused above. A 100x50 picture needs
  // 20000 bytes; anything after them goes before the buffer becomes the image's pixels.
  base_rgba.resize(need);
  DecodedImage base{width, height, PixelLayout::Rgba8, std::move(base_rgba)};
  auto donor = image_utils::open_image(donor_path);
  if (!donor) return donor.error();
  // No path: the landmark cache knows this picture by its pixels.
  auto replaced = smart_replace_into("", donor_path, to_rgb8(std::move(base)), std::move(*donor), target_face, donor_face);
  if (!replaced) return replaced.error();
  return image_utils::pack_rgba(*replaced);
}

Result<std::string> live_portrait_replace_face(std::string base_path, std::string donor_path,
                                               bridge::FaceDetection target_face, bridge::FaceDetection donor_face,
                                               int32_t, std::string output_path) {
  const auto start = std::chrono::steady_clock::now();
  // Reading the dimensions first lets an unreadable base fail before the costly work. The text
  // made from them serves the log lines only; the replacement does not use it.
  auto size = image_utils::image_dimensions(base_path);
  if (!size) return size.error();
  const std::string dims = std::to_string(size->first) + "x" + std::to_string(size->second);
  log::info(kOgpLogTarget, "[live_portrait] replace_face enter base=" + dims + " paths base=" + base_path +
                               " src=" + donor_path + " out=" + output_path);
  log::info(kOgpLogTarget, "[live_portrait] tgt box=" + face_box_text(target_face));
  log::info(kOgpLogTarget, "[live_portrait] donor box=" + face_box_text(donor_face));
  auto picture = decode_base_and_donor(base_path, donor_path, target_face, donor_face);
  if (!picture) return picture.error();
  ZV_LOG_DEBUG(kOgpLogTarget, "[ogp_fuse_trace] replace_face: fused_rgb_out=" + std::to_string(picture->width) + "x" +
                                  std::to_string(picture->height) + " (应与底图一致)");
  // The PNG writer receives just pixels and a path, while the JPEG writer also gets the base's
  // path for its metadata. The empty long-edge option leaves the JPEG at full size.
  if (wants_png(output_path)) {
    if (Status s = write_rgb_png(*picture, output_path); !s) return s.error();
  } else {
    auto written = save_result_jpeg(*picture, output_path, std::nullopt, kReplaceFaceJpegQuality, base_path);
    if (!written) return written.error();
  }
  log::info(kOgpLogTarget,
            "[live_portrait] 换脸完成 total=" + zv::ms_since(start) + " ms out=" + output_path + " size=" + dims);
  return std::string("ok");
}

Result<std::string> crop_replace_region(std::string base_path, std::string donor_path,
                                        bridge::FaceDetection target_face, bridge::FaceDetection donor_face,
                                        std::string output_path, uint32_t max_long_edge, uint32_t jpeg_quality) {
  // Same replacement as live_portrait_replace_face, without its size probe and logging.
  auto picture = decode_base_and_donor(base_path, donor_path, target_face, donor_face);
  if (!picture) return picture.error();
  // The JPEG writer is used whatever the output extension says. A long edge of 0 becomes an empty
  // option, meaning no limit, and the writer's own result is passed on as the operation's.
  return save_result_jpeg(*picture, output_path,
                          max_long_edge == 0 ? std::nullopt : std::optional<uint32_t>(max_long_edge), jpeg_quality,
                          base_path);
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_prepare_smart_replace_crop, zv::optimal_group_photo::prepare_smart_replace_crop);
ZV_OPERATION_WORK(optimal_group_photo_smart_replace_on_rgba, zv::optimal_group_photo::smart_replace_on_rgba);
ZV_OPERATION_WORK(optimal_group_photo_live_portrait_replace_face, zv::optimal_group_photo::live_portrait_replace_face);
ZV_OPERATION_WORK(optimal_group_photo_crop_replace_region, zv::optimal_group_photo::crop_replace_region);
