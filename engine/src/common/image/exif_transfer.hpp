#pragma once

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::image_utils {

// Largest EXIF block one APP1 segment can carry (65,535 − 8).
inline constexpr size_t kMaxExifBlock = 65527;

// The source's EXIF rebuilt for an upright sRGB export: Orientation and
// ColorSpace set to 1, the pixel-size tags replaced when both sizes are
// given, structural tags and the thumbnail dropped; big-endian TIFF ("MM").
// When the block would not fit one APP1 segment the maker note is dropped,
// and if it still does not fit the result is empty (no EXIF is written).
Result<std::vector<uint8_t>> rebuild_exif(const Exiv2::ExifData& source, std::optional<uint32_t> width,
                                          std::optional<uint32_t> height);

// Replaces the first APP1 after SOI and any APP0 segments, or inserts the
// EXIF right after SOI. Errors: "JPEG 数据过短，无法写入 EXIF" (< 2 bytes),
// "EXIF 数据过大" (block above kMaxExifBlock).
Result<std::vector<uint8_t>> insert_exif_app1(std::span<const uint8_t> jpeg, std::span<const uint8_t> exif);

// rebuild_exif with both sizes, then insert_exif_app1 (bytes unchanged when
// the rebuilt block had to be dropped).
Result<std::vector<uint8_t>> embed_exif_in_jpeg_bytes(std::span<const uint8_t> jpeg, const Exiv2::ExifData& source,
                                                      uint32_t width, uint32_t height);

// Rewrites the JPEG file with the source's rebuilt EXIF. A symbolic link is
// followed and kept; a file with several hard links is rewritten in place,
// any other through a temporary file renamed over it (mode and owner kept).
// A source that cannot be opened or has no EXIF leaves the JPEG untouched
// and succeeds. Errors: "无法打开文件 <path>: …", "无法读取文件 <path>: …",
// "无法写入文件 <path>: …" (a read-only target included), "非 JPEG 魔数 <path>"
// (a target that does not start with a JPEG marker).
Status copy_exif_from_source(const std::string& source_path, const std::string& jpeg_path,
                             std::optional<uint32_t> width, std::optional<uint32_t> height);

}  // namespace zv::image_utils
