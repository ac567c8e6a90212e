#pragma once

// Writing into a shared result cache. A fault while the cache is being
// changed may leave it half updated; instead of failing every later call it
// is emptied and refilled, with a warning.

#include <string>
#include <string_view>
#include <utility>

#include "common/cache/lru_cache.hpp"
#include "common/log/log.hpp"

namespace zv::live_portrait {

template <typename Key, typename Value>
void put_or_rebuild(LruCache<Key, Value>& cache, const Key& key, const Value& value, std::string_view name) {
  try {
    cache.put(key, value);
    return;
  } catch (...) {
  }
  log::warn("zorvik_ai_native::live_portrait", std::string(name) + " 缓存写入时出错，已清空重建");
  cache.clear();
  try {
    cache.put(key, value);
  } catch (...) {
    log::warn("zorvik_ai_native::live_portrait", std::string(name) + " 缓存重建后仍无法写入，本次结果不缓存");
  }
}

}  // namespace zv::live_portrait
