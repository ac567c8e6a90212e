#pragma once

// The plain steps around one text-recognition call: the size limit of the
// photo, the detection scale, the line filter and the JSON text of a batch.

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "ocr_lite/db_net.hpp"

namespace zv::ocr {

// One read line: untrimmed text, recognition and detection confidence.
struct OcrTextLine {
  std::string text;
  float text_score = 0.0f;
  float box_score = 0.0f;
};

// Unchanged when the long side is at most 2800; otherwise scaled (triangle
// filter) so that the long side is 2048, each side rounded, at least 1.
Rgb8Image limit_ocr_image_size(Rgb8Image image);

// Detection size of an image of w x h padded to pw x ph: the long side at
// most 1024 (+ 100 padding), both sides multiples of 32, at least 32.
db_net::DetScale detection_scale(uint32_t w, uint32_t h, uint32_t pw, uint32_t ph);

// Best-read first (stable, NaN with the sign clear before every number);
// drops blank lines and single characters read below 0.35. `path` only
// names the image in the log.
std::vector<std::string> filter_text_boxes(std::vector<OcrTextLine> lines, const std::string& path);

// Compact JSON array of strings, Chinese unescaped; fails on text that is
// not UTF-8.
Result<std::string> lines_json(const std::vector<std::string>& lines);

}  // namespace zv::ocr
