// JPEG decode and encode of the engine against bare TurboJPEG on the same
// 24-megapixel photo-like image; prints each figure and the ratios.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "../support/ratio_reporter.hpp"

namespace {

constexpr int kW = 6000, kH = 4000;

const zv::Rgb8Image& source_image() {
  static const zv::Rgb8Image img = [] {
    zv::Rgb8Image out{kW, kH, std::vector<uint8_t>(size_t(kW) * kH * 3)};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &out.data[(size_t(y) * kW + x) * 3];
        p[0] = uint8_t(std::clamp(int(128 + 90 * std::sin(x * 0.003) * std::cos(y * 0.004)) + noise(rng), 0, 255));
        p[1] = uint8_t(std::clamp(x * 255 / kW + noise(rng), 0, 255));
        p[2] = uint8_t(std::clamp(y * 255 / kH + noise(rng), 0, 255));
      }
    return out;
  }();
  return img;
}

const std::vector<uint8_t>& source_jpeg() {
  static const std::vector<uint8_t> jpeg = *zv::image_utils::encode_jpeg(source_image(), 90, 2);
  return jpeg;
}

const std::string& source_path() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "zv_image_codec_bench.jpg").string();
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(source_jpeg().data()), std::streamsize(source_jpeg().size()));
    return p;
  }();
  return path;
}

void bare_decode(benchmark::State& state, int denominator) {
  const auto& jpeg = source_jpeg();
  const int w = (kW + denominator - 1) / denominator, h = (kH + denominator - 1) / denominator;
  for (auto _ : state) {
    // A decode hands out a fresh buffer, as the engine's does.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    tjhandle tj = tjInitDecompress();
    int width, height, ss, cs;
    tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &ss, &cs);
    tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), w, w * 3, h, TJPF_RGB, 0);
    tjDestroy(tj);
    benchmark::DoNotOptimize(rgb.data());
  }
}

void BM_TurboJpeg_FullDecode(benchmark::State& s) { bare_decode(s, 1); }
void BM_TurboJpeg_QuarterDecode(benchmark::State& s) { bare_decode(s, 4); }

void BM_Engine_FullDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image(source_path()));
}

void BM_Engine_QuarterDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image_within(source_path(), 1500));
}

void BM_TurboJpeg_Encode90(benchmark::State& state) {
  const auto& img = source_image();
  for (auto _ : state) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, img.data.data(), kW, kW * 3, kH, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    std::vector<uint8_t> copy(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_Engine_Encode90(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::encode_jpeg(source_image(), 90, 2));
}

BENCHMARK(BM_TurboJpeg_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Engine_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TurboJpeg_QuarterDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Engine_QuarterDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TurboJpeg_Encode90)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Engine_Encode90)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  source_path();
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_Engine_FullDecode", "BM_TurboJpeg_FullDecode"},
      {"BM_Engine_QuarterDecode", "BM_TurboJpeg_QuarterDecode"},
      {"BM_Engine_Encode90", "BM_TurboJpeg_Encode90"}};
  std::printf("\nEngine / bare TurboJPEG on a %dx%d JPEG:\n", kW, kH);
  for (const auto& [ours, bare] : pairs) {
    const double ratio = reporter.realRatio(ours, bare);
    if (!std::isnan(ratio)) std::printf("  %-26s %.2f\n", ours, ratio);
  }
  std::filesystem::remove(source_path());
  return 0;
}
