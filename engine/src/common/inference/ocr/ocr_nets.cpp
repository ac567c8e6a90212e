#include "common/inference/ocr/ocr_nets.hpp"

#include "common/inference/onnx_env.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/system/system_info.hpp"

namespace zv {
namespace {

template <typename Make>
Result<std::unique_ptr<OnnxSession>> build(Make make) {
  const EpKind ep = onnx_ep_policy::preferred_ep("ocr");
  try {
    Ort::SessionOptions options;
    Status configured = onnx_runtime::configure_session_builder(options, ep, true);
    if (!configured.ok()) return configured.error();
    return std::make_unique<OnnxSession>(make(options), ep,
                                         onnx_runtime::intra_op_threads(ep, true, system::physical_core_count()));
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

Status finish_recognition(OcrNet& net, Result<std::unique_ptr<OnnxSession>> session) {
  if (!session.ok()) return session.error();
  if (!*session) return make_error("crnn_net session not initialized");
  ocr_det_rec_split::set_net_session(net, std::move(session).value());
  net.output_names = net.session->output_names();
  const std::string table = net.session->metadata("character");
  if (table.empty()) return make_error("crnn_net character not initialized");
  net.characters.clear();
  size_t start = 0;
  while (start <= table.size()) {
    const size_t nl = table.find('\n', start);
    net.characters.push_back(table.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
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
  net.input_names = session->input_names();
  net.session = std::move(session);
}

}  // namespace ocr_det_rec_split

namespace base_net {

Status init_model_from_file(OcrNet& net, const std::string& path) {
  return finish_recognition(net, ocr_det_rec_split::build_ocr_session_from_file(path));
}

Status init_model_from_memory(OcrNet& net, std::span<const uint8_t> bytes) {
  return finish_recognition(net, ocr_det_rec_split::build_ocr_session_from_memory(bytes));
}

}  // namespace base_net
}  // namespace zv
