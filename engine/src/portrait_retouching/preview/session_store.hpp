#pragma once

// The process-wide store of preview sessions, keyed by the application's
// image id: at most kMaxPreviewSessions at a time, and together with the
// kept decodes within one memory budget. One mutex guards it all; callers
// hold a SessionStore::Lock while they read or change a session.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/preview/preview_session.hpp"

namespace zv::retouch_preview {

inline constexpr std::size_t kMaxPreviewSessions = 5;
// What the sessions and the kept decodes may hold together. A 2000-pixel
// session of a 24-megapixel photo holds 40-90 MiB opened and 250-300 MiB
// rendered (a group photo's faces add their parsing maps); the kept decodes
// 80 MiB. The photo in use rendered, its quick session and both neighbours
// opened ahead fit. Beside it the program holds about 450 MiB with its
// models loaded, and an opening and a render of a 24-megapixel photo up to
// 500 MiB more while they run: within 1.5 GiB in all.
inline constexpr std::size_t kPreviewMemoryBudgetBytes = std::size_t(512) << 20;

class SessionStore {
 public:
  using Lock = std::unique_lock<std::mutex>;

  // `kept_bytes`: what is held beside the sessions within the same budget
  // (the kept decodes); none counts nothing.
  explicit SessionStore(std::size_t budget_bytes = kPreviewMemoryBudgetBytes,
                        std::function<std::size_t()> kept_bytes = {});

  // Created on first use; its budget counts the kept decodes.
  static SessionStore& instance();

  Lock lock() { return Lock(mutex_); }

  // Null when the id has no session. The pointer stays valid while the lock
  // is held and the session is not removed.
  PreviewSession* find(const Lock& held, int64_t image_id);
  // The session, or the "预览会话不存在: <id>" error.
  Result<PreviewSession*> get(const Lock& held, int64_t image_id);

  // Inserts (replacing a session of the same id), stamps it as just used,
  // then fits the others within the limits (see rendered). Returns the
  // evicted ids in eviction order.
  std::vector<int64_t> insert(const Lock& held, int64_t image_id, std::unique_ptr<PreviewSession> session);

  // The session of `image_id` was rendered: it is the photo in use, and it
  // and its quick session (the negated id) are kept whatever they hold.
  // The others, least recently used first, give up their renders while the
  // store is over its budget, then go altogether while it still is or holds
  // more than kMaxPreviewSessions. Returns the evicted ids in order.
  std::vector<int64_t> rendered(const Lock& held, int64_t image_id);

  // The photo of `image_id` is about to be analysed for the user, the
  // highest moment of a jump: every other session gives up its renders now
  // (its analysis stays), rather than once this photo renders and the
  // budget asks it to. Its quick session keeps its own. Returns the bytes
  // given up.
  std::size_t analysis_begins(const Lock& held, int64_t image_id);

  bool remove(const Lock& held, int64_t image_id);
  // Number of sessions removed.
  std::size_t clear(const Lock& held);
  std::size_t size(const Lock& held) const;
  // What the sessions and the kept decodes hold.
  std::size_t bytes(const Lock& held) const;

  // An opening of `image_id` under way, told to stop by cancel_openings.
  // `sent`: the opening's call stamp (0 when it has none); a cancel of its
  // id sent after it and run before it began stops it all the same.
  // An opening `ahead` (before the user asked for the photo) begins
  // cancelled when an opening of its id for the user is already under way.
  uint64_t begin_opening(const Lock& held, int64_t image_id, uint64_t sent = 0, bool ahead = false);
  // An opening ahead of `image_id`, not cancelled, is under way.
  bool opening_ahead_under_way(const Lock& held, int64_t image_id) const;
  // Releases the lock until an opening ends or `wait` passes.
  void await_an_opening_end(Lock& held, std::chrono::milliseconds wait);
  bool opening_cancelled(const Lock& held, uint64_t opening) const;
  // Set once the opening is cancelled, for work that cannot take the lock
  // as it goes (a camera RAW's development); never null.
  std::shared_ptr<const std::atomic<bool>> opening_stop(const Lock& held, uint64_t opening) const;
  void end_opening(const Lock& held, uint64_t opening);
  // Every opening of `image_id` under way (of every id: none) stops at its
  // next step and stores nothing; so does every opening sent before this
  // call's stamp `sent` that has not begun yet.
  void cancel_openings(const Lock& held, std::optional<int64_t> image_id, uint64_t sent = 0);

 private:
  std::vector<int64_t> fit(int64_t kept);

  std::mutex mutex_;
  std::size_t budget_;
  std::function<std::size_t()> kept_bytes_;
  std::unordered_map<int64_t, std::unique_ptr<PreviewSession>> sessions_;
  std::optional<int64_t> in_use_;
  struct Opening {
    int64_t image_id = 0;
    bool cancelled = false;
    bool ahead = false;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  };
  std::condition_variable opening_ended_;
  std::unordered_map<uint64_t, Opening> openings_;
  uint64_t next_opening_ = 1;
  // The stamp of the last cancel sent for each id, and for every id.
  std::unordered_map<int64_t, uint64_t> cancels_sent_;
  uint64_t cancel_all_sent_ = 0;
};

}  // namespace zv::retouch_preview
