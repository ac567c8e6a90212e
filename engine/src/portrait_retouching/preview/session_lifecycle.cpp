#include "portrait_retouching/preview/session_lifecycle.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <memory>
#include <optional>
#include <utility>

#include "api/operation_registry.hpp"
#include "bridge/call_order.hpp"
#include "common/image/retouch_source_decode.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"
#include "portrait_retouching/params/portrait_models.hpp"
#include "portrait_retouching/preview/analysis_turn.hpp"
#include "portrait_retouching/preview/preview_errors.hpp"
#include "portrait_retouching/preview/session_analysis.hpp"
#include "portrait_retouching/preview/session_store.hpp"
#include "portrait_retouching/preview/source_cache.hpp"
#include "common/log/elapsed.hpp"

namespace zv::retouch_preview {

namespace {

// The open session's latest picture, or nothing when there is no session of
// this id and path (a session of another path is dropped first).
std::optional<std::vector<uint8_t>> reuse_open_session(int64_t image_id, const std::string& path) {
  SessionStore& store = SessionStore::instance();
  auto held = store.lock();
  PreviewSession* open = store.find(held, image_id);
  if (!open) return std::nullopt;
  if (open->path != path) {
    store.remove(held, image_id);
    ZV_LOG_INFO(kSessionTarget, "[session] 路径已变化，重新打开会话: " + std::to_string(image_id));
    return std::nullopt;
  }
  open->last_used = SessionClock::now();
  return preview_rgba_bytes(open->state.latest_image());
}

// The colour stage fits its white-balance coefficients on first use, about
// a tenth of a second on one core; the first open of the process that
// analyses its photo has them fitted on a thread of their own beside its
// decode and analysis, so that the first render, the photographer's first
// change, does not wait for the fit. A colour-only open (a RAW photo's
// picture for the stage) renders nothing and is what the stage waits for:
// the fit would take a core from its development. The returned future
// joins that thread when it goes.
std::future<void> fit_colour_tables_beside() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return {};
  try {
    return std::async(std::launch::async, [] { (void)color_grading::white_balance_coefficients(); });
  } catch (const std::system_error&) {
    return {};  // no thread to spare: the first render fits them
  }
}

}  // namespace

Result<std::vector<uint8_t>> init_preview_session(const std::string& image_path, int64_t image_id, uint32_t max_side,
                                                  bool color_only, bool ahead) {
  const auto t0 = SessionClock::now();
  // A release of this id from now on stops the opening at its next step:
  // registered before anything else, so a release that follows the call
  // is never lost in between.
  SessionStore& store = SessionStore::instance();
  std::shared_ptr<const std::atomic<bool>> stop;
  const uint64_t opening = [&] {
    auto held = store.lock();
    const uint64_t begun = store.begin_opening(held, image_id, bridge::current_call_order(), ahead);
    stop = store.opening_stop(held, begun);
    return begun;
  }();
  struct EndOpening {
    SessionStore& store;
    uint64_t opening;
    ~EndOpening() {
      auto held = store.lock();
      store.end_opening(held, opening);
    }
  } end_opening{store, opening};
  const auto cancelled = [&] {
    auto held = store.lock();
    return store.opening_cancelled(held, opening);
  };
  ZV_LOG_INFO(kSessionTarget, "[session] init: image_id=" + std::to_string(image_id) + ", path=" + image_path +
                                  ", color_only=" + (color_only ? "true" : "false") +
                                  (ahead ? ", ahead=true" : ""));
  if (auto reused = reuse_open_session(image_id, image_path)) {
    ZV_LOG_INFO(kSessionTarget, "[session] 复用已有会话: " + ms_since(t0) + " ms");
    return std::move(*reused);
  }

  // The user jumped to a photo whose opening ahead is under way: this one
  // answers from the session that stores. The others give up their renders
  // meanwhile, as for an analysis of its own.
  if (!ahead && !color_only) {
    auto held = store.lock();
    if (store.opening_ahead_under_way(held, image_id)) {
      ZV_LOG_INFO(kSessionTarget, "[session] 等待预先打开的会话: " + std::to_string(image_id));
      if (image_id >= 0) (void)store.analysis_begins(held, image_id);
      while (store.opening_ahead_under_way(held, image_id) && !store.opening_cancelled(held, opening))
        store.await_an_opening_end(held, std::chrono::milliseconds(20));
      if (store.opening_cancelled(held, opening)) {
        ZV_LOG_INFO(kSessionTarget, "[session] 打开已取消: " + std::to_string(image_id));
        return session_open_cancelled_error(image_id);
      }
      held.unlock();
      if (auto reused = reuse_open_session(image_id, image_path)) {
        ZV_LOG_INFO(kSessionTarget, "[session] 复用预先打开的会话: " + ms_since(t0) + " ms");
        return std::move(*reused);
      }
    }
  }

  const std::future<void> colour_tables = color_only ? std::future<void>() : fit_colour_tables_beside();
  const auto t_decode = SessionClock::now();
  bool reused = false;
  // A camera RAW's development takes the better part of a second: one
  // cancelled (its photo left, or an opening ahead the user's jump stopped)
  // gives the cores back at LibRaw's next stage instead of at its end.
  Result<image_utils::RetouchSource> source = session_source(
      image_path, max_side,
      [&] { return image_utils::decode_retouch_preview_source(image_path, max_side, stop.get()); }, reused);
  if (!source && cancelled()) {
    ZV_LOG_INFO(kSessionTarget, "[session] 打开已取消: " + std::to_string(image_id));
    return session_open_cancelled_error(image_id);
  }
  if (!source) return source.error();
  ZV_LOG_INFO(kSessionTarget, std::string(reused ? "[session] 沿用已解码图像: " : "[session] 读图+预处理: ") +
                                  ms_since(t_decode) + " ms");

  if (cancelled()) {
    ZV_LOG_INFO(kSessionTarget, "[session] 打开已取消: " + std::to_string(image_id));
    return session_open_cancelled_error(image_id);
  }
  auto session = std::make_unique<PreviewSession>();
  session->path = image_path;
  if (color_only) {
    ZV_LOG_INFO(kSessionTarget, "[session] color_only 模式，跳过人脸推理");
    session->inference_pending = true;
  } else {
    // Quick sessions (negative ids) are small and show first: they never wait.
    std::optional<AnalysisTurn::Held> turn;
    if (image_id >= 0) {
      turn = AnalysisTurn::instance().take(opening, cancelled);
      if (!*turn) {
        ZV_LOG_INFO(kSessionTarget, "[session] 打开已取消: " + std::to_string(image_id));
        return session_open_cancelled_error(image_id);
      }
    }
    if (image_id >= 0 && !ahead) {
      auto held = store.lock();
      if (const std::size_t freed = store.analysis_begins(held, image_id); freed > 0)
        ZV_LOG_INFO(kSessionTarget, "[session] 分析前其他会话释放渲染: " + std::to_string(freed >> 20) + " MiB");
    }
    auto models = params::check_portrait_models();
    if (!models) return models.error();
    const BlemishSearch blemishes = blemish_search_for(image_id);
    if (blemishes == BlemishSearch::Skipped) ZV_LOG_INFO(kSessionTarget, "[session] 快速会话不搜索瑕疵");
    // Ahead, its two sides take turns: a user who jumps to it meanwhile
    // waits a little longer, but the peak stays lower; with them side by
    // side, resting on a group photo went past the program's 1.5 GB.
    // The photo shown leaves its hair for a render that reads it; one
    // opened ahead has the time to parse it now.
    auto cache = analyse_session_photo(*models, source->rgb8, cancelled, blemishes, /*skin_after_faces=*/ahead,
                                       ahead ? HairParsing::Now : HairParsing::WhenRead);
    if (!cache) return cache.error();
    adopt_analysis(session->state, std::move(*cache));
  }
  session->state.base = std::move(source->working);
  // The reply's picture first, so a colour-only session takes the 8-bit
  // picture itself instead of a copy of it.
  auto bytes = preview_rgba_bytes(source->rgb8, std::move(source->rgba));
  if (color_only) {
    session->deferred_dyn_img = std::move(source->rgb8);
  } else if (session->state.inference.hair_pending) {
    session->hair_source = std::make_shared<const Rgb8Image>(std::move(source->rgb8));
  }

  {
    auto held = store.lock();
    // Under the same lock as a release's: released now, it is never stored.
    if (store.opening_cancelled(held, opening)) {
      ZV_LOG_INFO(kSessionTarget, "[session] 打开已取消: " + std::to_string(image_id));
      return session_open_cancelled_error(image_id);
    }
    for (int64_t evicted : store.insert(held, image_id, std::move(session)))
      ZV_LOG_INFO(kSessionTarget, "[session] LRU淘汰会话: " + std::to_string(evicted));
  }
  ZV_LOG_INFO(kSessionTarget, "[session] init完成: " + ms_since(t0) + " ms");
  return bytes;
}

void release_preview_session(int64_t image_id) {
  {
    SessionStore& store = SessionStore::instance();
    auto held = store.lock();
    store.cancel_openings(held, image_id, bridge::current_call_order());
    if (store.remove(held, image_id)) ZV_LOG_INFO(kSessionTarget, "[session] 已释放会话: " + std::to_string(image_id));
  }
  system::trim_working_set();
}

void release_all_preview_sessions() {
  {
    SessionStore& store = SessionStore::instance();
    auto held = store.lock();
    store.cancel_openings(held, std::nullopt, bridge::current_call_order());
    const std::size_t n = store.clear(held);
    if (n > 0) ZV_LOG_INFO(kSessionTarget, "[session] 已释放全部预览会话: " + std::to_string(n) + " 个");
  }
  system::trim_working_set();
}

ZV_OPERATION_WORK(init_preview_session, init_preview_session);
ZV_OPERATION_WORK(release_preview_session, release_preview_session);
ZV_OPERATION_WORK(release_all_preview_sessions, release_all_preview_sessions);

}  // namespace zv::retouch_preview
