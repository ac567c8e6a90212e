// The refine stage: the detector run again on each face's tile.

#include <chrono>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/face_stage_threads.hpp"

namespace zv::optimal_group_photo {

Unit refine_faces(RefineContext ctx) {
  const auto skip = [&](FaceIndex index) { finish_face(*ctx.shared, ctx.outcomes, FaceOutcome{index, std::nullopt}); };
  while (auto message = ctx.in.receive()) {
    // One permit goes back per message received, before the skip checks, so skipped faces return
    // theirs too.
    ctx.permits.send(Permit{});
    // Cancellation doesn't break the loop: remaining messages are still drained and finished as
    // empty.
    if (face_cluster::service::is_task_cancelled(ctx.task_id) || !message->work) {
      skip(message->index);
      continue;
    }
    CroppedWork& work = *message->work;
    const auto start = std::chrono::steady_clock::now();
    const bool refined = ctx.steps->refine(work.tile, work.face, message->index, *ctx.path);
    // Failed refinements are timed too; skipped ones are not.
    ctx.shared->refine.add(ms_since(start));
    if (!refined) {
      ZV_LOG_DEBUG(kImportTarget, "[ogp 导入] ROI 重检失败 face#" + std::to_string(message->index));
      skip(message->index);
      continue;
    }
    // After a failed send the tile and face are already moved from, so only the index is used.
    if (!ctx.out.send(RefinedFace{std::move(work.tile), std::move(work.face), message->index})) skip(message->index);
  }
  return Unit{};
}

}  // namespace zv::optimal_group_photo
