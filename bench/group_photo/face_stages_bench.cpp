// The per-face stages of one 24-megapixel group photo with 30 stand-in faces
// (red squares to the stand-in detector): run_face_stages on its threads and
// shared pools, against the same models run directly, face after face on
// the same tiles, in the same run. The process is held to 2 and then to 8
// processors. Counters: both wall times and their ratio (goal: at most 0.6
// on 8 processors, at most 1.1 on 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/stand_in_models.hpp"
#include "../support/face_stage_chain.hpp"
#include "../support/reported_run.hpp"
#include "../support/held_goals.hpp"
#include "../support/process_cpus.hpp"
#include "../support/smoke.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/recognition.hpp"
#include "optimal_group_photo/face_landmarks_106.hpp"
#include "optimal_group_photo/face_stages.hpp"
#include "optimal_group_photo/head_pose.hpp"

namespace {

using namespace zv;
using namespace zv::optimal_group_photo;

// The smoke run: one row of six faces.
const uint32_t kWidth = 6000, kHeight = zv::bench::smoke_or(4000u, 600u);
const size_t kFaces = zv::bench::smoke_or<size_t>(30, 6);

FaceStagesInput group_photo() {
  auto photo = std::make_shared<Rgb8Image>(
      Rgb8Image{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)});
  for (size_t p = 0; p < photo->data.size(); ++p) photo->data[p] = uint8_t((p / 3 % kWidth) % 90 + 40);
  FaceStagesInput in;
  for (size_t i = 0; i < kFaces; ++i) {
    const uint32_t x0 = 300 + uint32_t(i % 6) * 900, y0 = 300 + uint32_t(i / 6) * 700, side = 220;
    for (uint32_t y = y0; y < y0 + side; ++y)
      for (uint32_t x = x0; x < x0 + side; ++x) {
        uint8_t* px = &photo->data[(size_t(y) * kWidth + x) * 3];
        px[0] = 255;
        px[1] = 0;
        px[2] = 0;
      }
    bridge::FaceDetection f;
    f.box = {float(x0), float(y0), float(side), float(side)};
    f.score = 0.9f;
    f.landmarks = eye_detection::box_key_points(f.box);
    in.faces.push_back(f);
  }
  in.photo = std::move(photo);
  in.path = "/bench/group.jpg";
  in.min_face_quality = 0.4f;
  in.detect_closed_eyes = true;
  in.range = {0.08, 0.12, 0.8};
  return in;
}

// The same work with the models called directly, one face after another.
size_t face_after_face(const FaceStagesInput& in) {
  const zv::bench::FaceStageModels models = zv::bench::face_stage_models();
  size_t kept = 0;
  for (size_t i = 0; i < in.faces.size(); ++i) {
    if (zv::bench::run_face_stages(models, *in.photo, in.faces[i], uint32_t(i), in.path, in.min_face_quality,
                                   in.closed_eye_threshold))
      ++kept;
  }
  return kept;
}

void BM_FaceStages24MP30Faces(benchmark::State& state) {
  zv::bench::load_face_import_models();
  const FaceStagesInput in = group_photo();
  zv::bench::hold_process_to(int(state.range(0)));
  double staged = 0, direct = 0;
  size_t kept = 0, kept_direct = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto result = run_face_stages(in);
    staged += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok()) state.SkipWithError(result.message().c_str());
    kept = result.ok() ? result->kept : 0;
    start = std::chrono::steady_clock::now();
    kept_direct = face_after_face(in);
    direct += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The stages keep the faces the direct calls keep.
  if (kept != kept_direct) {
    state.SkipWithError(("stages kept " + std::to_string(kept) + " faces, the direct calls " +
                         std::to_string(kept_direct)).c_str());
    return;
  }
  const double runs = double(state.iterations());
  state.counters["cpus"] = double(state.range(0));
  state.counters["stages_s"] = staged / runs;
  state.counters["direct_s"] = direct / runs;
  state.counters["ratio"] = staged / direct;
  state.counters["kept"] = double(kept);
  state.counters["kept_direct"] = double(kept_direct);
}
BENCHMARK(BM_FaceStages24MP30Faces)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(zv::bench::rounds(2));

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_held_goals(reporter, "BM_FaceStages24MP30Faces", "ratio", "face stages / the models face after face",
                                {{2, 1.1}, {8, 0.6}});
  });
}
