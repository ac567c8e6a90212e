#include "common/inference/guarded_run.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/log/log.hpp"

namespace zv::model_registry {
namespace {

// The handle of `id` when it has `kind`.
std::optional<ModelHandle> handle_of(std::string_view id, ModelKind kind) {
  auto h = get_model_handle(id);
  if (!h || h->kind != kind) return std::nullopt;
  return h;
}

Status rebuild_single(std::string_view model_id, const source::Single& src, const std::string& provider) {
  auto session = build_session_from_source(model_id, src.model_path, src.relative_key);
  if (!session.ok()) return session.error();
  SlotPtr slot = session_slot(model_id);
  if (!slot) return make_error("模型会话槽不存在: " + std::string(model_id));
  slot->replace(std::move(session).value());
  log::info(kLogTarget, "[onnx] " + std::string(model_id) + " 已重建 " + provider + " 会话");
  return ok_status();
}

Status rebuild_live_portrait(const source::LivePortrait& src) {
  auto h = handle_of("live_portrait", ModelKind::LivePortrait);
  if (!h) return make_error("live_portrait 未加载");
  auto& models = *h->live_portrait;
  for (size_t i = 0; i < models.parts.size(); ++i) {
    auto session = load_live_portrait_part(src.folder, LivePortraitModels::kParts[i]);
    if (!session.ok()) return session.error();
    models.parts[i]->replace(std::move(session).value());
  }
  if (models.landmark) {
    auto session = load_live_portrait_part(src.folder, "landmark.onnx");
    if (!session.ok()) return session.error();
    models.landmark->replace(std::move(session).value());
  }
  log::info(kLogTarget, "[onnx] live_portrait 已重建 CPU 会话");
  return ok_status();
}

}  // namespace

Status rebuild_session(std::string_view model_id) {
  const std::string provider(ep_name(onnx_ep_policy::preferred_ep(model_id)));
  const auto src = model_source(model_id);
  if (!src) return make_error("模型来源未登记: " + std::string(model_id));

  if (const auto* single = std::get_if<source::Single>(&*src)) return rebuild_single(model_id, *single, provider);
  if (const auto* ner = std::get_if<source::ChineseNer>(&*src)) {
    auto session = build_session_from_source(model_id, ner->model_path, ner->relative_key);
    if (!session.ok()) return session.error();
    auto h = handle_of("chinese_ner", ModelKind::ChineseNer);
    if (!h) return make_error("chinese_ner 未加载");
    h->ner->slot->replace(std::move(session).value());
    log::info(kLogTarget, "[onnx] chinese_ner 已重建 " + provider + " 会话");
    return ok_status();
  }
  if (const auto* sr = std::get_if<source::SuperResolution>(&*src)) {
    auto session = build_session_from_source(model_id, sr->model_path, sr->relative_key);
    if (!session.ok()) return session.error();
    auto h = handle_of("super_resolution", ModelKind::SuperResolution);
    if (!h) return make_error("super_resolution 未加载");
    h->slot->replace(std::move(session).value());
    log::info(kLogTarget, "[onnx] super_resolution 已重建 " + provider + " 会话");
    return ok_status();
  }
  if (const auto* lp = std::get_if<source::LivePortrait>(&*src)) return rebuild_live_portrait(*lp);

  auto config = ocr_lite_config();
  if (!config.ok()) return config.error();
  clear_ocr_lanes();
  remove_model_handle("ocr");
  remove_model_handle("ocr_fast");
  return load_ocr(*config);
}

}  // namespace zv::model_registry
