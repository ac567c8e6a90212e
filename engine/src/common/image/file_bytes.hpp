#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::image_utils {

using Bytes = std::vector<uint8_t>;

// Whole content of a file. Errors: "无法打开文件 <path>: <io error>" (a
// folder included), "无法读取文件 <path>: <io error>".
Result<Bytes> read_file_bytes(const std::string& path);

// read_file_bytes for a picture: an empty file is "图片文件为空 <path>".
Result<Bytes> read_image_bytes(const std::string& path);

// Offset of the JPEG start-of-image marker FF D8: at 0, or the first one
// starting within the first 64 KiB (with one more byte after it). None for
// bytes that begin with another format's signature (PNG, GIF, BMP, TIFF,
// WebP), whatever their body holds.
std::optional<size_t> find_jpeg_soi(std::span<const uint8_t> bytes);

// The file's bytes from its start-of-image marker on; "非 JPEG 魔数 <path>"
// when there is none.
Result<Bytes> read_jpeg_bytes(const std::string& path);

// As read_jpeg_bytes, but nothing (not an error) for a camera RAW path or a
// file without a marker; only a read failure is an error.
Result<std::optional<Bytes>> try_read_jpeg_bytes(const std::string& path);

// Text of the last OS error, as the I/O error texts use it.
std::string io_error_text(int err);

}  // namespace zv::image_utils
