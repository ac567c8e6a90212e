/*
 * Creates the process-wide result slots on first call and passes a take function for each of them
 * to ZV_OPERATION_WORK, along with one that empties the preview-base cache. Each take runs under
 * its slot's own RebuildingMutex and moves the value out, so a second take without a store in
 * between returns the slot's empty text. The preview-base cache lives in another slot with a plain
 * mutex and a `broken` flag, which is why its clear does its own locking.
 */
#include "optimal_group_photo/ogp_result_slots.hpp"

#include "api/operation_registry.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/face_stage_records.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {

// The guard is built first, so `poisoned_` is read and reset with the mutex held. The lock stays
// in the caller's optional after the return, which lets the caller rebuild the guarded data before
// another thread sees it.
bool RebuildingMutex::lock_into(std::optional<Guard>& guard) {
  guard.emplace(*this);
  if (!poisoned_) return false;
  // The mark is reported once. A caller that ignores the true result leaves the damaged data in
  // place, and later holders are not told.
  poisoned_ = false;
  log::warn(kImportTarget, std::string("锁曾因异常中断，已清空重建: ") + name_);
  return true;
}

// Sets the flag that Guard's destructor would set, without an exception having to pass through a
// holder.
void RebuildingMutex::mark_poisoned_for_testing() {
  std::lock_guard<std::mutex> l(mu_);
  poisoned_ = true;
}

// The slot keeps both texts as plain pointers, so they must outlive it; string literals do.
ResultSlot<Bytes>& preview_batch_result() {
  static ResultSlot<Bytes> slot("preview batch", "no preview batch result available");
  return slot;
}

ResultSlot<std::string>& export_batch_result() {
  static ResultSlot<std::string> slot("ogp export batch", "no export batch result available");
  return slot;
}

ResultSlot<Bytes>& export_batch_packed_result() {
  static ResultSlot<Bytes> slot("ogp export batch packed", "no export batch packed result available");
  return slot;
}

ResultSlot<bridge::OgpImportPipelineBatchOutput>& import_pipeline_result() {
  static ResultSlot<bridge::OgpImportPipelineBatchOutput> slot("ogp import pipeline", "无 OGP 导入流水线结果");
  return slot;
}

// Separate from the mutex inside the import result slot, so a finished result can be taken while a
// batch holds this one.
RebuildingMutex& import_pipeline_guard() {
  static RebuildingMutex guard("ogp import pipeline guard");
  return guard;
}

namespace {

Result<Bytes> take_preview_batch() { return preview_batch_result().take(); }
Result<std::string> take_export_batch() { return export_batch_result().take(); }
Result<Bytes> take_export_batch_packed() { return export_batch_packed_result().take(); }
Result<bridge::OgpImportPipelineBatchOutput> take_import_pipeline() { return import_pipeline_result().take(); }

// A poisoned cache is left alone; the clear succeeds either way.
void clear_preview_base_cache() {
  // A decode holds this mutex until it is done, so the clear waits for it. Callers that already
  // share the image keep it; the reset drops the slot's reference alone.
  PreviewBaseSlot& slot = init_preview_base_slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.broken) slot.entry.reset();
}

}  // namespace

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(take_optimal_group_photo_preview_batch_result, zv::optimal_group_photo::take_preview_batch);
ZV_OPERATION_WORK(take_optimal_group_photo_export_batch_result, zv::optimal_group_photo::take_export_batch);
ZV_OPERATION_WORK(take_optimal_group_photo_export_batch_packed_result,
                  zv::optimal_group_photo::take_export_batch_packed);
ZV_OPERATION_WORK(ogp_take_import_pipeline_batch_result, zv::optimal_group_photo::take_import_pipeline);
ZV_OPERATION_WORK(optimal_group_photo_clear_preview_base_cache, zv::optimal_group_photo::clear_preview_base_cache);
