#pragma once

// Operations 66 and 67: the photographer's strokes painted onto an image
// file, written back as a JPEG or returned as packed pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"
#include "zorvik/bridge/wire_codec.hpp"

namespace zv::optimal_group_photo {

// Strokes in preview pixels, scaled to the image; `original_path` is read
// only for restore strokes and gives the EXIF. The file is replaced whole,
// so a failure keeps the earlier one even when source and output are the
// same. Quality 0 → 1, above 100 → 100. Errors: "未提供修图笔触", the
// decoder's, "open original for restore: …", the encoder's, "无法写入文件 …".
Result<std::string> clone_stamp_apply(std::string source_path, std::string original_path,
                                      std::vector<bridge::OgpCloneStampStroke> strokes, std::string output_path,
                                      uint32_t jpeg_quality, float preview_width, float preview_height);

// Strokes in image pixels; the painted image as PackedRgba.
Result<bridge::Bytes> clone_stamp_preview(std::string source_path, std::string original_path,
                                          std::vector<bridge::OgpCloneStampStroke> strokes);

}  // namespace zv::optimal_group_photo
