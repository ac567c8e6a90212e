// The per-face work of a preview session's analysis on a 2000 × 1333 photo
// with 1 and 20 faces, without the models' own cost: face crops, the class
// planes of a parsing result, both eyes' masks from FaceMesh points, and
// the face-protect mask over all faces (CPU twin). Prints the time per
// photo, the eye-mask bytes kept and the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

#include "portrait_retouching/face_inference/face_cache.hpp"
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"
#include "portrait_retouching/face_inference/testing/synthetic_mesh.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"

namespace {

using namespace zv;

constexpr uint32_t kWidth = 2000, kHeight = 1333;

// A parsing result with skin, brows, eyes, nose, lips and hair regions.
face_parsing_helper::FaceLabelMap labels() {
  face_parsing_helper::FaceLabelMap l(face_parsing_helper::kPlaneSize, 0);
  for (std::size_t y = 0; y < 512; ++y)
    for (std::size_t x = 0; x < 512; ++x) {
      uint8_t c = 0;
      if (y < 120) c = 17;
      else if (x > 110 && x < 400 && y < 460) c = 1;
      if (c == 1 && y > 200 && y < 215) c = x < 256 ? 2 : 3;
      if (c == 1 && y > 230 && y < 255 && (x % 128) > 40 && (x % 128) < 90) c = x < 256 ? 4 : 5;
      if (c == 1 && y > 280 && y < 330 && x > 230 && x < 280) c = 10;
      if (c == 1 && y > 360 && y < 400 && x > 200 && x < 310) c = y < 380 ? 12 : 13;
      l[y * 512 + x] = c;
    }
  return l;
}

std::vector<std::pair<float, float>> centres(int n) {
  std::vector<std::pair<float, float>> out;
  if (n == 1) return {{1000, 600}};
  for (int i = 0; i < n; ++i) out.push_back({180.0f + float(i % 5) * 400.0f, 200.0f + float(i / 5) * 310.0f});
  return out;
}

void BM_FacePrecomputeWithoutModels(benchmark::State& state) {
  const int n = int(state.range(0));
  const float side = n == 1 ? 500.0f : 160.0f;
  const Rgb8Image photo{kWidth, kHeight, std::vector<uint8_t>(std::size_t(kWidth) * kHeight * 3, 128)};
  const auto parsed = labels();
  std::size_t eye_bytes = 0;
  for (auto _ : state) {
    std::vector<bridge::FaceDetection> faces;
    std::vector<face_inference::FaceCacheEntry> entries;
    eye_bytes = 0;
    for (const auto& [cx, cy] : centres(n)) {
      bridge::FaceDetection face;
      face.box = {cx - side / 2, cy - side / 2, side, side};
      const float s = side / 300.0f;  // the map's face at roughly the box's size
      face.faceParsing = bridge::FaceParsingData{face_parsing_helper::labels_to_class_maps(parsed),
                                                 {s, 0, cx - 256 * s, 0, s, cy - 256 * s}};
      face_inference::FaceCacheEntry e = face_inference::build_face_entry(photo, face, {});
      const auto points = face_inference_testing::synthetic_face_points(cx, cy, side);
      e.eye_first = eye_segmentation::build_eye_masks(kWidth, kHeight, points, eye_segmentation::kEyeFirstContour,
                                                      eye_segmentation::kEyeFirstIris, 0.4f, true, 1.0f);
      e.eye_second = eye_segmentation::build_eye_masks(kWidth, kHeight, points, eye_segmentation::kEyeSecondContour,
                                                       eye_segmentation::kEyeSecondIris, 0.4f, true, 1.0f);
      eye_bytes += e.eye_mask_bytes();
      faces.push_back(std::move(face));
      entries.push_back(std::move(e));
    }
    benchmark::DoNotOptimize(mask_utils::face_protect_mask(faces, kWidth, kHeight));
    benchmark::DoNotOptimize(entries.data());
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["faces"] = double(n);
  state.counters["eye_mask_KiB"] = double(eye_bytes) / 1024.0;
  state.counters["peak_MiB"] = double(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FacePrecomputeWithoutModels)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
