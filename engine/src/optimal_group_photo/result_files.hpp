#pragma once

// Writers of the group-photo result files and the naming of output files.
// Both writers go through a temporary file renamed over the target, so a
// failed write never leaves a truncated file over an earlier export.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/image/png_encode.hpp"
#include "common/result.hpp"

namespace zv::optimal_group_photo {

// The longer side brought down to max_long_edge (Lanczos3, the other side
// floored, at least 1), quality 0 → 1 and above 100 → 100, the
// source's EXIF rebuilt with orientation 1 and the written pixel size (a
// cut-out is not the source's size). A missing or unusable source EXIF
// only logs a warning. The folder must exist. Returns "ok". Errors: the encoder's text,
// "无法写入文件 <path>: <system text>". `subsampling` is TurboJPEG's code
// (0, the default, is 4:4:4).
Result<std::string> save_result_jpeg(const Rgb8Image& image, const std::string& out_path,
                                     std::optional<uint32_t> max_long_edge, uint32_t quality,
                                     const std::string& source_path, uint32_t subsampling = 0);

// The size save_result_jpeg writes for a width × height picture.
std::pair<uint32_t, uint32_t> result_jpeg_size(uint32_t width, uint32_t height, std::optional<uint32_t> max_long_edge);

// The first width × height × 4 bytes as an RGBA8 PNG; the missing folders
// are made. Errors: the system's text for a folder that cannot be made,
// "invalid rgba size <w>x<h>" for a short list, "write png <path>: <text>"
// (also for a path not ending in .png).
Status save_rgba_png(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                     image_utils::PngSpeed speed = image_utils::PngSpeed::Default);

// * ? \ | / : < > " and control characters (below 32, 127 to 159) become
// "_"; trailing dots and blanks go; an empty name becomes "图层".
std::string sanitize_file_name(const std::string& name);

// Whether a name present in the folder counts as taken.
enum class ExistingFiles { Avoid, Replace };

// folder / name.ext, or name_2.ext, name_3.ext, ... for the first name that
// is not in `used_names` (nor, with Avoid, present in the folder); the
// chosen name is added to `used_names`. Leading dots of the extension are
// dropped.
std::string unique_output_path(const std::string& folder, const std::string& base_name, const std::string& extension,
                               std::set<std::string>& used_names, ExistingFiles existing = ExistingFiles::Avoid);

}  // namespace zv::optimal_group_photo
