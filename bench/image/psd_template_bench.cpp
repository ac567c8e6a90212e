// PSD jigsaw templates on a 5000 × 3500 template of 40 layers and 8 photo
// slots: parsing (slots, masks, preview) against psd-tools' composite of the
// same file in the same run, and filling the slots with eight 24-megapixel
// photos (camera-like JPEGs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/textured_photo.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "common/image/operations/psd_template.hpp"
#include "ogp_psd_write/writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace w = zv::ogp_psd_write;

// Every length a tenth in the smoke run.
int32_t scaled(int32_t full) { return zv::bench::smoke_or(full, full / 10); }
// A smoke run shrinks the canvas to 500 × 350. Layer offsets and sizes go through the same
// scaled(), so the layout keeps its proportions.
const uint32_t kW = uint32_t(scaled(5000)), kH = uint32_t(scaled(3500));

std::string dir() {
  static const std::string d = zv::bench::bench_folder("psd_template_bench");
  return d;
}

// Builds one layer with the same alpha everywhere and a gradient that rises by one every 8 pixels.
// The uint8_t casts wrap the sums, so a large seed still gives a valid colour: seed 50 starts red
// at 1850 mod 256 = 58.
w::PsdLayerInput layer(std::string name, int32_t x, int32_t y, uint32_t lw, uint32_t lh, uint8_t alpha, int seed) {
  w::PsdLayerInput l;
  l.name = std::move(name);
  l.x = x, l.y = y, l.width = lw, l.height = lh;
  l.rgba.resize(size_t(lw) * lh * 4);
  for (uint32_t j = 0; j < lh; ++j)
    for (uint32_t i = 0; i < lw; ++i) {
      uint8_t* p = &l.rgba[(size_t(j) * lw + i) * 4];
      p[0] = uint8_t(seed * 37 + i / 8), p[1] = uint8_t(seed * 11 + j / 8), p[2] = uint8_t(seed * 5), p[3] = alpha;
    }
  return l;
}

// Background, 31 decorations, 8 slots (written bottom first).
const std::string& template_path() {
  // The static initialiser runs on the first call only, so parsing, psd-tools and filling all read
  // the same template.
  static const std::string path = [] {
    std::vector<w::PsdLayerInput> layers;
    layers.push_back(layer("背景", 0, 0, kW, kH, 255, 1));
    // The modulo keeps the decorations on the canvas: x stays below 4400 and the width is 600, so
    // the right edge stays within 5000; y stays below 3000 with a height of 400.
    for (int i = 0; i < 31; ++i)
      layers.push_back(layer("装饰" + std::to_string(i), scaled((i * 157) % 4400), scaled((i * 97) % 3000),
                             uint32_t(scaled(600)), uint32_t(scaled(400)), 160, i + 2));
    // Four columns by two rows. For i = 5 the slot lands at x = 100 + 1 × 1220 = 1320 and y = 200
    // + 1 × 1600 = 1800; the step of 1220 leaves 120 pixels between slots 1100 wide.
    for (int i = 0; i < 8; ++i)
      layers.push_back(layer("照片" + std::to_string(i + 1), scaled(100 + (i % 4) * 1220), scaled(200 + (i / 4) * 1600),
                             uint32_t(scaled(1100)), uint32_t(scaled(1400)), 255, 50 + i));
    const std::string p = dir() + "/template.psd";
    auto s = w::write_layered_psd_file(p, kW, kH, std::move(layers), std::nullopt);
    if (!s) std::fprintf(stderr, "template: %s\n", s.message().c_str());
    return p;
  }();
  return path;
}

// The shared camera-like 24-megapixel JPEG in every slot, so decoding
// costs what a camera's file costs.
const std::vector<zv::psd_template::Photo>& photos() {
  static const std::vector<zv::psd_template::Photo> list = [] {
    const auto& jpeg = zv::bench::camera_like_jpeg();
    zv::bench::print_fixture("photo", jpeg);
    std::vector<zv::psd_template::Photo> out;
    // All entries point to one file, but odd ones set the second field and the fourth runs from 0
    // to 70, so the slots are not filled with identical settings.
    for (int i = 0; i < 8; ++i) out.push_back({jpeg.path, i % 2 == 1, false, float(i * 10), 0});
    return out;
  }();
  return list;
}

void BM_ParsePsdTemplate(benchmark::State& state) {
  const auto& path = template_path();
  zv::bench::StepMemory memory;
  size_t slots = 0;
  for (auto _ : state) {
    auto r = zv::psd_template::parse_template(path);
    // SkipWithError only marks the run as failed; the return is what leaves the loop.
    if (!r) return state.SkipWithError(r.message().c_str());
    slots = r->slots.size();
  }
  memory.report(state);
  state.counters["slots"] = double(slots);
}
BENCHMARK(BM_ParsePsdTemplate)->Unit(benchmark::kSecond)->Iterations(zv::bench::rounds(2))->UseRealTime();

// psd-tools' open and composite, timed inside Python so its start-up is out.
void BM_PsdToolsComposite(benchmark::State& state) {
  const auto& path = template_path();
  const std::string script =
      "import sys, time\nfrom psd_tools import PSDImage\nt = time.perf_counter()\n"
      "PSDImage.open(sys.argv[1]).composite()\nprint(time.perf_counter() - t)\n";
  for (auto _ : state) {
    auto run = zv::bench::run_program({"/usr/bin/python3", "-c", script, path}, dir() + "/psd_tools.txt");
    if (run.exitCode != 0) return state.SkipWithError(("psd-tools: " + run.output).c_str());
    // The script prints elapsed seconds, the unit SetIterationTime expects. The figure counts only
    // because the benchmark is registered with UseManualTime.
    state.SetIterationTime(std::stod(run.output));
  }
}
BENCHMARK(BM_PsdToolsComposite)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_FillPsdTemplate(benchmark::State& state) {
  // Template and photos are prepared ahead of the loop, so generating them is not part of the
  // measured fill.
  const auto& path = template_path();
  const auto& list = photos();
  zv::bench::StepMemory memory;
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = zv::psd_template::export_jigsaw_png(path, list, kW, kH);
    if (!r) return state.SkipWithError(r.message().c_str());
    bytes = r->size();
  }
  memory.report(state);
  state.counters["png_MiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_FillPsdTemplate)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // The two names are look-up keys and must match the registered functions. A parse of 2 s
    // against a composite of 12 s gives 0.17, inside the goal of 0.20.
    zv::bench::print_goal("template parse (op 92) time / psd-tools open + composite",
                           reporter.realRatio("BM_ParsePsdTemplate", "BM_PsdToolsComposite"), 0.20);
  });
}
