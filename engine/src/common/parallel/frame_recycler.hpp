#pragma once

// Frame-sized byte buffers handed back by a finished analysis and taken by
// the next decode. A fresh full frame costs a fault and the kernel's
// clearing of every page, about as much as decoding it; a recycled one is
// zero-filled again, or taken as it is by a decode that writes every byte.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

// n zero bytes, in a recycled buffer when one is large enough.
std::vector<std::uint8_t> take_frame_bytes(std::size_t n);

// The same without clearing what a recycled buffer holds, for a decode that
// writes every byte before any is read (and drops the buffer when it fails).
std::vector<std::uint8_t> take_frame_bytes_for_overwrite(std::size_t n);

// Keeps `bytes`' memory for a later take_frame_bytes while a
// FrameRecyclingScope is open; small buffers are freed, and the pool holds a
// few frames at most.
void recycle_frame_bytes(std::vector<std::uint8_t> bytes);

// Held by each running user of recycled frames: when the last one ends the
// pooled frames are freed, so a finished batch leaves no frames behind.
class FrameRecyclingScope {
 public:
  FrameRecyclingScope();
  ~FrameRecyclingScope();
  FrameRecyclingScope(const FrameRecyclingScope&) = delete;
  FrameRecyclingScope& operator=(const FrameRecyclingScope&) = delete;
};

// Bytes the pool holds now.
std::size_t pooled_frame_bytes();

}  // namespace zv
