/*
 * Holds the preview sessions within a count limit and a byte budget, and tracks the openings under
 * way. Inserting or rendering a session ends in fit, which reclaims memory from the sessions not
 * in use. Openings live in a table of their own: one begins with a token, is polled or cancelled
 * through it, and is ended by it. Each operation takes the caller's lock as proof that the mutex
 * is held. The asserts compile away under NDEBUG, which is why held is also cast to void.
 */
#include "portrait_retouching/preview/session_store.hpp"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/preview/preview_errors.hpp"
#include "portrait_retouching/preview/session_lifecycle.hpp"
#include "portrait_retouching/preview/source_cache.hpp"

namespace zv::retouch_preview {

SessionStore::SessionStore(std::size_t budget_bytes, std::function<std::size_t()> kept_bytes)
    : budget_(budget_bytes), kept_bytes_(std::move(kept_bytes)) {}

SessionStore& SessionStore::instance() {
  // The byte counter takes the source cache's mutex while the store's is held. That order must
  // stay: code holding the cache's mutex must not lock the store.
  static SessionStore store(kPreviewMemoryBudgetBytes, kept_source_bytes);
  return store;
}

PreviewSession* SessionStore::find(const Lock& held, int64_t image_id) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  const auto it = sessions_.find(image_id);
  return it == sessions_.end() ? nullptr : it->second.get();
}

Result<PreviewSession*> SessionStore::get(const Lock& held, int64_t image_id) {
  PreviewSession* session = find(held, image_id);
  if (!session) return session_not_found_error(image_id);
  return session;
}

std::vector<int64_t> SessionStore::insert(const Lock& held, int64_t image_id,
                                          std::unique_ptr<PreviewSession> session) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  session->last_used = SessionClock::now();
  // A replaced session is destroyed here, so pointers to it from find or get dangle.
  sessions_[image_id] = std::move(session);
  std::vector<int64_t> evicted = fit(image_id);
  ZV_LOG_INFO(kSessionTarget, "[session] 预览内存: " + std::to_string(bytes(held) >> 20) + " MiB，" +
                                  std::to_string(sessions_.size()) + " 个会话");
  return evicted;
}

std::vector<int64_t> SessionStore::rendered(const Lock& held, int64_t image_id) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  // Set before fit runs, so the photo used until now loses its protection in this same pass.
  in_use_ = image_id;
  return fit(image_id);
}

std::vector<int64_t> SessionStore::fit(int64_t kept) {
  // With 2 in use and 3 just inserted, 2, -2 and 3 are pinned, but -3 is not.
  const auto pinned = [&](int64_t id) {
    return id == kept || (in_use_ && (id == *in_use_ || id == -*in_use_));
  };
  std::vector<std::pair<SessionClock::time_point, int64_t>> order;
  for (const auto& [id, session] : sessions_)
    if (!pinned(id)) order.emplace_back(session->last_used, id);
  // Pairs sort by time of use first, then by id when the times are equal.
  std::sort(order.begin(), order.end());
  const std::size_t kept_beside = kept_bytes_ ? kept_bytes_() : 0;
  std::size_t total = kept_beside;
  for (const auto& [id, session] : sessions_) total += session->bytes();
  // With a budget of 100 MiB, sessions of 50, 50 (in use) and 10 total 110. Dropping 40 of renders
  // from the first leaves 70, and the loop stops.
  for (const auto& [used, id] : order) {
    if (total <= budget_) break;
    RetouchState& state = sessions_.at(id)->state;
    const std::size_t before = state.bytes();
    state.drop_renders();
    total -= before - state.bytes();
  }
  std::vector<int64_t> evicted;
  // The count limit is applied only here, since dropping renders removes no session. Size is read
  // before the erase destroys the session.
  for (const auto& [used, id] : order) {
    if (total <= budget_ && sessions_.size() <= kMaxPreviewSessions) break;
    total -= sessions_.at(id)->bytes();
    sessions_.erase(id);
    evicted.push_back(id);
  }
  // Still over budget here means every unpinned session is already gone.
  if (total > budget_) {
    ZV_LOG_WARN(kSessionTarget, "[session] 预览内存超出预算: " + std::to_string(total >> 20) + " MiB / " +
                                    std::to_string(budget_ >> 20) + " MiB，仅余使用中的会话");
  }
  return evicted;
}

std::size_t SessionStore::analysis_begins(const Lock& held, int64_t image_id) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  std::size_t freed = 0;
  // Neither the budget nor in_use_ is consulted, so the photo in use gives up its renders too when
  // another is analysed.
  for (auto& [id, session] : sessions_) {
    if (id == image_id || id == -image_id) continue;
    const std::size_t before = session->state.bytes();
    session->state.drop_renders();
    freed += before - session->state.bytes();
  }
  return freed;
}

bool SessionStore::remove(const Lock& held, int64_t image_id) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  return sessions_.erase(image_id) > 0;
}

std::size_t SessionStore::clear(const Lock& held) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  const std::size_t n = sessions_.size();
  sessions_.clear();
  // Openings and cancel marks outlive a clear.
  in_use_.reset();
  return n;
}

std::size_t SessionStore::size(const Lock& held) const {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  return sessions_.size();
}

std::size_t SessionStore::bytes(const Lock& held) const {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  std::size_t total = kept_bytes_ ? kept_bytes_() : 0;
  for (const auto& [id, session] : sessions_) total += session->bytes();
  return total;
}

uint64_t SessionStore::begin_opening(const Lock& held, int64_t image_id, uint64_t sent, bool ahead) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  // Tokens only count up, so an ended opening's token does not come to name a later one.
  const uint64_t opening = next_opening_++;
  bool cancelled = false;
  // A cancel stamped 11 stops an opening stamped 10 but not one stamped 12; equal stamps do not
  // cancel. Unstamped openings skip the marks.
  if (sent != 0) {
    const auto it = cancels_sent_.find(image_id);
    cancelled = cancel_all_sent_ > sent || (it != cancels_sent_.end() && it->second > sent);
  }
  if (ahead) {
    for (const auto& [token, other] : openings_)
      if (other.image_id == image_id && !other.ahead && !other.cancelled) cancelled = true;
  }
  // The stop flag is left to its default initializer, which gives each opening a flag of its own.
  Opening& made = openings_[opening] = Opening{image_id, cancelled, ahead};
  made.stop->store(cancelled);
  return opening;
}

bool SessionStore::opening_ahead_under_way(const Lock& held, int64_t image_id) const {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  return std::any_of(openings_.begin(), openings_.end(), [&](const auto& entry) {
    return entry.second.image_id == image_id && entry.second.ahead && !entry.second.cancelled;
  });
}

void SessionStore::await_an_opening_end(Lock& held, std::chrono::milliseconds wait) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  // May also return on a spurious wake-up. Other threads can change the store meanwhile, so
  // callers must check their condition and look up sessions again.
  opening_ended_.wait_for(held, wait);
}

bool SessionStore::opening_cancelled(const Lock& held, uint64_t opening) const {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  const auto it = openings_.find(opening);
  // An unknown or ended token reads as cancelled.
  return it == openings_.end() || it->second.cancelled;
}

std::shared_ptr<const std::atomic<bool>> SessionStore::opening_stop(const Lock& held, uint64_t opening) const {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  const auto it = openings_.find(opening);
  // Shared ownership keeps the flag readable after end_opening erases its entry.
  return it != openings_.end() ? it->second.stop : std::make_shared<std::atomic<bool>>(true);
}

void SessionStore::end_opening(const Lock& held, uint64_t opening) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  openings_.erase(opening);
  opening_ended_.notify_all();
}

void SessionStore::cancel_openings(const Lock& held, std::optional<int64_t> image_id, uint64_t sent) {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  if (sent != 0) {
    uint64_t& last = image_id ? cancels_sent_[*image_id] : cancel_all_sent_;
    // Stamps may arrive out of order: 5 after 11 leaves the mark at 11.
    last = std::max(last, sent);
  }
  for (auto& [token, opening] : openings_)
    if (!image_id || opening.image_id == *image_id) {
      // The field is read under the lock, the atomic without it; both must change together.
      opening.cancelled = true;
      opening.stop->store(true);
    }
}

}  // namespace zv::retouch_preview
