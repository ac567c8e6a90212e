/*
 * Turns one crop's network input into pose, expression and keypoints, asking a process-wide cache
 * before the network. The key alone decides a hit, so callers must give different inputs different
 * keys.
 */
#include "live_portrait/chain/motion_run.hpp"

#include "live_portrait/chain/cache_rebuild.hpp"
#include "live_portrait/chain/lp_session.hpp"

namespace zv::live_portrait {

MotionCache& init_motion_cache() {
  // Never destroyed: workers may still use it while the process exits.
  static MotionCache* cache = new MotionCache(kMotionCacheEntries);
  return *cache;
}

Result<LpMotion> run_lp_motion(SessionSlot& slot, const FloatTensor& input, std::uint64_t key) {
  auto& cache = init_motion_cache();
  if (auto hit = cache.get(key)) return std::move(*hit);
  auto motion = infer_with_ep_fallback(slot, [&](OnnxSession& s) -> Result<LpMotion> {
    auto out = run_named(s, {{"img", &input}});
    if (!out.ok()) return out.error();
    auto& o = *out;
    if (o.size() < 7) return output_size_error("motion 输出个数", 7, o.size());
    // Outputs 4 and 6 become exp and kp and must hold 63 values to fill the [1, 21, 3] shape set
    // below. The other five are taken at whatever length they come.
    for (int i : {4, 6}) {
      if (o[i].data.size() != kKeypointValues) return output_size_error(i == 4 ? "motion exp" : "motion kp", 63, o[i].data.size());
    }
    // Sets the shape afresh, whatever shape the network reported.
    const auto keypoints = [](FloatTensor& t) { return FloatTensor{{1, 21, 3}, std::move(t.data)}; };
    return LpMotion{std::move(o[0].data), std::move(o[1].data), std::move(o[2].data), std::move(o[3].data),
                    keypoints(o[4]),      std::move(o[5].data), keypoints(o[6])};
  });
  if (motion.ok()) put_or_rebuild(cache, key, *motion, "motion");
  return motion;
}

}  // namespace zv::live_portrait
