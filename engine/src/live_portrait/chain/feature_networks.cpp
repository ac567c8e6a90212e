/*
 * Runs the two heavy networks of the chain and checks what they return. Appearance features depend
 * on the crop alone, so they are cached by its key and reused while controls change; the generated
 * face depends on the keypoints too and is computed on each call. Both trust the value count, not
 * the reported shape, and attach the expected shape themselves.
 */
#include "live_portrait/chain/feature_networks.hpp"

#include "live_portrait/appearance_cache.hpp"
#include "live_portrait/chain/cache_rebuild.hpp"
#include "live_portrait/chain/lp_session.hpp"

namespace zv::live_portrait {

Result<FloatTensor> run_lp_appearance(SessionSlot& slot, const FloatTensor& input, std::uint64_t key, bool keep) {
  auto& cache = init_appearance_cache();
  // A hit returns before the session slot is touched.
  if (auto hit = cache.get(key)) return std::move(*hit);
  auto feature = infer_with_ep_fallback(slot, [&](OnnxSession& s) -> Result<FloatTensor> {
    auto out = run_named(s, {{"img", &input}});
    if (!out.ok()) return out.error();
    if (out->empty()) return output_size_error("appearance 输出个数", 1, 0);
    auto& first = out->front();
    // The check protects the fixed shape attached below: 32 * 16 * 64 * 64 is 2097152 values.
    if (first.data.size() != kFeatureValues) return output_size_error("appearance feature_3d", kFeatureValues, first.data.size());
    return FloatTensor{{1, 32, 16, 64, 64}, std::move(first.data)};
  });
  // Stores a copy, as the caller still gets the features.
  if (feature.ok() && keep) put_or_rebuild(cache, key, *feature, "appearance");
  return feature;
}

Result<FloatTensor> run_lp_generator(SessionSlot& slot, const FloatTensor& feature_3d, const FloatTensor& kp_driving,
                                     const FloatTensor& kp_source) {
  return infer_with_ep_fallback(slot, [&](OnnxSession& s) -> Result<FloatTensor> {
    auto out = run_named(s, {{"feature_3d", &feature_3d}, {"kp_driving", &kp_driving}, {"kp_source", &kp_source}});
    if (!out.ok()) return out.error();
    if (out->empty()) return output_size_error("generator 输出个数", 1, 0);
    auto& first = out->front();
    // 3 * 512 * 512 is 786432 values, one plane per colour channel.
    if (first.data.size() != kGeneratedValues) return output_size_error("generator", kGeneratedValues, first.data.size());
    return FloatTensor{{1, 3, 512, 512}, std::move(first.data)};
  });
}

}  // namespace zv::live_portrait
