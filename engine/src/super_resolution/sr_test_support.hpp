#pragma once

// Tests only: the stand-in enlargement networks (nearest enlargement), a
// memory figure the pipeline reads, and the picture they should give.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/system/memory_status.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "super_resolution/resolution.hpp"

namespace zv::super_resolution::testing_sr {

// Loads the stand-in `file` as the network named by `key`.
inline void load_sr(const std::string& file, const std::string& key) {
  ASSERT_TRUE(api::load_model("super_resolution", inference_testing::model_path(file), key).ok());
}

// The pipeline reads `bytes` as the available memory (0: unknown) until
// the guard goes; the tile limit and a forced network figure are lifted
// with it.
class ScopedSrMemory {
 public:
  explicit ScopedSrMemory(uint64_t bytes) {
    const std::string root = testing_tmp::process_tmp_dir("super_resolution_memory");
    std::filesystem::create_directories(root);
    const std::string meminfo = root + "/meminfo";
    std::ofstream(meminfo) << (bytes ? "MemAvailable: " + std::to_string(bytes / 1024) + " kB\n" : std::string());
    system::testing_set_memory_status_files(
        system::MemoryStatusFiles{meminfo, root + "/no_cgroup", root + "/no_cgroup_mount"});
  }
  ~ScopedSrMemory() {
    system::testing_set_memory_status_files(std::nullopt);
    testing::set_tile_byte_limit(std::nullopt);
    testing::set_network_memory(std::nullopt);
  }
  ScopedSrMemory(const ScopedSrMemory&) = delete;
  ScopedSrMemory& operator=(const ScopedSrMemory&) = delete;
};

// A picture where neighbouring pixels differ, so a shifted or skewed read
// shows.
inline Rgb8Image sr_pattern(uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(size_t(y) * w + x) * 3];
      p[0] = uint8_t((x * 7 + y * 3) % 256);
      p[1] = uint8_t((x * 13) % 256);
      p[2] = uint8_t((y * 11) % 256);
    }
  return img;
}

inline Rgb8Image nearest_enlarged(const Rgb8Image& img, uint32_t f) {
  Rgb8Image out{img.width * f, img.height * f, std::vector<uint8_t>(size_t(img.width) * f * img.height * f * 3)};
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c)
        out.data[(size_t(y) * out.width + x) * 3 + c] = img.data[(size_t(y / f) * img.width + x / f) * 3 + c];
  return out;
}

}  // namespace zv::super_resolution::testing_sr
