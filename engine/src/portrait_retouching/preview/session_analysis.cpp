#include "portrait_retouching/preview/session_analysis.hpp"

#include "common/log/log.hpp"

namespace zv::retouch_preview {

namespace {
constexpr const char* kTarget = "zorvik_ai_native::portrait_retouching::orchestration::session_manager";
}

Result<FaceInferenceCache> analyse_session_photo(const params::PortraitModels&, const Rgb8Image& rgb) {
  ZV_LOG_INFO(kTarget, "[cache] 人脸分析未接入，按无人脸处理: " + std::to_string(rgb.width) + "x" +
                           std::to_string(rgb.height));
  return FaceInferenceCache{};
}

}  // namespace zv::retouch_preview
