// JPEG decode and encode of the engine against bare TurboJPEG on the same
// camera-like 24-megapixel photo; prints each figure and the ratios. The
// photo also comes with an embedded ICC profile, as cameras and editors
// write them: sRGB under its own name (goal: at most 1.1 times the bare
// decode, as nothing needs converting) and Display P3 (goal: at most 1.5
// times the bare decode; printed beside the bare decode followed by one
// Little CMS call over the whole picture on one thread).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <lcms2.h>

#include "common/image/decoded_image.hpp"
#include "common/image/icc_test_profiles.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"

namespace {

// The picture is built on the first call and kept for the whole process. It feeds both encode
// benchmarks as raw pixels and gives the other code its width and height, so all sides work on the
// same size.
const zv::Rgb8Image& source_image() {
  static const zv::Rgb8Image img = zv::bench::camera_like_pixels(zv::bench::fixture_width(), zv::bench::fixture_height());
  return img;
}

// The whole file is read into memory once, so the TurboJPEG decodes start from bytes already
// loaded, while the engine's benchmarks hand over a path and open the file in each iteration.
const std::vector<uint8_t>& source_jpeg() {
  static const std::vector<uint8_t> jpeg = [] {
    const std::string& path = zv::bench::camera_like_jpeg().path;
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  return jpeg;
}

const std::string& source_path() { return zv::bench::camera_like_jpeg().path; }

// The camera-like JPEG with `icc` embedded, written once per process.
zv::bench::PhotoFixture profiled_jpeg(const std::string& name, const std::vector<uint8_t>& icc) {
  // The size is part of the name, so runs with different fixture sizes use different files: "srgb"
  // at 6000 by 4000 gives camera_like_srgb_6000x4000.jpg.
  const std::string path = zv::bench::fixture_dir() + "/camera_like_" + name + "_" +
                           std::to_string(source_image().width) + "x" + std::to_string(source_image().height) + ".jpg";
  return zv::bench::write_fixture(path, zv::testing_image::with_icc_chunks(source_jpeg(), icc, {1}, 1),
                                  source_image().width, source_image().height);
}

const zv::bench::PhotoFixture& srgb_tagged_jpeg() {
  static const auto f = profiled_jpeg("srgb", zv::testing_icc::srgb_by_parts());
  return f;
}

// One copy of the profile serves both sides: it is embedded in the tagged JPEG and also opened by
// Little CMS in the one-thread anchor, so both convert from the same colour space.
const std::vector<uint8_t>& p3_profile() {
  static const auto icc = zv::testing_icc::display_p3();
  return icc;
}

const zv::bench::PhotoFixture& p3_tagged_jpeg() {
  static const auto f = profiled_jpeg("display_p3", p3_profile());
  return f;
}

// Decodes the JPEG held in memory at 1/denominator of its size. Creating and destroying the handle
// and allocating the output are part of each timed iteration.
void bare_decode(benchmark::State& state, int denominator) {
  const auto& jpeg = source_jpeg();
  const int fullWidth = int(source_image().width), fullHeight = int(source_image().height);
  // Rounds up, as TurboJPEG does for its scaled sizes: a side of 1001 at denominator 4 gives (1001
  // + 3) / 4 = 251. Rounding down to 250 would leave no room for the 1/4 scale, and tjDecompress2
  // would pick a smaller one.
  const int w = (fullWidth + denominator - 1) / denominator, h = (fullHeight + denominator - 1) / denominator;
  for (auto _ : state) {
    // A decode hands out a fresh buffer, as the engine's does, but one the
    // decode fills itself: clearing it first would be work the anchor
    // alone pays.
    std::unique_ptr<uint8_t[]> rgb(new uint8_t[size_t(w) * h * 3]);
    tjhandle tj = tjInitDecompress();
    int width, height, ss, cs;
    tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &ss, &cs);
    // The wanted width and height choose the scale here, as tjDecompress2 takes the largest factor
    // whose result fits in them. The pitch of w * 3 means rows are packed without padding,
    // matching the buffer's size.
    tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.get(), w, w * 3, h, TJPF_RGB, 0);
    tjDestroy(tj);
    benchmark::DoNotOptimize(rgb.get());
  }
}

void BM_TurboJpeg_FullDecode(benchmark::State& s) { bare_decode(s, 1); }

// The bare decode, then the profile applied by one Little CMS call on one
// thread, as a decoder without a pool does it.
void BM_TurboJpegThenLcmsOneThread_DisplayP3(benchmark::State& state) {
  const auto& jpeg = source_jpeg();
  const int w = int(source_image().width), h = int(source_image().height);
  // Both profiles are opened before the loop and closed after it, so their parsing is not timed;
  // building the transform inside the loop is.
  cmsHPROFILE p3 = cmsOpenProfileFromMem(p3_profile().data(), cmsUInt32Number(p3_profile().size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> rgb(new uint8_t[size_t(w) * h * 3]);
    tjhandle tj = tjInitDecompress();
    tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.get(), w, w * 3, h, TJPF_RGB, 0);
    tjDestroy(tj);
    cmsHTRANSFORM t = cmsCreateTransform(p3, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    // Converts in place, which works because input and output share the same 3-byte pixel layout.
    // The last argument counts pixels, not bytes: 6000 by 4000 gives 24,000,000.
    cmsDoTransform(t, rgb.get(), rgb.get(), cmsUInt32Number(size_t(w) * h));
    cmsDeleteTransform(t);
    benchmark::DoNotOptimize(rgb.get());
  }
  cmsCloseProfile(srgb);
  cmsCloseProfile(p3);
}
void BM_TurboJpeg_QuarterDecode(benchmark::State& s) { bare_decode(s, 4); }

void BM_Engine_FullDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image(source_path()));
}

void BM_Engine_FullDecode_SrgbProfile(benchmark::State& state) {
  // Taking the path before the loop makes sure the tagged file has been written before timing
  // starts.
  const std::string& path = srgb_tagged_jpeg().path;
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image(path));
}

void BM_Engine_FullDecode_DisplayP3(benchmark::State& state) {
  const std::string& path = p3_tagged_jpeg().path;
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image(path));
}

void BM_Engine_QuarterDecode(benchmark::State& state) {
  // The same round-up as in bare_decode with denominator 4, so a width of 6000 asks for 1500 on
  // both sides.
  const uint32_t quarter = (source_image().width + 3) / 4;
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::open_image_within(source_path(), quarter));
}

void BM_TurboJpeg_Encode90(benchmark::State& state) {
  const auto& img = source_image();
  for (auto _ : state) {
    tjhandle tj = tjInitCompress();
    // A null pointer with size 0 makes TurboJPEG allocate the output itself, so the buffer has to
    // be released with tjFree rather than delete or free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, img.data.data(), int(img.width), int(img.width) * 3, int(img.height), TJPF_RGB, &out, &size,
                TJSAMP_420, 90, 0);
    // The copy must be made before tjFree releases the bytes, and its cost counts in the timed
    // work.
    std::vector<uint8_t> copy(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_Engine_Encode90(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::image_utils::encode_jpeg(source_image(), 90, 2));
}

// Wall time is measured because the CPU time reported by default covers only the main thread and
// would miss work done on others. The function names registered here are the strings main looks
// up, so a rename has to be made in both places.
BENCHMARK(BM_TurboJpeg_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_FullDecode_SrgbProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_FullDecode_DisplayP3)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_TurboJpegThenLcmsOneThread_DisplayP3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_TurboJpeg_QuarterDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_QuarterDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_TurboJpeg_Encode90)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);
BENCHMARK(BM_Engine_Encode90)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<2000>);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zv::bench::print_fixture("JPEG", zv::bench::camera_like_jpeg());
  // Asking for the tagged files here also builds the source pixels and loads the source JPEG, so
  // none of that setup falls inside a benchmark.
  zv::bench::print_fixture("JPEG with an sRGB profile", srgb_tagged_jpeg());
  zv::bench::print_fixture("JPEG with a Display P3 profile", p3_tagged_jpeg());
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The engine's name comes first and is divided by the bare one: 120 ms against 100 ms gives 1.2,
  // and a value below 1 means the engine is faster.
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_Engine_FullDecode", "BM_TurboJpeg_FullDecode"},
      {"BM_Engine_QuarterDecode", "BM_TurboJpeg_QuarterDecode"},
      {"BM_Engine_Encode90", "BM_TurboJpeg_Encode90"}};
  std::printf("\nEngine / bare TurboJPEG on a %ux%u JPEG:\n", source_image().width, source_image().height);
  for (const auto& [ours, bare] : pairs) zv::bench::print_ratio(ours, reporter.realRatio(ours, bare));
  // The anchor decodes the untagged JPEG, so this ratio shows what the profile adds: with a bare
  // decode of 100 ms, the goal allows 110 ms.
  zv::bench::print_goal("BM_Engine_FullDecode_SrgbProfile / bare TurboJPEG",
                        reporter.realRatio("BM_Engine_FullDecode_SrgbProfile", "BM_TurboJpeg_FullDecode"), 1.1);
  zv::bench::print_goal("BM_Engine_FullDecode_DisplayP3 / bare TurboJPEG",
                        reporter.realRatio("BM_Engine_FullDecode_DisplayP3", "BM_TurboJpeg_FullDecode"), 1.5);
  zv::bench::print_ratio("BM_Engine_FullDecode_DisplayP3 / TurboJPEG then Little CMS on one thread",
                         reporter.realRatio("BM_Engine_FullDecode_DisplayP3", "BM_TurboJpegThenLcmsOneThread_DisplayP3"));
  return 0;
}
