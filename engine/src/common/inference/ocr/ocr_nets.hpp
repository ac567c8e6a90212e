#pragma once

// The text-recognition networks as the model registry loads them: each
// holds its session and the session's input names; a recognition network
// also its output names and the character table from the model metadata.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"

namespace zv {

struct OcrNet {
  std::unique_ptr<OnnxSession> session;
  std::vector<std::string> input_names;
  std::vector<std::string> output_names;
  std::vector<std::string> characters;  // recognition network only
};

// One detection network (run under its own lock) and two recognition networks.
struct DetRecPipeline {
  std::array<OcrNet, 2> rec;
  std::mutex det_mu;
  OcrNet det;
};

struct OcrLite {
  OcrNet det, cls, rec;
};

namespace ocr_det_rec_split {
// A session for the OCR models: provider preferred_ep("ocr"), OCR threads.
Result<std::unique_ptr<OnnxSession>> build_ocr_session_from_file(const std::string& path);
Result<std::unique_ptr<OnnxSession>> build_ocr_session_from_memory(std::span<const uint8_t> bytes);
void set_net_session(OcrNet& net, std::unique_ptr<OnnxSession> session);
}  // namespace ocr_det_rec_split

namespace base_net {
Status init_model_from_file(OcrNet& net, const std::string& path);
Status init_model_from_memory(OcrNet& net, std::span<const uint8_t> bytes);
}  // namespace base_net

}  // namespace zv
