#include "portrait_retouching/preview/session_store.hpp"

#include <cassert>

#include "portrait_retouching/preview/preview_errors.hpp"

namespace zv::retouch_preview {

SessionStore& SessionStore::instance() {
  static SessionStore store;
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
  sessions_[image_id] = std::move(session);
  std::vector<int64_t> evicted;
  while (sessions_.size() > kMaxPreviewSessions) {
    auto oldest = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->first == image_id) continue;
      if (oldest == sessions_.end() || it->second->last_used < oldest->second->last_used) oldest = it;
    }
    evicted.push_back(oldest->first);
    sessions_.erase(oldest);
  }
  return evicted;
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
  return n;
}

std::size_t SessionStore::size(const Lock& held) const {
  assert(held.owns_lock() && held.mutex() == &mutex_);
  (void)held;
  return sessions_.size();
}

}  // namespace zv::retouch_preview
