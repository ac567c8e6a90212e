/*
 * Creates ONNX sessions for the OCR networks and reads the character table a recognition network
 * carries in its metadata. File and memory sources differ only in how the session is constructed;
 * options, provider choice and error handling are shared. Det and cls networks need only a session
 * and its input names, while recognition networks go on to the table. Failures come back as
 * results with a message.
 */
#include "common/inference/ocr/ocr_nets.hpp"

#include <filesystem>
#include <optional>

#include "common/inference/error_text.hpp"
#include "common/inference/onnx_env.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/system/system_info.hpp"
#include "zorvik/bridge/wire_codec.hpp"

namespace zv {
namespace {

// `make` receives the configured options and constructs the session from its source. The provider
// is read once, so the options, the thread count and the value recorded in the session agree.
// Exceptions thrown while constructing become errors here.
template <typename Make>
Result<std::unique_ptr<OnnxSession>> build(Make make) {
  const EpKind ep = onnx_ep_policy::preferred_ep("ocr");
  try {
    Ort::SessionOptions options;
    Status configured = onnx_runtime::configure_session_builder(options, ep, true);
    if (!configured.ok()) return configured.error();
    return std::make_unique<OnnxSession>(make(options), ep,
                                         onnx_runtime::intra_op_threads(ep, true, system::physical_core_count()));
  } catch (const std::exception& e) {
    return make_error(e.what());
  }
}

// The session must be in the net before the table is read, because read_character_table looks it
// up there.
Status finish_recognition(OcrNet& net, Result<std::unique_ptr<OnnxSession>> session) {
  if (!session.ok()) return error_text::with_context("Ort error", session.error());
  ocr_det_rec_split::set_net_session(net, std::move(session).value());
  auto table = crnn_net::read_character_table(net);
  if (!table.ok()) return table.error();
  net.characters = std::move(table).value();
  return ok_status();
}

}  // namespace

namespace ocr_det_rec_split {

Result<std::unique_ptr<OnnxSession>> build_ocr_session_from_file(const std::string& path) {
  return build([&](Ort::SessionOptions& o) { return std::make_unique<Ort::Session>(onnx_runtime::env(), path.c_str(), o); });
}

Result<std::unique_ptr<OnnxSession>> build_ocr_session_from_memory(std::span<const uint8_t> bytes) {
  return build([&](Ort::SessionOptions& o) {
    return std::make_unique<Ort::Session>(onnx_runtime::env(), bytes.data(), bytes.size(), o);
  });
}

void set_net_session(OcrNet& net, std::unique_ptr<OnnxSession> session) {
  // Must come before the move, which leaves `session` null.
  net.input_names = session->input_names();
  net.session = std::move(session);
}

}  // namespace ocr_det_rec_split

namespace crnn_net {

// "a\nb" gives "#", "a", "b", " ". A trailing newline adds an empty entry, and an empty value
// gives "#", "", " ". Empty pieces stay because dropping one would shift the index of every later
// character.
std::vector<std::string> character_table(std::string_view value) {
  std::vector<std::string> table;
  // Only a capacity estimate: 11 bytes reserve int(2.8) + 2 = 4 slots, and the vector grows if
  // more are needed.
  table.reserve(size_t(float(value.size()) / 3.9f) + 2);
  table.emplace_back("#");
  size_t start = 0;
  for (;;) {
    const size_t nl = value.find('\n', start);
    table.emplace_back(value.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  table.emplace_back(" ");
  return table;
}

Result<std::vector<std::string>> read_character_table(OcrNet& net) {
  if (!net.session) return make_error("crnn_net session not initialized");
  Ort::AllocatorWithDefaultOptions alloc;
  // Declared outside the try blocks so that a metadata failure and a lookup failure can report
  // different messages.
  std::optional<Ort::ModelMetadata> meta;
  try {
    meta.emplace(net.session->ort().GetModelMetadata());
  } catch (const Ort::Exception&) {
    return make_error("crnn_net metadata not initialized");
  }
  try {
    auto value = meta->LookupCustomMetadataMapAllocated("character", alloc);
    // A model without the key yields null rather than an exception.
    if (!value) return make_error("crnn_net character not initialized");
    const std::string_view text(value.get());
    if (!wire::is_valid_utf8(text)) return make_error("crnn_net character not initialized");
    // The view points into `value`, which is freed on return; the table holds its own copies of
    // the pieces.
    return character_table(text);
  } catch (const Ort::Exception&) {
    return make_error("crnn_net character not initialized");
  }
}

}  // namespace crnn_net

namespace base_net {

Status init_model_from_file(OcrNet& net, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    return error_text::with_context("Ort error", "File at `" + path + "` does not exist");
  }
  return finish_recognition(net, ocr_det_rec_split::build_ocr_session_from_file(path));
}

Status init_model_from_memory(OcrNet& net, std::span<const uint8_t> bytes) {
  return finish_recognition(net, ocr_det_rec_split::build_ocr_session_from_memory(bytes));
}

}  // namespace base_net
}  // namespace zv
