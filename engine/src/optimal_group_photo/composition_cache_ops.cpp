// Operation 9, which empties the composition's caches and the two byte
// slots when the group-photo page closes, and operation 81, which reloads a
// saved fused preview as a packed canvas.

#include "optimal_group_photo/composition_cache_ops.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "api/operation_registry.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "live_portrait/appearance_cache.hpp"
#include "live_portrait/chain/expression_edit.hpp"
#include "live_portrait/chain/motion_run.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {

void clear_composition_caches() {
  init_layer_cache().clear();
  init_landmark_cache().clear();
  live_portrait::init_expression_edit_cache().clear();
  // The expression model's per-face features: 8 MB each, 64 kept.
  live_portrait::init_appearance_cache().clear();
  live_portrait::init_motion_cache().clear();
  (void)preview_batch_result().take();
  (void)export_batch_packed_result().take();
}

namespace {

// Long side at most max(6000, the requested long side) / 2.
Result<std::vector<uint8_t>> load_fused_preview(std::string path, uint32_t width, uint32_t height) {
  const uint32_t limit = std::max(6000u, std::max(width, height)) / 2;
  auto decoded = image_utils::decode_jpeg_scaled(path, width, height, limit);
  if (!decoded) return decoded.error();
  return image_utils::pack_rgba(to_rgb8(*decoded));
}

}  // namespace

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(clear_optimal_group_photo_layer_cache, zv::optimal_group_photo::clear_composition_caches);
ZV_OPERATION_WORK(optimal_group_photo_load_fused_preview_jpeg_to_packed, zv::optimal_group_photo::load_fused_preview);
