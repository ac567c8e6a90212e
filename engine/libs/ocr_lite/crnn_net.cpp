/*
 * Turns line crops into text: each crop is scaled to a height of 48, written as a normalised
 * planar tensor and run through the net's session, and the output scores are decoded into
 * characters and a mean score. Batches go one crop at a time, so nothing is shared between crops
 * but the net. The tensor's width follows each crop's own shape, and the output's shape is checked
 * before decoding starts.
 */
#include "ocr_lite/crnn_net.hpp"

#include <cmath>
#include <limits>

#include "common/image/resample.hpp"
#include "ocr_lite/ocr_error.hpp"

namespace zv::crnn_net {
namespace {

constexpr uint32_t kHeight = 48;
constexpr float kMean = 127.5f;
constexpr float kScale = 1.0f / 127.5f;

}  // namespace

uint32_t input_width(uint32_t w, uint32_t h) {
  const float width = float(w) * (float(kHeight) / float(h));
  // The negated test also sends NaN to 0. A crop of 1 x 100 gives 0.48, which passes here but
  // truncates to 0.
  if (!(width > 0.0f)) return 0;
  if (width >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(width);
}

RecognizedLine ctc_decode(const std::vector<float>& scores, size_t steps, size_t classes,
                          const std::vector<std::string>& table) {
  RecognizedLine line;
  float sum = 0.0f;
  uint32_t count = 0;
  size_t previous = 0;
  for (size_t t = 0; t < steps; ++t) {
    // Both bounds are clamped to the scores, so a step past their end sees no class and counts as
    // blank.
    const size_t begin = std::min(t * classes, scores.size());
    const size_t end = std::min(begin + classes, scores.size());
    size_t best = 0;
    float best_value = std::numeric_limits<float>::lowest();
    for (size_t k = begin; k < end; ++k) {
      if (scores[k] > best_value) {
        best_value = scores[k];
        best = k - begin;
      }
    }
    if (best != 0 && best < table.size() && (t == 0 || best != previous)) {
      line.text += table[best];
      sum += best_value;
      ++count;
    }
    // Recorded for blanks and classes beyond the table too: with best classes 1, 0, 1 the blank
    // resets the comparison and the character is kept twice.
    previous = best;
  }
  line.text_score = sum / float(count);  // NaN when nothing was kept
  return line;
}

Result<RecognizedLine> recognize_line(OcrNet& net, const Rgb8Image& crop) {
  if (!net.session) return ocr_lite::session_not_initialized();
  if (crop.width == 0 || crop.height == 0) return RecognizedLine{};
  const uint32_t width = input_width(crop.width, crop.height);
  if (width == 0) return RecognizedLine{};
  const Rgb8Image resized = (crop.width == width && crop.height == kHeight)
                                ? crop
                                : image_utils::resize(crop, width, kHeight, image_utils::ResizeFilter::Triangle);
  const size_t plane = size_t(width) * kHeight;
  FloatTensor input{{1, 3, int64_t(kHeight), int64_t(width)}, std::vector<float>(plane * 3)};
  // Byte v becomes v / 127.5 - 1, so 0 maps to -1 and 255 to 1.
  const float shift = kMean * kScale;
  for (size_t c = 0; c < 3; ++c) {
    float* out = input.data.data() + plane * c;
    for (size_t i = 0; i < plane; ++i) out[i] = float(resized.data[i * 3 + c]) * kScale - shift;
  }
  auto outputs = net.session->run_f32({input});
  if (!outputs.ok()) return ocr_lite::ort_error(outputs.message());
  if (outputs->empty() || (*outputs)[0].shape.size() < 3) {
    return ocr_lite::ort_error("recognition output has fewer than three dimensions");
  }
  const FloatTensor& out = (*outputs)[0];
  const auto steps = size_t(std::max<int64_t>(out.shape[1], 0));
  const auto classes = size_t(std::max<int64_t>(out.shape[2], 0));
  // Without this check a short buffer would decode as a line cut off early instead of an error.
  if (out.data.size() < steps * classes) return ocr_lite::ort_error("recognition output holds too few values");
  return ctc_decode(out.data, steps, classes, net.characters);
}

Result<std::vector<RecognizedLine>> recognize_lines(OcrNet& net, const std::vector<Rgb8Image>& crops) {
  std::vector<RecognizedLine> lines;
  lines.reserve(crops.size());
  for (const auto& crop : crops) {
    auto line = recognize_line(net, crop);
    if (!line.ok()) return line.error();
    lines.push_back(std::move(line).value());
  }
  return lines;
}

}  // namespace zv::crnn_net
