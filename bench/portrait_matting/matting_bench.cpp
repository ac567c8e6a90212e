// Portrait matting on the CPU with the generated stand-ins (f16 and f32
// graphs) at the model's 1024 side; the file operation's peak memory on 12,
// 24 and 48 megapixel photos beside the memory guard's estimate (goal: the
// measured rise at most 1.0 x the estimate); and the foreground estimate
// beside OpenCV's cv::blur running the same windows and passes in the same
// run (goal: at most 1.5 x).
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/system/working_set.hpp"
#include "portrait_matting/layout_export.hpp"
#include "portrait_matting/matting.hpp"
#include "portrait_matting/memory.hpp"
#include "portrait_matting/postprocess.hpp"
#include "portrait_matting/preview.hpp"
#include "portrait_matting/service.hpp"

namespace {

using namespace zv;
using namespace zv::portrait_matting;

// A photo side: a tenth in the smoke run.
int64_t side(int64_t full) { return bench::smoke_or(full, full / 10); }

// The 12, 24 and 48 megapixel photos the peak benchmarks measure once each.
void peak_sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : {std::pair<int64_t, int64_t>{4000, 3000}, {6000, 4000}, {8000, 6000}})
    b->Args({side(w), side(h)});
  b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The 2.7 and 24 megapixel photos the blur benchmarks and their anchors run on.
void blur_sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : {std::pair<int64_t, int64_t>{2000, 1333}, {6000, 4000}}) b->Args({side(w), side(h)});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::once_in_smoke);
}

// A red figure on blue with soft edges, as photos of a person give.
Rgb8Image portrait(uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float dx = (float(x) - w / 2.f) / (w / 4.f), dy = (float(y) - h * 0.6f) / (h / 2.5f);
      const float in = std::clamp(1.5f - std::sqrt(dx * dx + dy * dy) * 1.5f, 0.f, 1.f);
      uint8_t* p = &img.data[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(255 * in), p[1] = uint8_t((x * 7 + y * 3) & 63), p[2] = uint8_t(255 * (1 - in));
    }
  return img;
}

void load_model(const char* file) {
  api::release_portrait_matting();
  if (!api::load_model(kModelId, inference_testing::model_path(file), "").ok()) std::abort();
}

void BM_MattingInfer1024(benchmark::State& state, const char* file) {
  load_model(file);
  auto handle = portrait_matting_handle();
  const DecodedImage photo = DecodedImage::from_rgb8(portrait(uint32_t(side(1024)), uint32_t(side(1024))));
  for (auto _ : state) {
    auto cut = infer_matting_mask(*handle, photo);
    if (!cut.ok()) state.SkipWithError(cut.message().c_str());
    benchmark::DoNotOptimize(cut);
  }
}
BENCHMARK_CAPTURE(BM_MattingInfer1024, f16, "birefnet_portrait_fp16.onnx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::once_in_smoke);
BENCHMARK_CAPTURE(BM_MattingInfer1024, f32, "birefnet_portrait_fp32.onnx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::once_in_smoke);

std::string photo_file(uint32_t w, uint32_t h) {
  const std::string path = inference_testing::tmp_dir("matting_bench") + "/photo_" + std::to_string(w) + "x" +
                           std::to_string(h) + ".jpg";
  if (!std::filesystem::exists(path)) {
    auto jpeg = image_utils::encode_jpeg(portrait(w, h), 90, 2);
    if (!jpeg.ok() || !image_utils::replace_file_contents(path, *jpeg).ok()) std::abort();
  }
  return path;
}

// Operation 94 to a JPEG over a gradient (the largest output stage).
void BM_MattingToFilePeak(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  load_model("birefnet_portrait_fp16.onnx");
  const std::string in = photo_file(w, h);
  const std::string out = inference_testing::tmp_dir("matting_bench") + "/out.jpg";
  MattingRender o;
  o.background = MattingBackground{255, 255, 255, 60, 140, 220, 0.5f, 0.4f, 0.9f, std::nullopt};
  system::trim_working_set();
  bench::StepMemory memory;
  for (auto _ : state) {
    auto r = portrait_matting_image(in, out, 98, 0.3f, o);
    if (!r.ok()) state.SkipWithError(r.message().c_str());
  }
  memory.report(state);
  state.counters["estimate_MiB"] = double(matting_peak_bytes(w, h)) / 1048576.0;
  state.counters["bytes_per_px"] = state.counters["step_MiB"] * 1048576.0 / (double(w) * h);
}
BENCHMARK(BM_MattingToFilePeak)->Apply(peak_sizes);

// Operation 95 (a six-inch sheet at 300 dpi with four two-inch tiles, as
// the layout export writes it) on 12, 24 and 48 megapixels, and operation 96
// (the page's preview at 2000 pixels), for their peaks beside the guard's
// estimate and operation 94's.
void BM_LayoutExportPeak(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  load_model("birefnet_portrait_fp16.onnx");
  const std::string in = photo_file(w, h);
  const std::string out = inference_testing::tmp_dir("matting_bench") + "/sheet.jpg";
  MattingRender o;
  o.background = MattingBackground{60, 140, 220, std::nullopt, std::nullopt, std::nullopt, {}, {}, {}, {}};
  const SheetLayout sheet{1205, 1795, 413, 579, false, {174, 617, 174, 617}, {303, 303, 912, 912}, true};
  system::trim_working_set();
  bench::StepMemory memory;
  for (auto _ : state) {
    auto r = portrait_matting_layout_export(in, out, 98, 0.3f, o, sheet, 300);
    if (!r.ok()) state.SkipWithError(r.message().c_str());
  }
  memory.report(state);
  state.counters["estimate_MiB"] = double(matting_peak_bytes(w, h) + uint64_t(1205) * 1795 * 3 + (8u << 20)) / 1048576.0;
}
BENCHMARK(BM_LayoutExportPeak)->Apply(peak_sizes);

void BM_PreviewPeak(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  load_model("birefnet_portrait_fp16.onnx");
  const std::string in = photo_file(w, h);
  testing_clear_preview_cache();
  system::trim_working_set();
  bench::StepMemory memory;
  for (auto _ : state) {
    auto r = portrait_matting_preview(in, 98, 2000, {}, 0.3f);
    if (!r.ok()) state.SkipWithError(r.message().c_str());
  }
  memory.report(state);
  testing_clear_preview_cache();
}
BENCHMARK(BM_PreviewPeak)
    ->Args({side(6000), side(4000)})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

RgbaImage cutout_of(uint32_t w, uint32_t h) {
  const Rgb8Image img = portrait(w, h);
  RgbaImage cut{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    std::copy_n(&img.data[i * 3], 3, &cut.data[i * 4]);
    cut.data[i * 4 + 3] = img.data[i * 3];  // the figure's red as its matte
  }
  return cut;
}

void BM_RefineFg(benchmark::State& state) {
  const RgbaImage cut = cutout_of(uint32_t(state.range(0)), uint32_t(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    RgbaImage work = cut;
    state.ResumeTiming();
    refine_fg(work);
    benchmark::DoNotOptimize(work);
  }
}

// The blurs refine_fg runs, as OpenCV runs them: the alpha and both
// three-channel products through window 90, then through window 6.
void BM_CvBlurSamePasses(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  cv::Mat a1(h, w, CV_32FC1, cv::Scalar(0.5f)), a3(h, w, CV_32FC3, cv::Scalar(0.2f, 0.4f, 0.6f)), o1, o3, o3b;
  for (auto _ : state) {
    for (int k : {90, 6}) {
      const cv::Point anchor((k - 1) / 2, (k - 1) / 2);
      cv::blur(a1, o1, cv::Size(k, k), anchor, cv::BORDER_REPLICATE);
      cv::blur(a3, o3, cv::Size(k, k), anchor, cv::BORDER_REPLICATE);
      cv::blur(a3, o3b, cv::Size(k, k), anchor, cv::BORDER_REPLICATE);
    }
    benchmark::DoNotOptimize(o3b.data);
  }
}

// The same six blurs through the engine's box filter (strips side by side).
void BM_BoxBlurSamePasses(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  std::vector<float> a1(size_t(w) * h, 0.5f), a3(size_t(w) * h * 3, 0.3f), o1(a1.size()), o3(a3.size());
  for (auto _ : state) {
    for (int k : {90, 6}) {
      box_blur(a1.data(), w, h, 1, k, o1.data());
      box_blur(a3.data(), w, h, 3, k, o3.data());
      box_blur(a3.data(), w, h, 3, k, o3.data());
    }
    benchmark::DoNotOptimize(o3.data());
  }
}

BENCHMARK(BM_BoxBlurSamePasses)->Apply(blur_sizes);
BENCHMARK(BM_RefineFg)->Apply(blur_sizes);
BENCHMARK(BM_CvBlurSamePasses)->Apply(blur_sizes);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    std::printf("\nOperation 94 peak rise over the guard's estimate (%llu bytes a pixel; goal: at most 1.0):\n",
                static_cast<unsigned long long>(kPeakBytesPerPixel));
    // Runs are named by their sizes, which the smoke run shrinks.
    auto sized = [](int64_t w, int64_t h) { return std::to_string(side(w)) + "/" + std::to_string(side(h)); };
    const std::string large[] = {sized(4000, 3000), sized(6000, 4000), sized(8000, 6000)};
    for (const std::string& size : large) {
      const std::string run = std::string("BM_MattingToFilePeak/") + size + "/iterations:1/real_time";
      const std::string what = std::string(size) + " step_MiB / estimate_MiB";
      zv::bench::print_goal(what.c_str(), reporter.counterRatio(run, "step_MiB", run, "estimate_MiB"), 1.0);
    }
    std::printf("\nOperation 95 peak rise over the sheet guard's estimate (56 B a photo pixel, 3 B a sheet pixel,"
                " 8 MiB; goal: at most 1.0):\n");
    for (const std::string& size : large) {
      const std::string run = std::string("BM_LayoutExportPeak/") + size + "/iterations:1/real_time";
      const std::string what = std::string(size) + " six-inch sheet: step_MiB / estimate_MiB";
      zv::bench::print_goal(what.c_str(), reporter.counterRatio(run, "step_MiB", run, "estimate_MiB"), 1.0);
    }
    std::printf("\nrefine_fg over cv::blur with the same windows and passes (goal: at most 1.5):\n");
    for (const std::string& size : {sized(2000, 1333), sized(6000, 4000)}) {
      // By prefix: the smoke run's single iteration is in the name too.
      const std::string ours = std::string("BM_RefineFg/") + size;
      const std::string anchor = std::string("BM_CvBlurSamePasses/") + size;
      zv::bench::print_goal((std::string(size) + " refine_fg / cv::blur, real time").c_str(),
                            reporter.realRatio(ours, anchor), 1.5);
      // Processor time of the whole process: information beside the verdict.
      zv::bench::print_ratio((std::string(size) + " refine_fg / cv::blur, cpu time").c_str(),
                             reporter.cpuRatio(ours, anchor));
    }
  });
}
