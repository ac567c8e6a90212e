/*
 * Faults in a preview's output buffers on a separate thread, then hands them over sized to the
 * final picture. start() stores the counts and launches the work; take() waits for it, and makes
 * buffers on the spot when none are pending or one is too small. start() must come first, since
 * take() relies on the stored counts.
 */
#include "common/image/raw/raw_preview_buffers.hpp"

#include <system_error>

#include "common/parallel/parallel_prefault.hpp"

namespace zv::image_utils {

namespace {

// Room for a picture up to two pixels wider and higher than foreseen: the
// fitted size after a half-size development may round the other way.
constexpr uint32_t kRawPreviewSideSlack = 2;

template <typename T>
std::vector<std::vector<T>> faulted_for(std::size_t count, std::size_t room, std::size_t n) {
  std::vector<std::vector<T>> all(count);
  for (std::vector<T>& v : all) {
    // Reserving first fixes the address, so resize() fills the pages faulted in here; with n above
    // room it would reallocate.
    v.reserve(room);
    prefault_here(v.data(), room * sizeof(T));
    v.resize(n);
  }
  return all;
}

}  // namespace

void RawPreviewBuffers::start(uint32_t width, uint32_t height, std::size_t rgb_count, std::size_t working_count,
                              std::optional<std::size_t> rgba_front) {
  rgb_count_ = rgb_count;
  working_count_ = working_count;
  rgba_front_ = rgba_front;
  const std::size_t room = std::size_t(width + kRawPreviewSideSlack) * (height + kRawPreviewSideSlack) * 3;
  const std::size_t n = std::size_t(width) * height * 3;
  try {
    pending_ = std::async(std::launch::async, [room, n, rgb_count, working_count, rgba_front] {
      Buffers made{faulted_for<uint8_t>(rgb_count, room, n), faulted_for<float>(working_count, room, n), {}};
      if (rgba_front) made.rgba = std::move(faulted_for<uint8_t>(1, *rgba_front + room / 3 * 4, *rgba_front + n / 3 * 4).front());
      return made;
    });
  } catch (const std::system_error&) {
    // An invalid future sends take() to its fallback.
    pending_ = {};
  }
}

RawPreviewBuffers::Buffers RawPreviewBuffers::take(uint32_t width, uint32_t height) {
  const std::size_t n = std::size_t(width) * height * 3;
  if (pending_.valid()) {
    // get() empties the future, so a second take() makes fresh buffers; an exception from the
    // thread resurfaces here.
    Buffers made = pending_.get();
    // Only the total counts: 2000 x 1333 reserves 8,018,010 samples, so 2000 x 1334 (8,004,000)
    // still fits, even turned.
    bool fit = true;
    for (const auto& v : made.rgb) fit = fit && v.capacity() >= n;
    for (const auto& v : made.working) fit = fit && v.capacity() >= n;
    const std::size_t rgba_n = rgba_front_ ? *rgba_front_ + n / 3 * 4 : 0;
    fit = fit && made.rgba.capacity() >= rgba_n;
    if (fit) {
      for (auto& v : made.rgb) v.resize(n);
      for (auto& v : made.working) v.resize(n);
      made.rgba.resize(rgba_n);
      return made;
    }
  }
  Buffers fresh{std::vector<std::vector<uint8_t>>(rgb_count_), std::vector<std::vector<float>>(working_count_), {}};
  for (auto& v : fresh.rgb) v = prefaulted_vector<uint8_t>(n);
  for (auto& v : fresh.working) v = prefaulted_vector<float>(n);
  if (rgba_front_) fresh.rgba = prefaulted_vector<uint8_t>(*rgba_front_ + n / 3 * 4);
  return fresh;
}

}  // namespace zv::image_utils
