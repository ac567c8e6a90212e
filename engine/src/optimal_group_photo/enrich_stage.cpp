// The gpu enrich stage: quality gate, embedding, 106 landmarks, head pose
// and eye state of each prepared face.

#include <chrono>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/face_stage_threads.hpp"
#include "optimal_group_photo/head_pose.hpp"

namespace zv::optimal_group_photo {

namespace {

// The face's tile for landmarks and eyes: the crop stage's when the refined
// box still gives the same square, else cut again (none when that fails).
std::optional<RoiCrop1024> tile_for_refined_face(PreparedWork& work, const Rgb8Image& photo, FaceStageSteps& steps) {
  auto square = image_utils::face_square(photo.width, photo.height, work.face.box);
  if (square.ok() && square->x == work.tile.x && square->y == work.tile.y && square->side == work.tile.side)
    return std::move(work.tile);
  work.tile = RoiCrop1024{};
  auto cut = steps.crop_tile(photo, work.face);
  if (!cut.ok()) return std::nullopt;
  return std::move(*cut);
}

}  // namespace

Unit embed_faces(EnrichContext ctx) {
  const auto finish = [&](FaceOutcome outcome) {
    finish_face(*ctx.shared, ctx.outcomes, std::move(outcome), &ctx.permits);
  };
  while (auto message = ctx.in.receive()) {
    const FaceIndex index = message->index;
    if (face_cluster::service::is_task_cancelled(ctx.task_id) || !message->work) {
      finish(FaceOutcome{index, std::nullopt});
      continue;
    }
    PreparedWork& work = *message->work;
    const auto t0 = std::chrono::steady_clock::now();
    auto verdict = ctx.steps->embed(work, ctx.min_face_quality, *ctx.path, index);
    if (!verdict.ok()) {
      log::warn(kImportTarget, "[ogp 导入] embedding 失败 face#" + std::to_string(index) + " " +
                                   face_cluster::service::log_file_name(*ctx.path) + ": " + verdict.message());
      finish(FaceOutcome{index, std::nullopt});
      continue;
    }
    if (verdict->refused) {
      ctx.shared->embed.add(ms_since(t0));
      finish(FaceOutcome{index, std::nullopt});
      continue;
    }
    work.chip = {};
    work.tensor = {};
    ctx.shared->embed.add(ms_since(t0));

    std::optional<RoiCrop1024> tile = tile_for_refined_face(work, *ctx.photo, *ctx.steps);
    DoneFace done{std::move(verdict->embedding), std::move(work.face), std::nullopt};
    done.face.faceParsing.reset();
    done.face.hairParsing.reset();
    const auto t1 = std::chrono::steady_clock::now();
    if (tile && ctx.steps->has_landmarks()) {
      // A failure leaves the face with its five points; the pose then comes from those.
      (void)ctx.steps->enrich_landmarks(*tile, done.face);
    }
    const HeadPose pose = head_pose_severities(done.face);
    done.face.headPitchDeg = pose.pitch;
    done.face.headYawDeg = pose.yaw;
    done.face.headRollDeg = pose.roll;
    ctx.shared->lm106.add(ms_since(t1));

    if (ctx.eye_check_possible) {
      const auto t2 = std::chrono::steady_clock::now();
      done.eye = ctx.steps->eye_state(done.face, *ctx.photo, tile ? &*tile : nullptr, ctx.closed_eye_threshold);
      ctx.shared->eye.add(ms_since(t2));
    } else if (ctx.detect_closed_eyes) {
      ctx.shared->warn_eyes_once("闭眼检测模型未加载");
    }
    tile.reset();
    finish(FaceOutcome{index, std::move(done)});
  }
  return Unit{};
}

}  // namespace zv::optimal_group_photo
