/*
 * Unloads models by id from the registry that loading fills. Outside the special cases, a release
 * drops the handle, the session slot and the recorded source together, while ocr and
 * super_resolution go through release functions of their own. The id lists decide what a call
 * accepts, and the api functions wrap these releases with fixed result texts. A session still held
 * through a copied handle lives on until that holder lets go.
 */
#include "common/inference/model_lists.hpp"

#include <algorithm>

#include "common/inference/model_registry.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/text_trim.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"

namespace zv::model_registry {
namespace {

template <size_t N>
std::vector<std::string> to_strings(const std::array<std::string_view, N>& ids) {
  return {ids.begin(), ids.end()};
}

}  // namespace

std::vector<std::string> basic_model_ids() { return to_strings(kBasicModelIds); }
std::vector<std::string> deferred_model_ids() { return to_strings(kDeferredModelIds); }

void release_entries(std::string_view model_id) {
  remove_model_handle(model_id);
  remove_session_slot(model_id);
  remove_model_source(model_id);
}

void clear_basic_models() {
  for (auto id : kBasicModelIds) release_entries(id);
  for (auto id : kDeferredModelIds) {
    if (id == "ocr") {
      release_ocr();
    } else {
      release_entries(id);
    }
  }
  onnx_ep_policy::clear_sticky(basic_model_ids());
  onnx_ep_policy::clear_sticky(deferred_model_ids());
  log::info(kLogTarget, "[onnx] 已清空基础与延后模型注册表");
}

void release_deferred(std::string_view model_id) {
  // A basic id such as face_mesh ends here too, with nothing released and no log line.
  if (std::find(kDeferredModelIds.begin(), kDeferredModelIds.end(), model_id) == kDeferredModelIds.end()) return;
  if (model_id == "ocr") {
    release_ocr();
  } else {
    release_entries(model_id);
    onnx_ep_policy::clear_sticky({std::string(model_id)});
  }
  log::info(kLogTarget, "已释放延后模型: " + std::string(model_id));
}

void release_optional(std::string_view model_id) {
  if (model_id != "face_restoration" && model_id != "super_resolution" && model_id != "portrait_matting") return;
  remove_model_handle(model_id);
  if (model_id == "super_resolution") {
    // Takes the place of the separate slot and source removal below; the handle is already gone by
    // then.
    forget_super_resolution();
  } else {
    remove_session_slot(model_id);
    remove_model_source(model_id);
  }
  log::info(kLogTarget, "已释放可选模型: " + std::string(model_id));
}

}  // namespace zv::model_registry

namespace zv::api {

void release_deferred_model(std::string_view model_id) {
  model_registry::release_deferred(text::trim_unicode(model_id));
  // Comes after the release so that memory the sessions just gave up can be trimmed as well.
  system::trim_working_set();
}

// Releases nothing: eye_classifier is in the basic list, so only the text is returned.
std::string release_eye_detection() { return "闭眼检测模型为基础模型，启动后常驻"; }

std::string release_face_restoration() {
  model_registry::release_optional("face_restoration");
  return "已释放人脸修复模型";
}

std::string release_inpaint() {
  model_registry::release_deferred("lama_inpaint");
  return "已释放涂抹消除模型";
}

std::string release_portrait_matting() {
  model_registry::release_optional("portrait_matting");
  return "已释放人像抠图模型";
}

std::string release_super_resolution() {
  model_registry::release_optional("super_resolution");
  return "已释放超分模型";
}

}  // namespace zv::api
