#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <exiv2/exif.hpp>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_ops {

// Logical (upright) size read from the header only.
Result<std::pair<uint32_t, uint32_t>> get_image_dimensions(const std::string& path);

// A photo decoded upright and shrunk (Lanczos3) until its longer side is at
// most max_side (never enlarged, at least 1 x 1), with the source's EXIF when
// it had any.
struct ShrunkPhoto {
  Rgb8Image image;
  std::optional<Exiv2::ExifData> exif;
};
Result<ShrunkPhoto> open_shrunk(const std::string& path, uint32_t max_side);
// open_shrunk of a photo already decoded (upright, as open_image gives it)
// from `path`, which gives the EXIF: the same pixels without a second decode.
ShrunkPhoto shrink_decoded(const std::string& path, const DecodedImage& photo, uint32_t max_side);
// The size open_shrunk gives a W x H photo.
std::pair<uint32_t, uint32_t> shrunk_size(uint32_t W, uint32_t H, uint32_t max_side);

// JPEG 4:2:0 of the shrunk photo at the clamped quality, its EXIF rebuilt
// for the new size with orientation 1.
Result<std::vector<uint8_t>> encode_thumbnail_jpeg(const ShrunkPhoto& photo, uint8_t quality);

// JPEG bytes (4:2:0) no larger than max_side on the longer side, never
// enlarged, carrying the source's EXIF (orientation 1, new pixel size).
// quality 0 -> 1, above 100 -> 100; max_side 0 gives a 1 x 1 JPEG.
Result<std::vector<uint8_t>> resize_image(const std::string& path, uint32_t max_side, uint8_t quality);

// copy_exif_from_source with the arguments unchanged.
Status copy_exif_to_jpeg_from_source(const std::string& source_path, const std::string& jpeg_path,
                                     std::optional<uint32_t> width, std::optional<uint32_t> height);

// A hard link at link_path to existing_path, or a copy when linking fails.
// Errors: "删除目标文件失败 …", "创建目录失败: …", "复制文件失败 …".
Status create_hard_link(const std::string& existing_path, const std::string& link_path);

// Why the photo at [path] could not be read, as a list of skipped photos
// names it: the system's cause when it cannot be opened ("<text> (os error
// N)"), "文件为空", "不是可识别的图片" when its first bytes name no
// format a decoder knows, else "图片已损坏或格式不受支持". Looks at the file:
// for a worker.
std::string unreadable_photo_reason(const std::string& path, const Error& failure);

// Writes bytes to a file, creating its parent folders; errors are the
// system's text.
Status write_output_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zv::image_ops
