#pragma once

// The motion extractor: head pose, translation, expression offsets, scale
// and the 21 canonical keypoints of one aligned crop, cached by crop key.

#include <cstdint>
#include <vector>

#include "common/cache/lru_cache.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::live_portrait {

inline constexpr std::size_t kMotionCacheEntries = 64;
inline constexpr std::size_t kKeypointValues = 63;  // 21 × 3

struct LpMotion {
  std::vector<float> pitch, yaw, roll, t;
  FloatTensor exp;  // [1, 21, 3]
  std::vector<float> scale;
  FloatTensor kp;  // [1, 21, 3]
};

using MotionCache = LruCache<std::uint64_t, LpMotion>;
MotionCache& init_motion_cache();

// A cached motion for the key, else one guarded run whose result is cached.
// Errors: the guarded run's (a missing output or an exp or kp without 63
// values is a model output failure); nothing is cached on error.
Result<LpMotion> run_lp_motion(SessionSlot& slot, const FloatTensor& input, std::uint64_t key);

}  // namespace zv::live_portrait
