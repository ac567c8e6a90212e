/*
 * Looks up portrait models in the registry by id and passes on only handles of the expected kind,
 * failing early when the generator cannot be used.
 */
#include "portrait_retouching/params/portrait_models.hpp"

#include <string_view>

#include "common/inference/model_registry.hpp"

namespace zv::params {

namespace {

std::optional<ModelHandle> handle_of_kind(std::string_view id, ModelKind kind) {
  auto handle = model_registry::get_model_handle(id);
  // A kind mismatch ends up the same as an unknown id, so callers test one optional.
  if (!handle || handle->kind != kind) return std::nullopt;
  return handle;
}

}  // namespace

Result<PortraitModels> check_portrait_models() {
  const auto generator = handle_of_kind("portrait_generator", ModelKind::PlainSession);
  // The slot is tested too, because a handle of the right kind can still carry a null one.
  if (!generator || !generator->slot) return make_error("portrait_generator 未加载");
  PortraitModels models;
  models.portrait_generator = generator->slot;
  models.skin_seg = handle_of_kind("skin_seg", ModelKind::PlainSession);
  models.face_parsing = handle_of_kind("face_parsing", ModelKind::PlainSession);
  models.face_mesh = handle_of_kind("face_mesh", ModelKind::FaceMesh);
  models.rtmpose = handle_of_kind("rtmpose", ModelKind::RtmPose);
  models.fbbr = handle_of_kind("fbbr", ModelKind::PlainSession);
  return models;
}

}  // namespace zv::params
