#include "common/inference/model_registry.hpp"

#include <map>

#include "common/inference/poison_mutex.hpp"
#include "common/inference/runs_at_once.hpp"
#include "common/log/log.hpp"

namespace zv::model_registry {
namespace {

template <typename V>
struct Registry {
  PoisonMutex mu;
  std::map<std::string, V, std::less<>> map;
};

Registry<ModelHandle>& handles() {
  static Registry<ModelHandle> r;
  return r;
}
Registry<SlotPtr>& slots() {
  static Registry<SlotPtr> r;
  return r;
}
Registry<ModelSource>& sources() {
  static Registry<ModelSource> r;
  return r;
}

// The recovering registries go on with their data after a failed holder.
template <typename V>
PoisonMutex::Guard lock_recovering(Registry<V>& r, std::string_view name) {
  PoisonMutex::Guard g = r.mu.lock();
  if (r.mu.poisoned()) log::warn(kLogTarget, "[onnx] " + std::string(name) + " 锁已中毒，恢复后继续");
  return g;
}

template <typename V>
void erase(Registry<V>& r, PoisonMutex::Guard&&, std::string_view id) {
  auto it = r.map.find(id);
  if (it != r.map.end()) r.map.erase(it);
}

}  // namespace

std::optional<ModelHandle> get_model_handle(std::string_view model_id) {
  auto& r = handles();
  auto lock = r.mu.lock_or_throw();
  auto it = r.map.find(model_id);
  if (it == r.map.end()) return std::nullopt;
  return it->second;
}

void register_model_handle(std::string_view model_id, ModelHandle handle) {
  ModelHandle old;  // dropped after the lock
  auto& r = handles();
  auto lock = r.mu.lock_or_throw();
  auto& slot = r.map[std::string(model_id)];
  old = std::move(slot);
  slot = std::move(handle);
}

void remove_model_handle(std::string_view model_id) {
  auto& r = handles();
  erase(r, r.mu.lock_or_throw(), model_id);
}

SlotPtr plain_session_slot(std::string_view model_id) {
  auto h = get_model_handle(model_id);
  return h && h->kind == ModelKind::PlainSession ? h->slot : nullptr;
}

SlotPtr portrait_generator_handle() { return plain_session_slot("portrait_generator"); }

SlotPtr register_session_slot(std::string_view model_id, std::unique_ptr<OnnxSession> session) {
  const unsigned width = runs_at_once::for_model(model_id);
  auto slot = std::make_shared<SessionSlot>(std::move(session), width);
  if (width > 1) log::info(kLogTarget, "[onnx] " + std::string(model_id) + " 可同时运行 " + std::to_string(width) + " 次");
  auto& r = slots();
  auto lock = lock_recovering(r, "SESSION_SLOTS");
  r.map[std::string(model_id)] = slot;
  return slot;
}

SlotPtr session_slot(std::string_view model_id) {
  auto& r = slots();
  auto lock = lock_recovering(r, "SESSION_SLOTS");
  auto it = r.map.find(model_id);
  return it == r.map.end() ? nullptr : it->second;
}

void remove_session_slot(std::string_view model_id) {
  auto& r = slots();
  erase(r, lock_recovering(r, "SESSION_SLOTS"), model_id);
}

void record_model_source(std::string_view model_id, ModelSource source) {
  auto& r = sources();
  auto lock = lock_recovering(r, "MODEL_SOURCES");
  r.map.insert_or_assign(std::string(model_id), std::move(source));
}

std::optional<ModelSource> model_source(std::string_view model_id) {
  auto& r = sources();
  auto lock = lock_recovering(r, "MODEL_SOURCES");
  auto it = r.map.find(model_id);
  if (it == r.map.end()) return std::nullopt;
  return it->second;
}

void remove_model_source(std::string_view model_id) {
  auto& r = sources();
  erase(r, lock_recovering(r, "MODEL_SOURCES"), model_id);
}

void register_single_model(std::string_view model_id, std::string_view model_path, std::string_view relative_key,
                           std::unique_ptr<OnnxSession> session) {
  SlotPtr slot = register_session_slot(model_id, std::move(session));
  record_model_source(model_id, source::Single{std::string(model_path), std::string(relative_key)});
  register_model_handle(model_id, slot_handle(ModelKind::PlainSession, slot));
}

void forget_super_resolution() {
  remove_model_source("super_resolution");
  remove_session_slot("super_resolution");
}

}  // namespace zv::model_registry
