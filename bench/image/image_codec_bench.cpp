// JPEG decode and encode of the engine against bare TurboJPEG on the same
// camera-like 24-megapixel photo; prints each figure and the ratios.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"

namespace {

const zv::Rgb8Image& source_image() {
  static const zv::Rgb8Image img = zv::bench::camera_like_pixels(zv::bench::fixture_width(), zv::bench::fixture_height());
  return img;
}

const std::vector<uint8_t>& source_jpeg() {
  static const std::vector<uint8_t> jpeg = [] {
    const std::string& path = zv::bench::camera_like_jpeg().path;
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  return jpeg;
}

const std::string& source_path() { return zv::bench::camera_like_jpeg().path; }

void bare_decode(benchmark::State& state, int denominator) {
  const auto& jpeg = source_jpeg();
  const int fullWidth = int(source_image().width), fullHeight = int(source_image().height);
  const int w = (fullWidth + denominator - 1) / denominator, h = (fullHeight + denominator - 1) / denominator;
  for (auto _ : state) {
    // A decode hands out a fresh buffer, as the engine's does, but one the
    // decode fills itself: clearing it first would be work the anchor
    // alone pays.
    std::unique_ptr<uint8_t[]> rgb(new uint8_t[size_t(w) * h * 3]);
    tjhandle tj = tjInitDecompress();
    int width, height, ss, cs;
    tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &ss, &cs);
    tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.get(), w, w * 3, h, TJPF_RGB, 0);
    tjDestroy(tj);
    benchmark::DoNotOptimize(rgb.get());
  }
}

void BM_TurboJpeg_FullDecode(benchmark::State& s) { bare_decode(s, 1); }
void BM_TurboJpeg_QuarterDecode(benchmark::State& s) { bare_decode(s, 4); }

void BM_Engine_FullDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image(source_path()));
}

void BM_Engine_QuarterDecode(benchmark::State& state) {
  const uint32_t quarter = (source_image().width + 3) / 4;
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image_within(source_path(), quarter));
}

void BM_TurboJpeg_Encode90(benchmark::State& state) {
  const auto& img = source_image();
  for (auto _ : state) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, img.data.data(), int(img.width), int(img.width) * 3, int(img.height), TJPF_RGB, &out, &size,
                TJSAMP_420, 90, 0);
    std::vector<uint8_t> copy(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_Engine_Encode90(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::encode_jpeg(source_image(), 90, 2));
}

BENCHMARK(BM_TurboJpeg_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_TurboJpeg_QuarterDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_QuarterDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_TurboJpeg_Encode90)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_Encode90)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zv::bench::print_fixture("JPEG", zv::bench::camera_like_jpeg());
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_Engine_FullDecode", "BM_TurboJpeg_FullDecode"},
      {"BM_Engine_QuarterDecode", "BM_TurboJpeg_QuarterDecode"},
      {"BM_Engine_Encode90", "BM_TurboJpeg_Encode90"}};
  std::printf("\nEngine / bare TurboJPEG on a %ux%u JPEG:\n", source_image().width, source_image().height);
  for (const auto& [ours, bare] : pairs) zv::bench::print_ratio(ours, reporter.realRatio(ours, bare));
  return 0;
}
