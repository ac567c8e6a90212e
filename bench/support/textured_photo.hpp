// Photo-like pictures for the group-photo benchmarks, written once into a
// benchmark's folder under the build's test folder: gradients with a fine
// hashed texture, so no encoder gets them for free.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/image/jpeg_encode.hpp"
#include "elapsed_ms.hpp"

namespace zv::bench {

// The folder [name] under the build's test folder, made when missing.
inline std::string bench_folder(const std::string& name) {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

// [w] × [h] RGB; [seed] changes the texture, not the gradients.
inline Rgb8Image textured_photo(uint32_t w, uint32_t h, uint32_t seed = 0) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(std::size_t(y) * w + x) * 3];
      const uint32_t n = (x * 2654435761u) ^ (y * 40503u) ^ seed;
      p[0] = uint8_t(60 + x * 120 / w + (n & 15));
      p[1] = uint8_t(50 + y * 110 / h + ((n >> 4) & 15));
      p[2] = uint8_t(70 + ((x + y) * 60) / (w + h) + ((n >> 8) & 15));
    }
  return img;
}

// Writes [img] to [path] as a JPEG at quality 92; a picture that cannot be
// encoded ends the benchmark.
inline void write_photo_jpeg(const Rgb8Image& img, const std::string& path) {
  auto jpeg = image_utils::encode_jpeg(img, 92, 2);
  if (!jpeg) std::abort();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(jpeg->data(), 1, jpeg->size(), f);
  std::fclose(f);
}

}  // namespace zv::bench
