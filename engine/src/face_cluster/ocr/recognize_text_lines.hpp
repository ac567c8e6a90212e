#pragma once

// The recognition stage of one photo: its line images read by the
// recognition nets of one pipeline, one short-lived worker thread per net
// when there are two lines or more, the answers put back in line order.

#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/ocr/ocr_nets.hpp"
#include "common/result.hpp"
#include "ocr_lite/crnn_net.hpp"

namespace zv::ocr {

// Error code of a stage that met a net whose lock an earlier holder left
// by a fault: the caller rebuilds the pipeline instead of failing for good.
inline constexpr const char* kPoisonedNet = "ocr_poisoned_net";

// One line per image, in image order. Failures: the recogniser's text,
// "OCR rec worker panicked", "OCR rec result channel closed", "OCR missing
// rec result", "OCR rec job send: ...", or code kPoisonedNet.
Result<std::vector<crnn_net::RecognizedLine>> recognize_text_lines(const DetRecPipeline& pipeline,
                                                                   const std::vector<Rgb8Image>& images);

}  // namespace zv::ocr
