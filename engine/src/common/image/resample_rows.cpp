#include "common/image/resample_rows.hpp"

// Plain loops for the vectoriser, built for AVX2 as well as the baseline
// (GCC needs to be asked to vectorise at this level; Clang does anyway).
#if defined(__GNUC__) && !defined(__clang__)
#define ZV_ROW_LANES __attribute__((target_clones("avx2", "default"), optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define ZV_ROW_LANES __attribute__((target_clones("avx2", "default")))
#endif

namespace zv::image_utils::resample_rows {

ZV_ROW_LANES void add_weighted_u8(float* out, const uint8_t* src, std::size_t n, float weight) {
  for (std::size_t i = 0; i < n; ++i) out[i] += weight * float(src[i]);
}

ZV_ROW_LANES void add_weighted_unit_u8(float* out, const uint8_t* src, std::size_t n, float weight) {
  for (std::size_t i = 0; i < n; ++i) out[i] += weight * (float(src[i]) * (1.0f / 255.0f));
}

ZV_ROW_LANES void add_weighted_f32(float* out, const float* src, std::size_t n, float weight) {
  for (std::size_t i = 0; i < n; ++i) out[i] += weight * src[i];
}

}  // namespace zv::image_utils::resample_rows

#undef ZV_ROW_LANES
