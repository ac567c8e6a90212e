/*
 * Renders a session's preview from clamped values along one of two paths. The colour-only path
 * copies the base image under the store lock, grades it unlocked and locks again to file the
 * result. The full path first completes any pending analysis, then holds the store lock while it
 * finds the first changed segment, drops the outputs from there on and fills the empty slots in
 * the order A, Warp, Skin, Color. The session's last values advance only after every segment has
 * succeeded.
 */
#include "portrait_retouching/pipeline/executor.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include "api/operation_registry.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/params/portrait_models.hpp"
#include "portrait_retouching/params/retouch_params_sanitize.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/preview/session_analysis.hpp"
#include "portrait_retouching/preview/session_lifecycle.hpp"
#include "portrait_retouching/preview/session_store.hpp"

namespace zv::pipeline {

namespace {

using retouch_preview::PreviewSession;
using retouch_preview::RetouchState;
using retouch_preview::SessionClock;
using retouch_preview::SessionStore;
using Params = bridge::PortraitRetouchParams;

// One pending test failure for the whole process; the mutex guards both the segment and its
// message.
std::mutex g_fault_mutex;
std::optional<DirtySegment> g_fault_segment;
std::string g_fault_message;

// An empty slot compares unequal to any segment, so normal runs fall through. A match clears the
// slot before returning, which makes the fault fire once; other segments leave it waiting for its
// own.
std::optional<Error> injected_fault(DirtySegment segment) {
  std::lock_guard<std::mutex> guard(g_fault_mutex);
  if (g_fault_segment != segment) return std::nullopt;
  g_fault_segment.reset();
  return make_error(g_fault_message);
}

std::vector<uint8_t> preview_bytes(const WorkingRgb& image) { return retouch_preview::preview_rgba_bytes(image); }

// Works without the face analysis, since it reads only the base. The session is looked up twice
// because the lock is released for the grading: if it has gone by then, the bytes are still
// returned and only the stored colour preview is skipped.
Result<std::vector<uint8_t>> colour_only_update(int64_t id, const Params& params) {
  SessionStore& store = SessionStore::instance();
  WorkingRgb base;
  {
    auto held = store.lock();
    auto session = store.get(held, id);
    if (!session) return session.error();
    (*session)->last_used = SessionClock::now();
    // A full copy, because the session pointer may not be used once the lock is released.
    base = (*session)->state.base;
  }
  auto graded = run_color_stage(base, params);
  if (!graded) return graded.error();
  Rgb8Image rgb = working_rgb::to_srgb8(*graded);
  // The bytes must be taken before rgb is moved into the session below.
  auto bytes = retouch_preview::preview_rgba_bytes(rgb);
  auto held = store.lock();
  if (PreviewSession* session = store.find(held, id)) session->last_color_preview = std::move(rgb);
  return bytes;
}

// The face analysis of a session opened colour-only, outside the store
// lock; a failure leaves the session pending for the next full render.
Status load_pending_analysis(int64_t id) {
  // Works in three steps: copy the deferred photo under the lock, analyse it unlocked, lock again
  // to adopt the result. If the session vanished in between, the result is discarded and ok is
  // returned; full_update's own lookup then reports the missing session.
  SessionStore& store = SessionStore::instance();
  std::optional<Rgb8Image> rgb;
  {
    auto held = store.lock();
    auto session = store.get(held, id);
    if (!session) return session.error();
    if (!(*session)->inference_pending) return ok_status();
    // Copied rather than moved, so that a failure below leaves the session its photo for another
    // try.
    rgb = (*session)->deferred_dyn_img;
  }
  ZV_LOG_INFO(retouch_preview::kSessionTarget, "[session] 懒加载推理缓存: image_id=" + std::to_string(id));
  auto models = params::check_portrait_models();
  if (!models) return models.error();
  if (!rgb) return make_error("deferred_dyn_img 丢失");
  auto cache = retouch_preview::analyse_session_photo(*models, *rgb, {}, retouch_preview::blemish_search_for(id), false,
                                                     retouch_preview::HairParsing::WhenRead);
  if (!cache) return cache.error();
  auto held = store.lock();
  if (PreviewSession* session = store.find(held, id)) {
    // Read before the cache is moved from in the next call.
    const bool hair_pending = cache->hair_pending;
    retouch_preview::adopt_analysis(session->state, std::move(*cache));
    session->inference_pending = false;
    // The photo is kept past this point only while hair parsing is still outstanding; otherwise it
    // is released with deferred_dyn_img.
    if (hair_pending) session->hair_source = std::make_shared<const Rgb8Image>(std::move(*rgb));
    session->deferred_dyn_img.reset();
  }
  return ok_status();
}

// Drops the outputs of `dirty` and every later segment.
void drop_from(RetouchState& state, DirtySegment dirty) {
  // Relies on the enum order A, Warp, Skin, Color. For Warp the first test fails and the next two
  // pass: stage_a_output and skin_mask stay, while the warp, protect mask, skin and colour outputs
  // go. The colour output goes whatever the segment, which full_update depends on after taking its
  // buffer.
  if (dirty <= DirtySegment::A) {
    state.stage_a_output.reset();
    state.skin_mask.reset();
  }
  if (dirty <= DirtySegment::Warp) {
    state.warp_output.reset();
    state.face_protect_mask.reset();
  }
  if (dirty <= DirtySegment::Skin) state.skin_output.reset();
  state.color_output.reset();
}

// Runs every segment whose output is missing, storing each before the next.
// The colour segment may write into `colour_spare`.
Status run_missing_segments(RetouchState& state, const Params& params, std::vector<float> colour_spare) {
  // A filled slot returns before the log line and the fault check, so a cached segment is neither
  // logged nor able to use up a test fault. The slot is written only on success, so an error
  // leaves this one empty and the earlier ones filled.
  auto run = [&](DirtySegment segment, std::optional<WorkingRgb>& slot, auto&& stage) -> Status {
    if (slot) return ok_status();
    ZV_LOG_INFO(kPipelineTarget, "[pipeline] 运行段: " + std::string(segment_name(segment)));
    if (auto fault = injected_fault(segment)) return *fault;
    Result<WorkingRgb> out = stage();
    if (!out) return out.error();
    slot = std::move(*out);
    return ok_status();
  };
  // Each stage is a lambda so that the previous slot is dereferenced only when the stage runs, by
  // which time the preceding run has returned ok and filled it.
  if (auto s = run(DirtySegment::A, state.stage_a_output, [&] { return run_stage_a(state, params); }); !s) return s;
  if (auto s = run(DirtySegment::Warp, state.warp_output,
                   [&] { return run_warp_stage(state, *state.stage_a_output, params); });
      !s)
    return s;
  if (auto s = run(DirtySegment::Skin, state.skin_output,
                   [&] { return run_skin_stage(state, *state.warp_output, params); });
      !s)
    return s;
  return run(DirtySegment::Color, state.color_output,
             [&] { return run_color_stage(*state.skin_output, params, std::move(colour_spare)); });
}

// The analysis and hair steps come before the lock is taken, since load_pending_analysis locks the
// store itself. From the lookup onward the lock is held through all the stages, so the session
// cannot change or disappear under the references to it.
Result<std::vector<uint8_t>> full_update(int64_t id, const Params& params) {
  if (auto loaded = load_pending_analysis(id); !loaded) return loaded.error();
  if (auto hair = retouch_preview::parse_pending_hair(id, params); !hair) return hair.error();
  SessionStore& store = SessionStore::instance();
  auto held = store.lock();
  auto session = store.get(held, id);
  if (!session) return session.error();
  PreviewSession& s = **session;
  s.last_used = SessionClock::now();
  s.last_color_preview.reset();
  RetouchState& state = s.state;

  const std::optional<DirtySegment> dirty = first_dirty_segment(state.last_params, params);
  // Unchanged values alone are not enough: before a session's first full render, or after a failed
  // one, the colour output is missing and the stages must still run.
  if (!dirty && state.color_output) {
    (void)store.rendered(held, id);  // within the budget already: it grew by nothing
    return preview_bytes(*state.color_output);
  }
  // The colour output being replaced lends its buffer to the new one.
  std::vector<float> colour_spare;
  if (dirty) {
    ZV_LOG_INFO(kPipelineTarget, "[pipeline] 脏段: " + std::string(segment_name(*dirty)));
    // This leaves color_output present but with an emptied buffer; drop_from must follow so that
    // nobody reads it.
    if (state.color_output) colour_spare = std::move(state.color_output->data);
    drop_from(state, *dirty);
  }
  // Started after the analysis and hair parsing, so the logged time covers the segments and the
  // conversion to bytes.
  const auto t0 = SessionClock::now();
  if (auto ran = run_missing_segments(state, params, std::move(colour_spare)); !ran) return ran.error();
  // Only now: the stages compared their own caches with the previous set.
  state.last_params = params;
  auto bytes = preview_bytes(*state.color_output);
  // Rendered, it is the photo in use; the others make room for what it holds now.
  for (int64_t evicted : store.rendered(held, id))
    ZV_LOG_INFO(retouch_preview::kSessionTarget, "[session] 超出预览内存预算，淘汰会话: " + std::to_string(evicted));
  ZV_LOG_INFO(kPipelineTarget,
              "[pipeline] 完成: " +
                  std::to_string(
                      std::chrono::duration_cast<std::chrono::milliseconds>(SessionClock::now() - t0).count()) +
                  " ms");
  return bytes;
}

}  // namespace

// The values are taken by copy and clamped before either path, so the set compared and stored is
// the clamped one: two sets that clamp to the same values count as unchanged.
Result<std::vector<uint8_t>> run_retouch_pipeline(int64_t session_id, Params params, bool colour_only) {
  params::sanitize_retouch_params(params);
  if (colour_only) return colour_only_update(session_id, params);
  return full_update(session_id, params);
}

// Replaces any fault still waiting; an empty segment matches no run and so disarms it.
void testing_fail_next_segment(std::optional<DirtySegment> segment, std::string message) {
  std::lock_guard<std::mutex> guard(g_fault_mutex);
  g_fault_segment = segment;
  g_fault_message = std::move(message);
}

ZV_OPERATION_WORK(update_preview, run_retouch_pipeline);

}  // namespace zv::pipeline
