/*
 * Turns failures into Error values with fixed wording, so callers supply only the id, cause or
 * size that varies. The wrappers with a context go through error_text::with_context and keep the
 * cause as a separate entry; the other builders join prefix and cause into one message with
 * make_error. Nothing is stored between calls.
 */
#include "common/inference/error_catalogue.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/inference/error_text.hpp"

namespace zv::errors {

Error io_error_with_context(std::string_view context, const std::error_code& io) {
  return error_text::with_context(context, io.message());
}

Error image_error_with_context(std::string_view context, std::string_view codec_error) {
  return error_text::with_context(context, codec_error);
}

Error utf8_error_with_context(std::string_view context, std::string_view utf8_error) {
  return error_text::with_context(context, utf8_error);
}

}  // namespace zv::errors

namespace zv::model_registry {

Error session_slot_missing_error(std::string_view id) { return make_error("模型会话槽不存在: " + std::string(id)); }
Error model_source_missing_error(std::string_view id) { return make_error("模型来源未登记: " + std::string(id)); }
Error ocr_lite_memory_init_error(std::string_view cause) {
  return make_error("OCR init_models_from_memory: " + std::string(cause));
}
Error ocr_lite_init_error(std::string_view cause) { return make_error("OCR init_models: " + std::string(cause)); }

}  // namespace zv::model_registry

namespace zv::system {

Error gpu_init_thread_error(const std::error_code& io) { return make_error("启动 GPU 初始化线程失败: " + io.message()); }

}  // namespace zv::system

namespace zv::optimal_group_photo {

Error ai_selection_size_error(uint32_t width, uint32_t height) {
  // Adding 15 in 64 bits keeps a side near the uint32_t maximum from wrapping to a small one. 60
  // gives 75 / 16 * 16 = 64; 0 gives 0 and is lifted to 16, so the division below never meets a
  // zero.
  auto round16 = [](uint32_t side) {
    const uint64_t r = (static_cast<uint64_t>(side) + 15) / 16 * 16;
    return r < 17 ? uint64_t{16} : r;
  };
  const double w = static_cast<double>(round16(width));
  const double h = static_cast<double>(round16(height));
  const double aspect = std::max(w, h) / std::min(w, h);
  // The small margin absorbs floating-point error at exactly 3: 10 x 40 becomes 16 x 48 and counts
  // as too small, while 10 x 60 becomes 16 x 64 and reports 4.0.
  if (aspect <= 3.000000001) return make_error("OGP_AI_SIZE:selection_too_small");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", aspect);
  return make_error(std::string("OGP_AI_SIZE:selection_aspect:") + buf);
}

}  // namespace zv::optimal_group_photo
