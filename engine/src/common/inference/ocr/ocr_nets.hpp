#pragma once

// The text-recognition networks as the model registry loads them: each
// holds its session and the session's input names; a recognition network
// also its character table from the model metadata.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/inference/onnx_session.hpp"
#include "common/inference/poison_mutex.hpp"
#include "common/result.hpp"

namespace zv {

struct OcrNet {
  std::unique_ptr<OnnxSession> session;
  std::vector<std::string> input_names;
  // Recognition network only: "#" (the CTC blank), the metadata lines, " ".
  std::vector<std::string> characters;
};

// A network used by one caller at a time. A holder that fails while running
// it leaves the lock marked; the recognition callers then rebuild the
// pipeline instead of failing for good.
struct LockedOcrNet {
  PoisonMutex mu;
  OcrNet net;
};
using OcrNetPtr = std::shared_ptr<LockedOcrNet>;

// One detection network and at least one recognition network, each behind
// its own lock, shared by every call that picked this pipeline.
struct DetRecPipeline {
  OcrNetPtr det = std::make_shared<LockedOcrNet>();
  std::vector<OcrNetPtr> rec;
};

// The light engine built on demand when no pipeline lane is loaded; used
// whole under its holder's lock.
struct OcrLite {
  OcrNet det, cls, rec;
};

namespace ocr_det_rec_split {
// A session for the OCR models: provider preferred_ep("ocr"), OCR threads.
Result<std::unique_ptr<OnnxSession>> build_ocr_session_from_file(const std::string& path);
Result<std::unique_ptr<OnnxSession>> build_ocr_session_from_memory(std::span<const uint8_t> bytes);
// Records the new session's input names, then releases the old session.
void set_net_session(OcrNet& net, std::unique_ptr<OnnxSession> session);
}  // namespace ocr_det_rec_split

namespace crnn_net {
// The table from the metadata key "character": "#", every piece of the
// value cut at "\n" (empty pieces kept), then " ". Fails with
// "crnn_net session not initialized", "crnn_net metadata not initialized"
// or "crnn_net character not initialized".
Result<std::vector<std::string>> read_character_table(OcrNet& net);
// The same table built from a metadata value.
std::vector<std::string> character_table(std::string_view value);
}  // namespace crnn_net

namespace base_net {
// Builds the recognition session and reads its table. A missing file fails
// with "File at `path` does not exist" before the runtime is called. When
// the table cannot be read, the net keeps the new session and its old table.
Status init_model_from_file(OcrNet& net, const std::string& path);
Status init_model_from_memory(OcrNet& net, std::span<const uint8_t> bytes);
}  // namespace base_net

}  // namespace zv
