#pragma once

// Text-line recognition: one upright line image in, its text and
// confidence out, decoded greedily (best class per step, blanks dropped,
// repeats merged) through the net's character table.

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/ocr/ocr_nets.hpp"
#include "common/result.hpp"

namespace zv::crnn_net {

struct RecognizedLine {
  std::string text;
  float text_score = 0.0f;  // mean of the kept steps' maxima; NaN when none is kept
};

// The width a crop of w x h is scaled to at height 48 (w * (48 / h) in
// single precision, truncated). h must be above 0.
uint32_t input_width(uint32_t w, uint32_t h);

// Greedy decoding of `steps` x `classes` scores (step after step); class 0
// is the blank, classes at or beyond the table are never appended.
RecognizedLine ctc_decode(const std::vector<float>& scores, size_t steps, size_t classes,
                          const std::vector<std::string>& table);

// Reads one crop. An empty crop reads as an empty line (score 0) without a
// run. Fails with "Session not initialized" or "Ort error".
Result<RecognizedLine> recognize_line(OcrNet& net, const Rgb8Image& crop);

// One line per crop, in order; the first failure ends the call.
Result<std::vector<RecognizedLine>> recognize_lines(OcrNet& net, const std::vector<Rgb8Image>& crops);

}  // namespace zv::crnn_net
