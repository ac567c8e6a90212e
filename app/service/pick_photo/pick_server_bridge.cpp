/*
 * Holds one process-wide pointer to a PickServerSink and passes project, photo and token changes
 * on to it, dropping them while the pointer is null.
 */
#include "service/pick_photo/pick_server_bridge.h"

namespace zv {

namespace {

// Returned by reference, so that setSink replaces the very pointer the hooks read.
PickServerSink*& sinkSlot() {
  static PickServerSink* sink = nullptr;
  return sink;
}

}  // namespace

void PickServerBridge::setSink(PickServerSink* sink) { sinkSlot() = sink; }
bool PickServerBridge::isRegistered() { return sinkSlot() != nullptr; }

void PickServerBridge::afterProjectStructureChange(qint64 projectId) {
  if (PickServerSink* sink = sinkSlot()) sink->afterProjectStructureChange(projectId);
}

void PickServerBridge::afterImageChange(qint64 projectId, qint64 imageId) {
  if (PickServerSink* sink = sinkSlot()) sink->afterImageChange(projectId, imageId);
}

void PickServerBridge::afterTokenChange(qint64 projectId) {
  if (PickServerSink* sink = sinkSlot()) sink->afterTokenChange(projectId);
}

void PickServerBridge::broadcastImageRow(qint64 projectId, qint64 imageId) { afterImageChange(projectId, imageId); }

}  // namespace zv
