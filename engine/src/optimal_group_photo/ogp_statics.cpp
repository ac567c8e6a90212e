#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {

// Never destroyed: workers may still use them while the process exits.

LayerCache& init_layer_cache() {
  static LayerCache* cache = new LayerCache(kLayerCacheEntries);
  return *cache;
}

LandmarkCache& init_landmark_cache() {
  static LandmarkCache* cache = new LandmarkCache(kLandmarkCacheEntries);
  return *cache;
}

PreviewBaseSlot& init_preview_base_slot() {
  static PreviewBaseSlot* slot = new PreviewBaseSlot;
  return *slot;
}

}  // namespace zv::optimal_group_photo
