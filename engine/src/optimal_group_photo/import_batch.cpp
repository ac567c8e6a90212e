/*
 * Takes one batch of photos from its input list to a stored result. A batch holds the import guard
 * from start to finish, registers a task that can be cancelled, warms the models and lets several
 * workers share one state object on a pool built for this batch. Each photo's outcome goes into
 * the slot with its input index; once the workers are done, the slots are moved in order into two
 * parallel lists and stored for a later take. The returned status reports batch-wide faults only,
 * since a photo's own failure travels in its result.
 */
#include "optimal_group_photo/import_batch.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>

#include "api/operation_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/system_info.hpp"
#include "common/system/working_set.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/import_warm_up.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/stage_pool.hpp"

namespace zv::optimal_group_photo {

namespace budget_ns = face_cluster::preprocess_budget;
namespace service = face_cluster::service;

namespace {

std::mutex& analyser_mutex() {
  static std::mutex mu;
  return mu;
}
PhotoAnalyser& scripted_analyser() {
  static PhotoAnalyser analyser;
  return analyser;
}

// Hands out a copy made under the lock, so a batch keeps the analyser it started with even if a
// test sets another meanwhile. An empty scripted analyser selects process_photo_faces.
PhotoAnalyser current_analyser() {
  std::lock_guard<std::mutex> l(analyser_mutex());
  return scripted_analyser() ? scripted_analyser() : PhotoAnalyser(process_photo_faces);
}

// Runs `workers` import workers on the pool and waits for all of them; the
// first fault that escaped a worker is thrown again here.
void run_workers(WorkPool& pool, ImportBatchState& state, size_t workers) {
  // The jobs capture these locals by reference, so this frame has to stay alive until the last job
  // has counted itself off.
  std::mutex mu;
  std::condition_variable all_done;
  // Set to the full number before the first submit. Counting up per submit would let a quick first
  // job of three bring it back to 0 while two are still to come.
  size_t running = workers;
  std::exception_ptr fault;
  for (size_t w = 0; w < workers; ++w) {
    pool.submit([&] {
      std::exception_ptr mine;
      try {
        import_worker(state);
      } catch (...) {
        // The fault is kept instead of leaving the job, because a job that skipped the countdown
        // below would leave the caller waiting forever.
        mine = std::current_exception();
      }
      std::lock_guard<std::mutex> l(mu);
      if (mine && !fault) fault = mine;
      // Notified with the lock held: the waiter cannot return and destroy the condition variable
      // before notify_all is through.
      if (--running == 0) all_done.notify_all();
    });
  }
  std::unique_lock<std::mutex> l(mu);
  all_done.wait(l, [&] { return running == 0; });
  if (fault) std::rethrow_exception(fault);
}

// The caller must hold the import guard; the shared result and the task are handled here on the
// assumption that no other batch runs.
Status import_batch_locked(std::vector<bridge::OgpImportPipelineImageInput> inputs, float closed_eye_threshold,
                           bool detect_closed_eyes, float min_face_quality, ImportProgressPost post) {
  service::FaceTaskGuard task = service::register_task(service::kOgpImportTask);
  if (inputs.empty()) {
    // An empty batch still stores an output, so the take that follows finds two empty lists and
    // not an error.
    import_pipeline_result().store({});
    return ok_status();
  }
  warm_face_models();
  if (detect_closed_eyes) warm_eye_models();
  const budget_ns::DecodePlan plan = budget_ns::plan_parallel_decode();
  // A plan of 0 threads still gives 1, and a plan of 40 gives 16.
  const size_t threads = size_t(std::clamp<uint64_t>(plan.decode_threads, 1, 16));
  std::unique_ptr<WorkPool> pool;
  try {
    pool = std::make_unique<WorkPool>(threads, kImportPoolName);
  } catch (const std::exception& e) {
    return make_error(std::string("ogp import thread pool: ") + e.what());
  }
  const auto start = std::chrono::steady_clock::now();
  // Read before the next line moves the inputs away.
  const size_t n = inputs.size();
  ImportBatchState state(std::move(inputs), detect_closed_eyes);
  state.budget = std::make_shared<budget_ns::DecodeBudget>(
      worker_decode_capacity(plan.budget_bytes, system::logical_processor_count()));
  state.post = std::move(post);
  state.task_id = task.id();
  state.closed_eye_threshold = closed_eye_threshold;
  state.min_face_quality = min_face_quality;
  state.analyse = current_analyser();
  // No more workers than photos: 3 photos on 8 threads start 3.
  run_workers(*pool, state, std::max<size_t>(1, std::min(n, threads)));
  pool.reset();
  // What the workers freed (photos, tiles, tensors) goes back with the
  // batch: a long import otherwise holds it until some later trim.
  system::release_free_heap();

  bridge::OgpImportPipelineBatchOutput out;
  {
    std::lock_guard<std::mutex> l(state.slots_mu);
    for (size_t i = 0; i < n; ++i) {
      // An empty slot fails the whole batch before anything is stored.
      if (!state.slots[i]) return make_error("ogp import 缺结果槽 " + std::to_string(i));
      out.imageResults.push_back(std::move(state.slots[i]->face));
      out.eyeResults.push_back(std::move(state.slots[i]->eye));
    }
  }
  // Asked while the task is still registered. Cancelling is no batch error: the output is stored
  // either way, with the cancelled photos marked in their own rows.
  const bool cancelled = service::is_task_cancelled(task.id());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  log::info(kImportTarget, "[ogp 导入][perf] 批量完成 images=" + std::to_string(n) +
                               " wall=" + fixed_decimals(seconds, 2) + "s workers=" + std::to_string(threads) +
                               " decode_budget_mb=" + fixed_decimals(double(plan.budget_bytes) / 1048576.0, 0) +
                               " cancel=" + (cancelled ? "true" : "false"));
  import_pipeline_result().store(std::move(out));
  return ok_status();
}

Status run_import_pipeline_batch(std::vector<bridge::OgpImportPipelineImageInput> inputs, float closed_eye_threshold,
                                 bool detect_closed_eyes, float min_face_quality,
                                 bridge::ProgressSink<bridge::OgpImportImageProgress> sink) {
  return run_import_batch(std::move(inputs), closed_eye_threshold, detect_closed_eyes, min_face_quality,
                          [sink](const bridge::OgpImportImageProgress& p) { sink.post(p); });
}

}  // namespace

uint64_t worker_decode_capacity(uint64_t planned_budget, uint32_t logical) {
  const uint64_t t = uint64_t(crop_pool_threads(logical));
  const uint64_t reserve = t * kCropThreadReserve;
  // Compared before subtracting, since the unsigned difference would wrap. With 2 logical
  // processors one crop thread is reserved: 260 MiB less 11 leaves 249, which the floor lifts to
  // 256.
  const uint64_t limit = planned_budget > reserve ? planned_budget - reserve : 0;
  return limit <= kMinWorkerBudget ? kMinWorkerBudget : limit;
}

Status run_import_batch(std::vector<bridge::OgpImportPipelineImageInput> inputs, float closed_eye_threshold,
                        bool detect_closed_eyes, float min_face_quality, ImportProgressPost post) {
  std::optional<RebuildingMutex::Guard> guard;
  // Taken before the task is registered and held until the output is stored, so batches store
  // their results one after the other.
  import_pipeline_guard().lock_into(guard);
  return import_batch_locked(std::move(inputs), closed_eye_threshold, detect_closed_eyes, min_face_quality,
                             std::move(post));
}

uint64_t cancel_ogp_import_tasks() { return service::cancel_tasks_of_type(service::kOgpImportTask); }

void testing_set_photo_analyser(PhotoAnalyser analyser) {
  std::lock_guard<std::mutex> l(analyser_mutex());
  scripted_analyser() = std::move(analyser);
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(ogp_run_import_pipeline_batch_with_progress, zv::optimal_group_photo::run_import_pipeline_batch);
ZV_OPERATION_WORK(cancel_ogp_import_tasks, zv::optimal_group_photo::cancel_ogp_import_tasks);
