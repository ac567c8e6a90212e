// Fused previews and exports of a group photo, beside TurboJPEG on the same
// photo in the same run:
// - the timeline preview (the work of operation 70: preview base, layers,
//   blend, packing) cold (caches emptied) and warm with 10 direct
//   replacements on 24 MP; goal: warm ≤ 1.5 × TurboJPEG's decode at the
//   preview's scale;
// - fuse_export at 24 and 100 MP with 1, 10 and 30 replacements in each
//   worker mode (all at once, two threads, one after the other, chosen by
//   lowering the pixel limits); goal: one replacement ≤ 2 × (TurboJPEG full
//   decode + encode); peak memory of the one-at-a-time mode at 100 MP ≤ 3
//   RGB frames ("frames": the decoded photo, which the export takes over as
//   operation 77 does, plus the step's rise, in frames of width × height × 3
//   bytes).
// Each goal is also printed as a counter "goal_…_met" (1 met, 0 not) on the
// rows it applies to.
// At 100 MP the all-at-once mode runs with one replacement only: ten and
// more full-size layers built at once need several GB, which is what the
// pixel limits are there to prevent.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <initializer_list>
#include <string>
#include <utility>

#include "../support/textured_photo.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "optimal_group_photo/preview_base.hpp"

namespace {

using namespace zv;
using namespace zv::optimal_group_photo;
using zv::bench::elapsed_ms;
namespace ft = zv::optimal_group_photo::fast_fusion::face_testing;

// A photo-like picture (gradients and fine texture) written once.
std::string photo(uint32_t w, uint32_t h, const std::string& name) {
  const std::string path = zv::bench::bench_folder("fusion") + "/" + name + "_" + std::to_string(w) + "x" +
                           std::to_string(h) + ".jpg";
  if (!std::filesystem::exists(path)) zv::bench::write_photo_jpeg(zv::bench::textured_photo(w, h), path);
  return path;
}

bridge::FaceDetection face_at(float cx, float cy, float scale) {
  return ft::face_record_of(ft::synthetic_face(cx - 256, cy - 256, scale));
}

// `count` direct replacements on a 6 × 5 grid of faces of the photo.
std::vector<bridge::OgpReplaceOp> replacements(uint32_t w, uint32_t h, int count) {
  const std::string donor = photo(3000, 2000, "donor");
  std::vector<bridge::OgpReplaceOp> ops;
  const float cell_w = float(w) / 6, cell_h = float(h) / 5;
  const float scale = std::min(cell_w, cell_h) / 600.0f;
  for (int i = 0; i < count; ++i) {
    bridge::OgpReplaceOp op;
    op.donorImagePath = donor;
    op.targetFace = face_at(cell_w * (float(i % 6) + 0.5f), cell_h * (float(i / 6 % 5) + 0.5f), scale);
    op.donorFace = face_at(1500, 1000, 2.0f);
    op.fusionMode = 1;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    ops.push_back(op);
  }
  return ops;
}

void empty_caches() {
  init_layer_cache().clear();
  PreviewBaseSlot& slot = init_preview_base_slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.entry.reset();
}

double turbojpeg_decode_ms(const std::string& path, uint32_t w, uint32_t h, uint32_t target_long_edge) {
  auto bytes = image_utils::read_file_bytes(path);
  const uint32_t d = image_utils::choose_scale_denominator(std::max(w, h), target_long_edge);
  const int sw = int((w + d - 1) / d), sh = int((h + d - 1) / d);
  std::vector<uint8_t> rgb(std::size_t(sw) * sh * 3);
  return elapsed_ms([&] {
    tjhandle tj = tjInitDecompress();
    tjDecompress2(tj, bytes->data(), bytes->size(), rgb.data(), sw, sw * 3, sh, TJPF_RGB, 0);
    tjDestroy(tj);
    benchmark::DoNotOptimize(rgb.data());
  });
}

double turbojpeg_encode_ms(const Rgb8Image& img) {
  return elapsed_ms([&] {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, img.data.data(), int(img.width), int(img.width) * 3, int(img.height), TJPF_RGB, &out, &size,
                TJSAMP_444, 92, 0);
    benchmark::DoNotOptimize(out);
    tjFree(out);
    tjDestroy(tj);
  });
}

// What operation 70 does with one replace step: the walk and the packing.
void timeline_preview(const std::string& path, const std::vector<bridge::OgpFusionComposeStep>& steps) {
  auto canvas = walk_fusion_timeline(path, steps, TimelineBase::Preview, {});
  if (!canvas || canvas->width == 0 || !canvas->consistent()) std::abort();
  benchmark::DoNotOptimize(image_utils::pack_rgba(*canvas));
}

// A replacement costs about the same at any photo size: the smoke run's
// small photo has two where a real run has ten.
const int kTenInSmoke = zv::bench::smoke_or(10, 2);

void BM_TimelinePreview24MpTenFaces(benchmark::State& state) {
  const uint32_t w = zv::bench::smoke_or(6000u, 600u), h = zv::bench::smoke_or(4000u, 400u);
  const std::string path = photo(w, h, "group");
  bridge::OgpFusionComposeStep step;
  step.replaceOps = replacements(w, h, kTenInSmoke);
  const std::vector<bridge::OgpFusionComposeStep> steps = {step};
  double cold = 0, warm = 0, scaled = 0;
  for (auto _ : state) {
    empty_caches();
    cold += elapsed_ms([&] { timeline_preview(path, steps); });
    warm += elapsed_ms([&] { timeline_preview(path, steps); });
    scaled += turbojpeg_decode_ms(path, w, h, preview_long_edge(w, h));
  }
  const double n = double(state.iterations());
  state.counters["cold_ms"] = cold / n;
  state.counters["warm_ms"] = warm / n;
  state.counters["turbojpeg_scaled_ms"] = scaled / n;
  state.counters["warm_ratio"] = warm / scaled;
  state.counters["goal_warm_le_1_5x_met"] = warm / scaled <= 1.5 ? 1 : 0;
}
BENCHMARK(BM_TimelinePreview24MpTenFaces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zv::bench::rounds(3));

// Arguments: width, height, replacements, worker mode (0, 2, 1).
void BM_FuseExport(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const int count = int(state.range(2));
  const uint32_t mode = uint32_t(state.range(3));
  const std::string path = photo(w, h, "group");
  const auto ops = replacements(w, h, count);
  const uint64_t pixels = uint64_t(w) * h;
  if (mode == 0) set_fusion_pixel_limits_for_testing({pixels, pixels + 1});
  if (mode == 2) set_fusion_pixel_limits_for_testing({pixels - 1, pixels});
  if (mode == 1) set_fusion_pixel_limits_for_testing({pixels - 2, pixels - 1});
  double fuse = 0, decode = 0, encode = 0;
  std::optional<zv::bench::StepMemory> memory;
  for (auto _ : state) {
    state.PauseTiming();
    auto decoded = image_utils::open_image(path);
    if (!decoded) std::abort();
    memory.emplace();
    state.ResumeTiming();
    Result<Rgb8Image> out = make_error("");
    fuse += elapsed_ms([&] { out = fuse_export(std::move(*decoded), ops, path, {}); });
    // The fused photo keeps the photo's size.
    if (!out || out->width != w || out->height != h || !out->consistent()) std::abort();
    memory->report(state);
    decode += turbojpeg_decode_ms(path, w, h, std::max(w, h));
    encode += turbojpeg_encode_ms(*out);
  }
  set_fusion_pixel_limits_for_testing({});
  const double n = double(state.iterations());
  state.counters["fuse_ms"] = fuse / n;
  state.counters["turbojpeg_decode_ms"] = decode / n;
  state.counters["turbojpeg_encode_ms"] = encode / n;
  state.counters["ratio_to_decode_encode"] = fuse / (decode + encode);
  const double frames = 1.0 + state.counters["step_MiB"] * 1024.0 * 1024.0 / (double(pixels) * 3);
  state.counters["frames"] = frames;
  // The goals that apply to this row, each 1 when met and 0 when not.
  if (count == 1) state.counters["goal_one_le_2x_met"] = fuse / (decode + encode) <= 2.0 ? 1 : 0;
  if (mode == 1 && w == 12240) state.counters["goal_100mp_serial_le_3_frames_met"] = frames <= 3.0 ? 1 : 0;
}
// In the smoke run each worker mode once on a small photo.
void fuse_export_cases(benchmark::internal::Benchmark* b) {
  if (zv::bench::smoke()) {
    b->ArgsProduct({{600}, {400}, {kTenInSmoke}, {0, 2, 1}});
    return;
  }
  b->ArgsProduct({{6000}, {4000}, {1, 10, 30}, {0, 2, 1}});
  const std::initializer_list<std::pair<int, int>> large = {{1, 0}, {1, 2}, {10, 2}, {30, 2}, {1, 1}, {10, 1}, {30, 1}};
  for (const auto& [ops, mode] : large) b->Args({12240, 8160, ops, mode});
}
BENCHMARK(BM_FuseExport)
    ->ArgNames({"w", "h", "ops", "mode"})
    ->Apply(fuse_export_cases)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_marked_goals(reporter, "goal_warm_le_1_5x_met", "warm_ratio", "warm / TurboJPEG at the preview's scale", 1.5);
    zv::bench::print_marked_goals(reporter, "goal_one_le_2x_met", "ratio_to_decode_encode",
                                  "one replacement / TurboJPEG decode and encode", 2);
    zv::bench::print_marked_goals(reporter, "goal_100mp_serial_le_3_frames_met", "frames", "peak memory in RGB frames", 3);
  });
}
