#pragma once

// Editing the expression and head pose of one face from the fourteen
// controls: the face is re-rendered from its own crop with moved keypoints
// and pasted into the photo's pixels of its region. The last eight results
// are kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/cache/lru_cache.hpp"
#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/chain/expression_controls.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::live_portrait {

struct LpMotion;

inline constexpr std::size_t kExpressionEditCacheEntries = 8;
inline constexpr const char* kLpNotLoadedText = "LivePortrait 未加载";

// The edited face as a patch of its paste region, with its place: the
// cache keeps eight of them, which whole copies of a 100 MP photo made
// gigabytes of.
struct LpPasteResult {
  Rgb8Image patch;  // paste_roi.w × paste_roi.h, from (paste_roi.x, paste_roi.y)
  FaceMask paste_mask;
  PasteRoi paste_roi;
  float head_pose_l1_deg = 0.0f;
};

// The face's own keypoints (source) and those the controls move it to
// (driving), from its motion. Errors: an undecodable head angle.
struct EditedKeypoints {
  FloatTensor source, driving;
};
Result<EditedKeypoints> edited_keypoints(const LpMotion& motion, const OgpExpressionControls& controls);

using ExpressionEditCache = LruCache<std::string, LpPasteResult>;
// Emptied together with the group-photo layer cache.
ExpressionEditCache& init_expression_edit_cache();

// The face to edit: its photo's path (for the cache key with the file's
// stamp), its face key text and, when the caller hashed the photo once for
// several faces, lp_image_key of its pixels.
struct ExpressionEditTarget {
  std::string path;
  std::string face_key;
  std::optional<std::uint64_t> pixels_key;
};

// Path, stamp, face key, W x H, controls, sharpen (0..1, 4 decimals) and a
// digest of the pixels, joined by "|": the same size after other edits of
// the canvas must not reuse a result made on other pixels.
std::string expression_edit_key(const ExpressionEditTarget& target, const Rgb8Image& image,
                                const OgpExpressionControls& controls, float sharpen);

// Errors: "LivePortrait 未加载", then any step's own text; nothing cached.
// Without `keep` the result and the face's features are looked up but not
// kept: a full-size export's would crowd the memory for nothing a preview
// can reuse.
Result<LpPasteResult> expression_edit(const ExpressionEditTarget& target, const Rgb8Image& image,
                                      const optimal_group_photo::LpLandmarks& landmarks,
                                      const OgpExpressionControls& controls, float sharpen, bool keep = true);

}  // namespace zv::live_portrait
