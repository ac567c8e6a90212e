#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "bridge/float_array.hpp"

namespace zv::bridge {

// Process-wide pool of the face-parsing arrays the application holds as
// opaque handles. Each entry counts the application's references; the array
// leaves the pool when the last reference is released or when the
// application hands the handle back inside an argument (take).
class FloatArrayPool {
 public:
  static constexpr std::uint64_t kLastId = 0x7FFFFFD0;  // ids run 1..kLastId, then wrap
  static constexpr std::int32_t kSizeHint = 120;

  // The process-wide pool behind the exports and the codecs.
  static FloatArrayPool& instance();

  FloatArrayPool() = default;
  FloatArrayPool(const FloatArrayPool&) = delete;
  FloatArrayPool& operator=(const FloatArrayPool&) = delete;

  // Stores the array with one reference and returns its new object id.
  std::uint64_t put(FloatArray2D array);

  // Moves the array out of the pool (the caller's one reference is consumed).
  // Throws WireFault for an unknown id, or when the application still holds
  // further references (one of them is released first).
  FloatArray2D take(std::uint64_t id);

  // False for an id that is not in the pool.
  bool retain(std::uint64_t id);
  bool release(std::uint64_t id);

  // For tests and diagnostics.
  std::size_t size() const;
  std::optional<std::int32_t> references(std::uint64_t id) const;
  void testing_set_next_id(std::uint64_t id);

 private:
  struct ArrayObject {
    FloatArray2D array;
    std::uint64_t sequence;
  };
  struct Entry {
    std::int32_t references;
    std::shared_ptr<ArrayObject> object;
  };

  // Returns the array if this dropped the last reference; lock held by caller.
  std::shared_ptr<ArrayObject> release_locked(std::uint64_t id, bool& found);

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t next_id_ = 1;
  std::uint64_t next_sequence_ = 1;
};

}  // namespace zv::bridge
