// Group photos for the import benchmarks: a grey ramp with red squares
// where the stand-in detector finds faces, written once as JPEG (quality
// 90, 4:2:0) into a folder under the build's test folder and kept across
// runs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/image/jpeg_encode.hpp"

namespace zv::bench {

struct RedSquare {
  uint32_t x0 = 0, y0 = 0, side = 0;
};

// [count] photos <folder>/<stem>_<k>_<w>x<h>.jpg; photo k holds [faces]
// squares, square i at [square](k, i). A photo that cannot be encoded ends
// the benchmark.
inline std::vector<std::string> red_square_photos(const std::string& folder, const std::string& stem, uint32_t width,
                                                  uint32_t height, size_t count, size_t faces,
                                                  const std::function<RedSquare(size_t k, size_t i)>& square) {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/" + folder;
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (size_t k = 0; k < count; ++k) {
    const std::string path =
        dir + "/" + stem + "_" + std::to_string(k) + "_" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
    paths.push_back(path);
    if (std::filesystem::exists(path)) continue;
    Rgb8Image photo{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (size_t p = 0; p < photo.data.size(); ++p) photo.data[p] = uint8_t((p / 3 % width + k * 7) % 90 + 40);
    for (size_t i = 0; i < faces; ++i) {
      const RedSquare s = square(k, i);
      for (uint32_t y = s.y0; y < s.y0 + s.side; ++y)
        for (uint32_t x = s.x0; x < s.x0 + s.side; ++x) {
          uint8_t* px = &photo.data[(size_t(y) * width + x) * 3];
          px[0] = 255;
          px[1] = px[2] = 0;
        }
    }
    auto jpeg = image_utils::encode_jpeg(photo, 90, 2);  // 2: TJSAMP_420
    if (!jpeg.ok()) std::abort();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
  }
  return paths;
}

}  // namespace zv::bench
