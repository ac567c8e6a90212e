#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

namespace zv::image_utils {

// The 8-bit pictures and working images of a preview development, made
// beside LibRaw's serial passes: faulting in tens of megabytes of fresh
// pages for a 2000-pixel preview took a core-starved few milliseconds after
// LibRaw, while during its unpacking and colour passes a core stands idle.
// One thread of their own faults them in: the pool's threads beside it
// slowed LibRaw's unpacking by a tenth on two cores.
class RawPreviewBuffers {
 public:
  struct Buffers {
    std::vector<std::vector<uint8_t>> rgb;
    std::vector<std::vector<float>> working;
    std::vector<uint8_t> rgba;  // when asked for: `rgba_front` free bytes, then 4 a pixel
  };

  // Starts making `rgb_count` 8-bit pictures and `working_count` working
  // images for about width x height pixels (a side or two more or less is
  // still served), and with `rgba_front` set an RGBA picture after that many
  // free bytes. Nothing when no thread can be started: take() then makes
  // them.
  void start(uint32_t width, uint32_t height, std::size_t rgb_count, std::size_t working_count,
             std::optional<std::size_t> rgba_front = std::nullopt);

  // Those buffers sized for width x height pixels of 3 samples: the
  // prepared ones where they hold that many, else fresh ones made now.
  Buffers take(uint32_t width, uint32_t height);

 private:
  std::size_t rgb_count_ = 0, working_count_ = 0;
  std::optional<std::size_t> rgba_front_;
  std::future<Buffers> pending_;
};

}  // namespace zv::image_utils
