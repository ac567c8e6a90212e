// An in-memory least-recently-used cache of decoded previews keyed by image
// id, holding at most 10 and never evicting the photo on screen.
#pragma once

#include <QtGlobal>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

namespace zv {

// A cached value; dispose() frees what it holds (decoded images). The cache
// owns its entries and disposes each one it drops.
class PreviewMemoryLruEntry {
 public:
  virtual ~PreviewMemoryLruEntry() = default;
  virtual void dispose() = 0;
};

template <typename Entry>
class PreviewMemoryLru {
 public:
  static constexpr int kCapacity = 10;
  using PinnedIdProvider = std::function<std::optional<qint64>()>;

  explicit PreviewMemoryLru(PinnedIdProvider pinnedId = {}) : pinnedId_(std::move(pinnedId)) {}
  ~PreviewMemoryLru() { clear(); }
  PreviewMemoryLru(const PreviewMemoryLru&) = delete;
  PreviewMemoryLru& operator=(const PreviewMemoryLru&) = delete;

  // The entry (owned by the cache) or null; marks it most recently used.
  Entry* get(qint64 id) {
    auto it = find(id);
    if (it == items_.end()) return nullptr;
    items_.splice(items_.end(), items_, it);
    return items_.back().second.get();
  }

  // Stores [entry] as the most recent, disposing an entry it replaces, then
  // evicts the oldest entries that are not pinned down to the capacity.
  void put(qint64 id, std::unique_ptr<Entry> entry) {
    remove(id);
    items_.emplace_back(id, std::move(entry));
    const std::optional<qint64> pinned = pinnedId_ ? pinnedId_() : std::nullopt;
    while (int(items_.size()) > kCapacity) {
      auto victim = items_.begin();
      while (victim != items_.end() && pinned && victim->first == *pinned) ++victim;
      if (victim == items_.end()) break;
      disposeAndErase(victim);
    }
  }

  void remove(qint64 id) {
    auto it = find(id);
    if (it != items_.end()) disposeAndErase(it);
  }

  // Disposes every entry, oldest first, and empties the cache.
  void clear() {
    while (!items_.empty()) disposeAndErase(items_.begin());
  }

  int size() const { return int(items_.size()); }
  bool contains(qint64 id) const {
    for (const auto& item : items_)
      if (item.first == id) return true;
    return false;
  }

 private:
  using Item = std::pair<qint64, std::unique_ptr<Entry>>;
  typename std::list<Item>::iterator find(qint64 id) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == id) return it;
    return items_.end();
  }
  void disposeAndErase(typename std::list<Item>::iterator it) {
    std::unique_ptr<Entry> entry = std::move(it->second);
    items_.erase(it);
    if (entry) entry->dispose();
  }

  PinnedIdProvider pinnedId_;
  std::list<Item> items_;  // oldest first
};

}  // namespace zv
