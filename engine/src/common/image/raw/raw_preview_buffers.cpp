#include "common/image/raw/raw_preview_buffers.hpp"

#include <system_error>

#include "common/parallel/parallel_prefault.hpp"

namespace zv::image_utils {

namespace {

// Room for a picture up to two pixels wider and higher than foreseen: the
// fitted size after a half-size development may round the other way.
constexpr uint32_t kRawPreviewSideSlack = 2;

template <typename T>
std::vector<T> faulted_for(std::size_t room, std::size_t n) {
  std::vector<T> v;
  v.reserve(room);
  prefault_in_parallel(v.data(), room * sizeof(T));
  v.resize(n);
  return v;
}

}  // namespace

void RawPreviewBuffers::start(uint32_t width, uint32_t height) {
  const std::size_t room = std::size_t(width + kRawPreviewSideSlack) * (height + kRawPreviewSideSlack) * 3;
  const std::size_t n = std::size_t(width) * height * 3;
  try {
    pending_ = std::async(std::launch::async, [room, n] {
      return Buffers{faulted_for<uint8_t>(room, n), faulted_for<float>(room, n)};
    });
  } catch (const std::system_error&) {
    pending_ = {};
  }
}

RawPreviewBuffers::Buffers RawPreviewBuffers::take(uint32_t width, uint32_t height) {
  const std::size_t n = std::size_t(width) * height * 3;
  if (pending_.valid()) {
    Buffers made = pending_.get();
    if (made.rgb.capacity() >= n && made.working.capacity() >= n) {
      made.rgb.resize(n);
      made.working.resize(n);
      return made;
    }
  }
  return Buffers{prefaulted_vector<uint8_t>(n), prefaulted_vector<float>(n)};
}

}  // namespace zv::image_utils
