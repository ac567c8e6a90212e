/*
 * Holds at most one clustering result in a static slot behind one mutex. Storing replaces a result
 * that nobody took; taking moves it out and empties the slot, which is also what the registered
 * operation does.
 */
#include "face_cluster/cluster_result_slot.hpp"

#include <optional>

#include "api/operation_registry.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {

namespace {

RecoveringMutex& slot_mutex() {
  static RecoveringMutex m;
  return m;
}

std::optional<bridge::ClusterResult>& slot() {
  static std::optional<bridge::ClusterResult> s;
  return s;
}

}  // namespace

void store_cluster_result(bridge::ClusterResult result) {
  auto guard = lock_recovering(slot_mutex(), "LAST_CLUSTER_RESULT");
  slot() = std::move(result);
}

void store_failed_cluster_result(const std::string& text) {
  bridge::ClusterResult r;
  r.success = false;
  r.message = text;
  store_cluster_result(std::move(r));
}

Result<bridge::ClusterResult> take_cluster_result() {
  // A poisoned mutex ends the call before the slot is touched.
  if (slot_mutex().poisoned()) return make_error("互斥锁已中毒: LAST_CLUSTER_RESULT");
  auto guard = lock_recovering(slot_mutex(), "LAST_CLUSTER_RESULT");
  if (!slot()) return make_error("没有可用的聚类结果");
  bridge::ClusterResult r = std::move(*slot());
  // A moved-from optional still counts as holding a value; without the reset the next call would
  // return a hollow result instead of the error.
  slot().reset();
  return r;
}

}  // namespace zv::face_cluster::service

ZV_OPERATION_WORK(get_last_cluster_result, zv::face_cluster::service::take_cluster_result);
