#pragma once

// The process-wide cache of appearance feature volumes of aligned face
// crops, keyed by the crop key. Created empty on first use (once, also when
// several threads ask at once), never cleared; entries leave by eviction.

#include <cstddef>
#include <cstdint>

#include "common/cache/lru_cache.hpp"
#include "common/inference/onnx_session.hpp"

namespace zv::live_portrait {

inline constexpr std::size_t kAppearanceCacheEntries = 64;

// One face's feature volume, [1, 32, 16, 64, 64] row-major.
using AppearanceFeature = FloatTensor;
using AppearanceCache = LruCache<std::uint64_t, AppearanceFeature>;

AppearanceCache& init_appearance_cache();

}  // namespace zv::live_portrait
