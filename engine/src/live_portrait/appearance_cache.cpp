#include "live_portrait/appearance_cache.hpp"

namespace zv::live_portrait {

AppearanceCache& init_appearance_cache() {
  // Never destroyed: workers may still use it while the process exits.
  static AppearanceCache* cache = new AppearanceCache(kAppearanceCacheEntries);
  return *cache;
}

}  // namespace zv::live_portrait
