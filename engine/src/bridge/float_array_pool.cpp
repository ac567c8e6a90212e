#include "bridge/float_array_pool.hpp"

#include <mutex>
#include <string>

#include "bridge/wire_fault.hpp"

namespace zv::bridge {

FloatArrayPool& FloatArrayPool::instance() {
  // Never destroyed: finalisers of the application may release handles while
  // the process exits.
  static auto* pool = new FloatArrayPool();
  return *pool;
}

std::uint64_t FloatArrayPool::put(FloatArray2D array) {
  std::unique_lock lock(mutex_);
  auto object = std::make_shared<ArrayObject>(ArrayObject{std::move(array), next_sequence_++});
  // After a wrap an old id may still be alive: skip it rather than ever hold
  // two arrays under one id.
  for (;;) {
    const std::uint64_t id = next_id_;
    next_id_ = id >= kLastId ? 1 : id + 1;
    if (entries_.try_emplace(id, Entry{1, object}).second) return id;
  }
}

FloatArray2D FloatArrayPool::take(std::uint64_t id) {
  std::shared_ptr<ArrayObject> object;
  {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) throw WireFault("float array handle " + std::to_string(id) + " is not in the pool");
    if (it->second.references != 1) {
      // The reference handed over with the argument is consumed all the same.
      bool found = false;
      auto last = release_locked(id, found);
      lock.unlock();
      throw WireFault("float array handle " + std::to_string(id) +
                      " was passed by value while it has more than one reference");
    }
    object = std::move(it->second.object);
    entries_.erase(it);
  }
  if (object.use_count() != 1) {
    throw WireFault("float array handle " + std::to_string(id) + " is still shared inside the engine");
  }
  return std::move(object->array);
}

bool FloatArrayPool::retain(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  ++it->second.references;
  return true;
}

bool FloatArrayPool::release(std::uint64_t id) {
  std::shared_ptr<ArrayObject> last;
  bool found = false;
  {
    std::unique_lock lock(mutex_);
    last = release_locked(id, found);
  }
  // `last` frees the array here, after the lock is gone.
  return found;
}

std::shared_ptr<FloatArrayPool::ArrayObject> FloatArrayPool::release_locked(std::uint64_t id, bool& found) {
  auto it = entries_.find(id);
  found = it != entries_.end();
  if (!found) return nullptr;
  if (--it->second.references > 0) return nullptr;
  auto object = std::move(it->second.object);
  entries_.erase(it);
  return object;
}

std::size_t FloatArrayPool::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

std::optional<std::int32_t> FloatArrayPool::references(std::uint64_t id) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second.references;
}

void FloatArrayPool::testing_set_next_id(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  next_id_ = id;
}

}  // namespace zv::bridge
