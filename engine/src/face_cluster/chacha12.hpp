#pragma once

// Seeded ChaCha generator with 12 rounds and a uniform in-place shuffle, so
// label propagation visits faces in the same "random" order on every run.
// No packaged C++ library offers the 12-round variant as a generator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zv::face_cluster {

namespace chacha {
// One ChaCha block: `rounds` rounds over the input words, plus the input.
std::array<uint32_t, 16> block(const std::array<uint32_t, 16>& input, int rounds);
}  // namespace chacha

class ChaCha12 {
 public:
  explicit ChaCha12(const std::array<uint8_t, 32>& seed);

  uint32_t next_u32();
  // Uniform in 0..bound-1 (bound > 0), without modulo bias.
  uint32_t below(uint32_t bound);

  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) {
      const size_t k = below(uint32_t(i));
      std::swap(items[i - 1], items[k]);
    }
  }

 private:
  void refill();
  std::array<uint32_t, 16> state_{};
  std::array<uint32_t, 16> block_{};
  size_t used_ = 16;
};

}  // namespace zv::face_cluster
