// The crop and prep stages: their dispatcher threads and the pool jobs they
// start, one face per job.

#include <chrono>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/face_stage_threads.hpp"
#include "optimal_group_photo/stage_pool.hpp"

namespace zv::optimal_group_photo {

namespace {

using face_cluster::ReceiveState;
using face_cluster::service::is_task_cancelled;

// Bounds each wait for a permit, so a cancelled import is noticed even when no permit arrives.
constexpr std::chrono::milliseconds kPermitWait{50};

// A cancelled or failed face still sends a message with its index and no work, so the receiving
// side hears about it. The face is moved only after the tile has been cut from it.
void crop_job(FaceDetection face, FaceIndex index, std::shared_ptr<const Rgb8Image> photo,
              ChannelSender<CroppedFace> out, std::shared_ptr<FaceStageSteps> steps, uint64_t task_id) {
  if (is_task_cancelled(task_id)) {
    out.send(CroppedFace{index, std::nullopt});
    return;
  }
  auto tile = steps->crop_tile(*photo, face);
  if (!tile.ok()) {
    log::warn(kImportTarget, "[ogp 导入] 裁剪 tile 失败 face#" + std::to_string(index) + ": " + tile.message());
    out.send(CroppedFace{index, std::nullopt});
    return;
  }
  out.send(CroppedFace{index, CroppedWork{std::move(*tile), std::move(face)}});
}

void prep_job(RefinedFace face, std::shared_ptr<PhotoStageShared> shared, ChannelSender<PreparedFace> out,
              std::shared_ptr<FaceStageSteps> steps) {
  const auto start = std::chrono::steady_clock::now();
  // Starts without work, so a failed chip needs only the warning and the same send below.
  PreparedFace message{face.index, std::nullopt};
  auto chip = steps->chip(face.tile, face.face);
  if (chip.ok()) {
    message.work = PreparedWork{std::move(face.tile), std::move(chip->chip), std::move(face.face),
                                std::move(chip->tensor)};
  } else {
    log::warn(kImportTarget, "[ogp 导入] 112 对齐/tensor 失败 face#" + std::to_string(face.index) + ": " + chip.message());
  }
  // The time is added for failed chips too, and before the send, so whoever gets the message finds
  // this face already in the sum.
  shared->prep_sum.add(ms_since(start));
  out.send(std::move(message));
}

// A permit, or false once the import is cancelled or no permit can come.
bool wait_for_permit(const ChannelReceiver<Permit>& permits, uint64_t task_id) {
  for (;;) {
    if (is_task_cancelled(task_id)) return false;
    std::optional<Permit> token;
    switch (permits.receive_for(kPermitWait, token)) {
      case ReceiveState::Ready:
        return true;
      case ReceiveState::Closed:
        return false;
      case ReceiveState::Empty:
        break;
    }
  }
}

}  // namespace

// Takes one permit per face before submitting its job. Once the loop breaks, the remaining faces
// get no job and no message. The returned milliseconds cover this loop, waits for permits
// included. Each job holds its own clone of the sender, while the dispatcher's goes away with
// `ctx`.
double crop_dispatcher(CropContext ctx) {
  const auto start = std::chrono::steady_clock::now();
  WorkPool& pool = import_crop_pool();
  for (FaceIndex i = 0; i < ctx.faces.size(); ++i) {
    if (is_task_cancelled(ctx.task_id) || !wait_for_permit(ctx.permits, ctx.task_id)) break;
    pool.submit([face = std::move(ctx.faces[i]), i, photo = ctx.photo, out = ctx.out.clone(), steps = ctx.steps,
                 task = ctx.task_id]() mutable {
      crop_job(std::move(face), i, std::move(photo), std::move(out), std::move(steps), task);
    });
  }
  return ms_since(start);
}

// Runs until the input or the permits give nothing more. Unlike the crop loop it does not stop on
// cancellation: it goes on receiving and answers each face with an empty result, which also uses
// up a permit per face.
Unit prep_dispatcher(PrepContext ctx) {
  WorkPool& pool = import_prep_pool();
  while (auto face = ctx.in.receive()) {
    if (!ctx.permits.receive()) break;
    if (is_task_cancelled(ctx.task_id)) {
      ctx.out.send(PreparedFace{face->index, std::nullopt});
      continue;
    }
    pool.submit([face = std::move(*face), shared = ctx.shared, out = ctx.out.clone(), steps = ctx.steps]() mutable {
      prep_job(std::move(face), std::move(shared), std::move(out), std::move(steps));
    });
  }
  return Unit{};
}

}  // namespace zv::optimal_group_photo
