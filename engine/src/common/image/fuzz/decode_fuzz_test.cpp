// Builds the decoder fuzz target with clang's libFuzzer and AddressSanitizer
// and runs it for a bounded time on a seed corpus of generated images.
// Skipped where clang or the libFuzzer runtime is missing.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/image/image_test_fixtures.hpp"

namespace {

namespace fs = std::filesystem;

std::string image_sources() {
  const fs::path src = fs::path(ZV_SOURCE_DIR) / "engine" / "src";
  std::string list;
  for (const fs::path dir : {src / "common" / "image", src / "common" / "image" / "raw", src / "common" / "log",
                             src / "common" / "parallel"})
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".cpp" && name.find("_test.cpp") == std::string::npos)
        list += " '" + entry.path().string() + "'";
    }
  list += " '" + (src / "common" / "system" / "system_info.cpp").string() + "'";
  return list;
}

void write_seeds(const std::string& dir) {
  using namespace zv::testing_image;
  fs::create_directories(dir);
  const auto img = pattern(24, 16);
  write_file(dir + "/a.jpg", with_orientation(make_jpeg(img, 80, TJSAMP_420), 6));
  write_file(dir + "/b.png", make_png(24, 16, false, 8, img.data));
  std::vector<uint8_t> rgba(24 * 16 * 4, 128);
  write_file(dir + "/c.png", make_png(24, 16, true, 8, rgba));
  uint8_t* webp = nullptr;
  const size_t n = WebPEncodeRGB(img.data.data(), 24, 16, 72, 60, &webp);
  write_file(dir + "/d.webp", std::vector<uint8_t>(webp, webp + n));
  WebPFree(webp);
}

TEST(DecodeFuzz, DecodersSurviveBoundedFuzzing) {
  if (std::system("command -v clang++ >/dev/null 2>&1") != 0) GTEST_SKIP() << "clang++ is not installed";
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/decode_fuzz";
  // A fresh corpus and a fixed seed keep every run the same, so CI never
  // fails on a path an earlier run happened to find.
  fs::remove_all(dir + "/corpus");
  fs::create_directories(dir + "/corpus");
  write_seeds(dir + "/seeds");
  const std::string exe = dir + "/decode_fuzz";
  const std::string src = std::string(ZV_SOURCE_DIR) + "/engine/src";
  const std::string build =
      "cd '" + dir + "' && clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address -I'" + src +
      "' -I/usr/include/opencv4 $(pkg-config --cflags libturbojpeg spng libraw_r lcms2 exiv2 libtiff-4 libwebp) '" +
      src + "/common/image/fuzz/decode_fuzz_target.cc'" + image_sources() + " -o '" + exe +
      "' $(pkg-config --libs libturbojpeg spng libraw_r lcms2 exiv2 libtiff-4 libwebp zlib) -lopencv_core "
      "> build.log 2>&1";
  if (std::system(build.c_str()) != 0) {
    // Without the libFuzzer runtime the link fails; anything else is a fault.
    const bool no_runtime = std::system(("grep -q 'libclang_rt.fuzzer' '" + dir + "/build.log'").c_str()) == 0;
    if (no_runtime) GTEST_SKIP() << "libFuzzer runtime is not installed";
    FAIL() << "fuzz target did not build, see " << dir << "/build.log";
  }
  const std::string run = "cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 '" + exe +
                          "' -seed=1 -runs=3000 -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=65536 "
                          "-artifact_prefix='" + dir + "/crash-' corpus seeds > run.log 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0) << "fuzzing found a fault, see " << dir << "/run.log";
}

}  // namespace
