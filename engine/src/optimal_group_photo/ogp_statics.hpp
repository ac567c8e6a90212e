#pragma once

// The group-photo composition's process-wide caches and its preview-base
// slot. Each is created empty on first use (once, also when several threads
// ask at once), lives until the process ends and is emptied only by its
// owners' clear operations or by eviction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cache/lru_cache.hpp"
#include "common/image/decoded_image.hpp"
#include "utils/affine_transform.hpp"

namespace zv::optimal_group_photo {

inline constexpr std::size_t kLayerCacheEntries = 100;
inline constexpr std::size_t kLandmarkCacheEntries = 48;

// The version of a file on disk: length and last-write time in nanoseconds
// since 1970 (both 0 when unreadable).
struct FileStamp {
  std::uint64_t size = 0;
  __extension__ unsigned __int128 modified = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A face replacement with its patch cut out: the patch, its rectangle in the
// base picture and, when the replacement made one, its blend mask
// (height × width × 3).
struct CachedReplacement {
  Rgb8Image patch;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  std::optional<std::vector<float>> mask;
};

// A face's landmarks for fusion: the 203 points of the expression model's
// landmark network when `has_203` is set, and always the 106 points.
struct LpLandmarks {
  bool has_203 = false;
  std::vector<affine_transform::Point2f> points_203;
  std::vector<affine_transform::Point2f> points_106;
};

using LayerCache = LruCache<std::uint64_t, CachedReplacement>;
using LandmarkCache = LruCache<std::string, LpLandmarks>;

// The one decoded preview base, shared by reference with every caller.
struct PreviewBaseEntry {
  std::string path;
  FileStamp stamp;
  std::shared_ptr<const DecodedImage> image;
  std::pair<float, float> scale{1.0f, 1.0f};
};

// Used only under `mutex`. `broken` marks a slot whose holder failed inside.
struct PreviewBaseSlot {
  std::mutex mutex;
  std::optional<PreviewBaseEntry> entry;
  bool broken = false;
};

LayerCache& init_layer_cache();
LandmarkCache& init_landmark_cache();
PreviewBaseSlot& init_preview_base_slot();

}  // namespace zv::optimal_group_photo
