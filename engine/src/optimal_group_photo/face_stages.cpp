/*
 * Drives the faces of one photo through four threads and turns their outcomes into a single
 * result. Faces flow from crop through refine and prep to enrich; refine and enrich both feed the
 * outcome channel that the calling thread drains. Two permit loops, crop to refine and prep to
 * enrich, limit how many faces are under way, while progress, timings and the eye warning sit in
 * one shared PhotoStageShared. Collection ends when each face has reported, on cancel, or when the
 * senders are gone. The threads are then joined before any result is assembled.
 */
#include "optimal_group_photo/face_sharpness.hpp"
#include "optimal_group_photo/face_stages.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "common/log/log.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/face_stage_threads.hpp"
#include "optimal_group_photo/stage_thread.hpp"

namespace zv::optimal_group_photo {

namespace {

using face_cluster::make_channel;

// The slots start empty and are filled by start_stages. Crop has its own type because its body
// returns a wall time, while the others return Unit.
struct StageThreads {
  std::optional<StageThread<double>> crop;
  std::optional<StageThread<Unit>> prep, refine, enrich;
};

// Uses a channel as a counting semaphore. Capacity equals the number of tokens, so filling it here
// does not block, and neither does handing back a token that was taken from it.
face_cluster::ChannelPair<Permit> filled_permits() {
  auto permits = make_channel<Permit>(kStagePermits);
  for (size_t i = 0; i < kStagePermits; ++i) permits.sender.send(Permit{});
  return permits;
}

// Moves the faces out of input, so the caller must read their count beforehand. Taking outcomes by
// value leaves no sender in the caller's frame; otherwise the collector's receive could wait
// forever after the stages ended.
void start_stages(FaceStagesInput& input, const std::shared_ptr<FaceStageSteps>& steps,
                  const std::shared_ptr<PhotoStageShared>& shared, const std::shared_ptr<const std::string>& path,
                  ChannelSender<FaceOutcome> outcomes, StageThreads& threads) {
  const uint64_t task = input.task_id;
  auto crop = make_channel<CroppedFace>(kStageChannelCapacity);
  auto crop_permits = filled_permits();
  threads.crop.emplace([ctx = CropContext{std::move(input.faces), input.photo, std::move(crop.sender),
                                          std::move(crop_permits.receiver), steps, task}]() mutable {
    // Moving ctx into the by-value parameter releases its channel ends when the body returns, not
    // when the lambda is destroyed; the next stage depends on that close to finish.
    return crop_dispatcher(std::move(ctx));
  });

  auto refined = make_channel<RefinedFace>(kStageChannelCapacity);
  auto prepared = make_channel<PreparedFace>(kStageChannelCapacity);
  auto prep_permits = filled_permits();
  threads.prep.emplace([ctx = PrepContext{std::move(refined.receiver), std::move(prepared.sender),
                                          std::move(prep_permits.receiver), shared, steps, task}]() mutable {
    return prep_dispatcher(std::move(ctx));
  });

  // The clone has to be taken before the enrich context moves the original sender away. Refine
  // also holds the sending end of the crop permits, since it is the stage that gives them back.
  threads.refine.emplace([ctx = RefineContext{std::move(crop.receiver), std::move(refined.sender), outcomes.clone(),
                                              std::move(crop_permits.sender), shared, path, steps, task}]() mutable {
    return refine_faces(std::move(ctx));
  });
  // Both flags go into the context, so the stage can tell a check that is switched off from one
  // that lacks its models.
  const bool eye_possible = input.detect_closed_eyes && steps->eye_check_possible();
  threads.enrich.emplace([ctx = EnrichContext{std::move(prepared.receiver), std::move(outcomes),
                                              std::move(prep_permits.sender), shared, input.photo, path, steps, task,
                                              input.min_face_quality, input.closed_eye_threshold, eye_possible,
                                              input.detect_closed_eyes}]() mutable {
    return embed_faces(std::move(ctx));
  });
}

bridge::OgpEyeBatchOutput empty_eye_batch(std::string path) {
  bridge::OgpEyeBatchOutput out;
  out.path = std::move(path);
  return out;
}

}  // namespace

Result<PhotoFaceResult> run_face_stages(FaceStagesInput input) {
  // Built in its own statement so that the flag is read before input is moved.
  auto steps = registry_face_stage_steps(input.detect_closed_eyes);
  return run_face_stages(std::move(input), std::move(steps));
}

Result<PhotoFaceResult> run_face_stages(FaceStagesInput input, std::shared_ptr<FaceStageSteps> steps) {
  // An empty image stands in for a null photo, so the later dereferences hold and the faces simply
  // fail at the crop.
  if (!input.photo) input.photo = std::make_shared<const Rgb8Image>();
  // Must be read before start_stages, which leaves input.faces moved from.
  const uint64_t n = input.faces.size();
  const uint64_t task = input.task_id;
  const std::string file = face_cluster::service::log_file_name(input.path);
  auto path = std::make_shared<const std::string>(input.path);
  auto shared = std::make_shared<PhotoStageShared>();
  shared->reporter = input.reporter;
  shared->range = input.range;
  shared->face_count = n;
  const std::shared_ptr<const Rgb8Image> photo = input.photo;

  // One slot per face lets stages deliver outcomes without waiting for the collector; the minimum
  // of 1 covers a photo with no faces.
  auto outcome = make_channel<FaceOutcome>(std::max<uint64_t>(n, 1));
  // Optional so that the cancel branch can destroy the receiver early.
  std::optional<ChannelReceiver<FaceOutcome>> outcomes(std::move(outcome.receiver));
  StageThreads threads;
  try {
    start_stages(input, steps, shared, path, std::move(outcome.sender), threads);
  } catch (const std::system_error& e) {
    log::warn(kImportTarget, "[ogp 导入] " + file + " 阶段线程启动失败: " + e.what());
    return make_error("人脸流水线线程启动失败");
  }

  std::map<FaceIndex, FaceOutcome> got;
  // Counts distinct indices, so a repeated outcome would not end the loop early. An empty receive
  // means both senders are gone, which is how a lost face ends the wait.
  while (got.size() < n && !face_cluster::service::is_task_cancelled(task)) {
    auto next = outcomes->receive();
    if (!next) break;
    const FaceIndex index = next->index;
    got.insert_or_assign(index, std::move(*next));
  }

  // Asked again after the loop, so a cancel that arrives with the last outcome still discards the
  // result.
  if (face_cluster::service::is_task_cancelled(task)) {
    // Dropping the receiver first makes late outcomes fall away; the four joins then ensure that
    // no stage thread outlives the return.
    outcomes.reset();
    (void)threads.crop->join();
    (void)threads.refine->join();
    (void)threads.prep->join();
    (void)threads.enrich->join();
    return make_error("任务已取消");
  }

  const uint64_t k = got.size();
  const uint64_t d = shared->faces_done.load();
  const std::string figures =
      "outcome=" + std::to_string(k) + "/" + std::to_string(n) + " faces_done=" + std::to_string(d);
  log::info(kImportTarget, "[ogp 导入] " + file + " " + figures + " 进入收尾");
  if (k < n || d < n) log::warn(kImportTarget, "[ogp 导入] " + file + " 人脸流水线未收齐 " + figures);
  if (shared->reporter)
    shared->reporter("faces", "正在整理检测结果", faces_fraction(shared->range, std::min(n, uint64_t(d)), n));

  // Logged before each join, so the last such line names the stage a stalled photo is waiting for.
  const auto wait = [&](const char* stage) {
    log::info(kImportTarget, "[ogp 导入] " + file + " 等待 " + stage + " 结束");
  };
  // Joins follow the data flow and come before the count check, so a stage that threw is reported
  // by name rather than as lost faces.
  wait("crop");
  auto crop_wall = threads.crop->join();
  if (!crop_wall.ok()) return make_error("裁剪线程异常退出");
  wait("refine");
  if (!threads.refine->join().ok()) return make_error("refine 线程异常退出");
  wait("prep");
  if (!threads.prep->join().ok()) return make_error("预处理线程异常退出");
  wait("gpu enrich");
  if (!threads.enrich->join().ok()) return make_error("GPU enrich 线程异常退出");
  log::info(kImportTarget, "[ogp 导入] " + file + " 流水线收尾完成");
  // Reached when the threads ended normally but a face vanished, for example in a crop job that
  // threw.
  if (k < n)
    return make_error("人脸流水线未完成: outcome " + std::to_string(k) + "/" + std::to_string(n) + " faces_done " +
                      std::to_string(d));

  PhotoFaceResult result;
  std::vector<eye_detection::FaceEyeState> eyes;
  for (FaceIndex i = 0; i < n; ++i) {
    auto it = got.find(i);
    if (it == got.end() || !it->second.done) {
      log_skipped_face(i);
      continue;
    }
    DoneFace& done = *it->second.done;
    const auto& b = done.face.box;
    // Measured on the box as the stages left it, against the full photo, and before the face is
    // moved into the result.
    done.face.sharpness = face_sharpness(*photo, b.x, b.y, b.width, b.height);
    result.kept_faces.push_back(std::move(done.face));
    result.embeddings.push_back(std::move(done.embedding));
    // Faces without an eye state add nothing, so eyes can be shorter than kept_faces.
    if (done.eye) eyes.push_back(std::move(*done.eye));
  }
  result.eye_batch = input.detect_closed_eyes
                         ? eye_detection::build_min_open_result(input.path, photo->width, photo->height, eyes,
                                                                shared->eye_warning())
                         : empty_eye_batch(input.path);
  result.det_faces = uint32_t(n);
  result.kept = uint32_t(result.kept_faces.size());
  result.detector_scale = input.detector_scale;
  result.tiled = input.tiled;
  result.pipeline_faces = n;
  result.detect = input.detect_ms;
  // This is elapsed time, whereas prep_sum adds up jobs that may overlap and can exceed the time
  // that passed.
  result.crop_wall = *crop_wall;
  result.refine = shared->refine.value();
  result.prep_sum = shared->prep_sum.value();
  result.embed = shared->embed.value();
  result.lm106 = shared->lm106.value();
  result.eye = shared->eye.value();
  return result;
}

}  // namespace zv::optimal_group_photo
