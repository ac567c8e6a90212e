#pragma once

// The process-wide store of preview sessions, keyed by the application's
// image id, at most kMaxPreviewSessions at a time. One mutex guards it all;
// callers hold a SessionStore::Lock while they read or change a session.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/preview/preview_session.hpp"

namespace zv::retouch_preview {

inline constexpr std::size_t kMaxPreviewSessions = 5;

class SessionStore {
 public:
  using Lock = std::unique_lock<std::mutex>;

  // Created on first use.
  static SessionStore& instance();

  Lock lock() { return Lock(mutex_); }

  // Null when the id has no session. The pointer stays valid while the lock
  // is held and the session is not removed.
  PreviewSession* find(const Lock& held, int64_t image_id);
  // The session, or the "预览会话不存在: <id>" error.
  Result<PreviewSession*> get(const Lock& held, int64_t image_id);

  // Inserts (replacing a session of the same id), stamps it as just used,
  // then evicts the least recently used others while the store is over its
  // limit. Returns the evicted ids in eviction order.
  std::vector<int64_t> insert(const Lock& held, int64_t image_id, std::unique_ptr<PreviewSession> session);

  bool remove(const Lock& held, int64_t image_id);
  // Number of sessions removed.
  std::size_t clear(const Lock& held);
  std::size_t size(const Lock& held) const;

 private:
  std::mutex mutex_;
  std::unordered_map<int64_t, std::unique_ptr<PreviewSession>> sessions_;
};

}  // namespace zv::retouch_preview
