// The grey planes against Pillow's triangle resize of the same pixels
// (python3-pil), for a reduction and an enlargement.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/testing/process_tmp_dir.hpp"
#include "smart_pick/gray_plane.hpp"

namespace zv::smart_pick::analysis {
namespace {

// Both the import probe and the resize run under this interpreter, so the probe's answer holds for
// the resize too.
constexpr const char* kPython = "/usr/bin/python3";

DecodedImage fixture() {
  DecodedImage image;
  image.width = 37;
  image.height = 23;
  image.layout = PixelLayout::Rgb8;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      // Red is a ramp with sharp wraps, green a mixed pattern and blue hard-edged 4 × 3 blocks of
      // 15 or 240, so the two resizers are compared on steep steps as well as on gradual changes.
      image.bytes.push_back(uint8_t((x * 37 + y * 91) % 256));
      image.bytes.push_back(uint8_t(x * 7 ^ y * 11));
      image.bytes.push_back(uint8_t(((x / 4 + y / 3) % 2) ? 240 : 15));
    }
  return image;
}

void write_ppm(const std::string& path, const DecodedImage& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  // P6 data is three bytes per pixel without row padding, the way the fixture fills its buffer;
  // another pixel layout would not fit the header.
  out.write(reinterpret_cast<const char*>(image.bytes.data()), std::streamsize(image.bytes.size()));
}

// Pillow's PPM: "P6\n<w> <h>\n255\n" then the bytes.
std::vector<uint8_t> read_ppm_bytes(const std::string& path, uint32_t width, uint32_t height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Takes the one whitespace byte after the maximum value; left in place, it would shift every
  // colour byte by one.
  in.get();
  // A missing file leaves the width and height at 0 and also ends here, and the empty result then
  // fails the caller's size check.
  if (magic != "P6" || w != width || h != height) return {};
  std::vector<uint8_t> bytes(size_t(width) * height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

TEST(SmartPickPillowAgreement, GreyPlanesWithinOneOfPillowTriangle) {
  const std::string script =
      std::string(ZV_SOURCE_DIR) + "/engine/src/smart_pick/testing/pillow_triangle.py";
  // A missing interpreter or module gives a non-zero status, so the test is skipped instead of
  // failing.
  if (std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-pil is not installed";
  const std::string dir = testing_tmp::process_tmp_dir("smart_pick_pillow");
  const DecodedImage image = fixture();
  write_ppm(dir + "/in.ppm", image);
  // In order: a reduction, a mixed case that shrinks the width and enlarges the height, an
  // enlargement, and the unchanged size.
  const std::pair<uint32_t, uint32_t> sizes[] = {{11, 7}, {32, 32}, {150, 93}, {37, 23}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string out = dir + "/out_" + std::to_string(w) + "x" + std::to_string(h) + ".ppm";
    std::ostringstream cmd;
    // The script gets the input, the output, the width and the height in this order; the quotes
    // keep paths with spaces in one piece.
    cmd << kPython << " '" << script << "' '" << dir << "/in.ppm' '" << out << "' " << w << " " << h;
    ASSERT_EQ(std::system(cmd.str().c_str()), 0);
    const std::vector<uint8_t> pillow = read_ppm_bytes(out, w, h);
    ASSERT_EQ(pillow.size(), size_t(w) * h * 3);
    const GrayPlane ours = gray_resized(image, w, h);
    ASSERT_EQ(ours.values.size(), size_t(w) * h);
    float worst = 0;
    for (size_t i = 0; i < ours.values.size(); ++i) {
      // The weights match those of gray_resized, so a difference comes from the resizing and not
      // from the grey conversion.
      const float grey = pillow[3 * i] * 0.299f + pillow[3 * i + 1] * 0.587f + pillow[3 * i + 2] * 0.114f;
      worst = std::max(worst, std::fabs(grey - ours.values[i]));
    }
    // The weights add up to 1, so channels that are each within one level keep the grey within
    // about one level too.
    EXPECT_LE(worst, 1.0f);
  }
}

}  // namespace
}  // namespace zv::smart_pick::analysis
