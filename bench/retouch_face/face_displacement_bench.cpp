// The face shape field of a 2000 × 1333 photo with every one of the 45
// face values set: one face's compute_face_displacement, and the fields of
// 1, 5 and 20 faces as the warp stage builds them one face after another
// (parsing masks of skin, brows and eyes at photo size, FaceMesh points).
// CPU paths only: no GPU context is installed.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "portrait_retouching/face_reshaping/face_displacement.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"

namespace {

using namespace zv;
using namespace zv::face_slimming;

constexpr uint32_t kWidth = 2000, kHeight = 1333;
// The photos' face counts; in the smoke run 1, 2 and 3 (a face costs the
// same at any count, and its masks are made at photo size).
const int kFaceCounts[3] = {1, bench::smoke_or(5, 2), bench::smoke_or(20, 3)};

struct PlacedFace {
  std::vector<bridge::F32Pair> landmarks;
  std::vector<Vec2> mesh;
};

// The generated face scaled by s about (200, 240) and moved to (cx, cy).
PlacedFace place(float cx, float cy, float s) {
  const auto f = testing::make_face();
  PlacedFace out;
  for (const auto& [x, y] : f.landmarks) out.landmarks.push_back({cx + s * (x - 200.0f), cy + s * (y - 240.0f)});
  for (const Vec2& p : f.mesh) out.mesh.push_back({cx + s * (p.x - 200.0f), cy + s * (p.y - 240.0f)});
  return out;
}

std::vector<PlacedFace> faces(int n) {
  if (n == 1) return {place(1000.0f, 660.0f, 2.5f)};
  std::vector<PlacedFace> out;
  for (int i = 0; i < n; ++i) out.push_back(place(200.0f + float(i % 5) * 400.0f, 170.0f + float(i / 5) * 333.0f, 0.7f));
  return out;
}

// Skin, brows and eyes of face i as ellipses, one photo-size mask a class,
// as the warp stage renders them for that face alone.
FaceParsingMasks masks_for(int n, int i) {
  struct Shape {
    std::uint64_t id;
    float cx, cy, a, b;
  };
  const Shape shapes[] = {{1, 200, 240, 112, 108}, {3, 158, 160, 26, 6}, {2, 242, 160, 26, 6},
                          {5, 160, 190, 18, 7},    {4, 240, 190, 18, 7}};
  FaceParsingMasks masks;
  for (std::uint64_t id = 1; id <= 5; ++id) masks.emplace(id, FloatMask(kHeight, kWidth));
  const float s = n == 1 ? 2.5f : 0.7f;
  {
    const float cx = n == 1 ? 1000.0f : 200.0f + float(i % 5) * 400.0f;
    const float cy = n == 1 ? 660.0f : 170.0f + float(i / 5) * 333.0f;
    for (const Shape& sh : shapes) {
      const float ex = cx + s * (sh.cx - 200.0f), ey = cy + s * (sh.cy - 240.0f), a = s * sh.a, b = s * sh.b;
      FloatMask& m = masks.at(sh.id);
      for (int y = std::max(0, int(ey - b)); y <= std::min(int(kHeight) - 1, int(ey + b)); ++y)
        for (int x = std::max(0, int(ex - a)); x <= std::min(int(kWidth) - 1, int(ex + a)); ++x) {
          const float ux = (float(x) + 0.5f - ex) / a, uy = (float(y) + 0.5f - ey) / b;
          if (ux * ux + uy * uy <= 1.0f) m.at(std::size_t(y), std::size_t(x)) = 1.0f;
        }
    }
  }
  return masks;
}

FaceShapeValues all_values() {
  std::array<float, 45> all{};
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = k % 2 ? -0.35f : 0.45f;
  return std::bit_cast<FaceShapeValues>(all);
}

void BM_ComputeFaceDisplacementPerFace(benchmark::State& state) {
  const auto placed = faces(1);
  const auto masks = masks_for(1, 0);
  const FaceShapeValues v = all_values();
  for (auto _ : state) {
    auto field = compute_face_displacement(kWidth, kHeight, placed[0].landmarks, placed[0].mesh, v, &masks);
    benchmark::DoNotOptimize(field);
  }
}
BENCHMARK(BM_ComputeFaceDisplacementPerFace)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

void BM_FaceFieldsOfAPhoto(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto placed = faces(n);
  const FaceShapeValues v = all_values();
  for (auto _ : state) {
    std::vector<FaceDisplacementField> fields;
    for (int i = 0; i < n; ++i) {
      // Rendering the masks is the stage's own step, timed apart from the field.
      state.PauseTiming();
      const auto masks = masks_for(n, i);
      state.ResumeTiming();
      if (auto field = compute_face_displacement(kWidth, kHeight, placed[std::size_t(i)].landmarks,
                                                 placed[std::size_t(i)].mesh, v, &masks))
        fields.push_back(std::move(*field));
    }
    benchmark::DoNotOptimize(fields);
  }
  state.counters["faces"] = double(n);
}
BENCHMARK(BM_FaceFieldsOfAPhoto)->Arg(kFaceCounts[0])->Arg(kFaceCounts[1])->Arg(kFaceCounts[2])->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

}  // namespace

// No library builds this field, so there is no outside anchor: the ratio
// says what a photo's faces cost beyond as many single-face fields.
int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_no_goal("none is set for the face fields, and no library builds them to compare with");
    std::printf("Fields of a photo over as many single-face fields (no outside anchor):\n");
    for (int n : kFaceCounts) {
      const double ratio =
          reporter.realRatio("BM_FaceFieldsOfAPhoto/" + std::to_string(n), "BM_ComputeFaceDisplacementPerFace") / n;
      const std::string what = std::to_string(n) + (n == 1 ? " face" : " faces");
      zv::bench::print_ratio(what.c_str(), ratio);
    }
  });
}
