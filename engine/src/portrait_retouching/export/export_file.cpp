/*
 * Turns a finished 8-bit image into one file on disk. The output path's extension picks the
 * encoder and, for a camera RAW name, a new final path; the image is encoded in memory and then
 * handed to replace_file_contents in a single write. On the JPEG branch the source's EXIF is
 * spliced in between encoding and writing, and a failure there costs the metadata but not the
 * export. Encoder and write failures come back as errors.
 */
#include "portrait_retouching/export/export_file.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/image/exif_transfer.hpp"
#include "common/image/exiv2_support.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/export/export_geometry.hpp"

namespace zv::retouch_export {

namespace {

constexpr uint32_t kSubsampling444 = 0;

// A path without an extension counts as "jpg". The lambda takes unsigned char because std::tolower
// is undefined for negative values, which a plain char can hold for non-ASCII bytes.
std::string lower_extension(const std::string& path) {
  std::string ext = image_utils::file_extension(path).value_or("jpg");
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// The JPEG with the source's EXIF in its APP1, or the error that stopped it.
Result<std::vector<uint8_t>> with_source_exif(const std::vector<uint8_t>& jpeg, const std::string& source_path,
                                              std::optional<uint32_t> width, std::optional<uint32_t> height) {
  const auto exif = image_utils::read_exif_from_file(source_path);
  if (!exif) return jpeg;  // a source without EXIF gives a file without EXIF
  auto block = image_utils::rebuild_exif(*exif, width, height);
  if (!block) return block.error();
  // Nothing was left to carry over, so no APP1 segment is inserted.
  if (block->empty()) return jpeg;
  return image_utils::insert_exif_app1(jpeg, *block);
}

}  // namespace

ExportFormat export_format(const std::string& output_path) {
  return lower_extension(output_path) == "png" ? ExportFormat::Png : ExportFormat::Jpeg;
}

std::string export_final_path(const std::string& output_path) {
  // "/out/a.tif" keeps its name although JPEG bytes go into it; the rename is for RAW extensions.
  if (export_format(output_path) == ExportFormat::Jpeg && image_utils::is_camera_raw_path(output_path))
    return std::filesystem::path(output_path).replace_extension("jpg").string();
  return output_path;
}

Result<std::string> write_export_file(const Rgb8Image& image, const std::string& source_path,
                                      const std::string& output_path, uint32_t jpeg_quality,
                                      uint32_t working_width, uint32_t working_height) {
  const ExportFormat format = export_format(output_path);
  const std::string final_path = export_final_path(output_path);
  if (final_path != output_path)
    ZV_LOG_INFO(kServiceTarget, "导出路径 RAW→JPEG: " + output_path + " -> " + final_path);
  const auto t0 = std::chrono::steady_clock::now();
  // Called after a successful write on both branches, so the time covers encoding, EXIF and the
  // write, and a failed export logs none.
  auto log_encode = [&t0] {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    ZV_LOG_INFO(kServiceTarget, "[perf] 导出-编码: " + std::to_string(ms) + " ms");
  };
  if (format == ExportFormat::Png) {
    auto png = image_utils::encode_png_rgb8(image);
    if (!png) return make_error("无法保存图像 " + final_path + ": " + png.message());
    if (auto written = image_utils::replace_file_contents(final_path, *png); !written)
      return make_error("无法保存图像 " + final_path + ": " + written.message());
    log_encode();
    return final_path;
  }
  auto jpeg = image_utils::encode_jpeg(image, float(image_utils::clamp_quality(jpeg_quality)), kSubsampling444);
  if (!jpeg) return jpeg.error();
  // A difference in one side passes both sizes on: a 12 × 10 image from a 20 × 10 working size
  // gives w = 12 and h = 10.
  const bool resized = image.width != working_width || image.height != working_height;
  const std::optional<uint32_t> w = resized ? std::optional(image.width) : std::nullopt;
  const std::optional<uint32_t> h = resized ? std::optional(image.height) : std::nullopt;
  // The EXIF goes in before the one write, so the file appears complete.
  auto bytes = with_source_exif(*jpeg, source_path, w, h);
  if (!bytes) ZV_LOG_WARN(kServiceTarget, "写入EXIF元数据失败: " + bytes.message());
  // Refers to whichever buffer is to be written, so bytes and jpeg must both outlive it.
  const std::vector<uint8_t>& out = bytes ? *bytes : *jpeg;
  if (auto written = image_utils::replace_file_contents(final_path, out); !written)
    return make_error("无法写入文件 " + final_path + ": " + written.message());
  log_encode();
  return final_path;
}

}  // namespace zv::retouch_export
