/*
 * Checks the per-face windowed eye brightening against a plain reference that edits copies of the
 * whole image with image-size masks. Synthetic faces and a fixed noise image go through both ways
 * and the results are compared float for float, so even a strength rounded differently can show
 * up. The edits are passed in as functions, which lets single calls be counted, measured or made
 * to fail while the real kernels do the rest of the work. Further tests cover inputs that must
 * leave the image as it is, the patch form used by the export, and the bounds of the face square.
 */
#include "portrait_retouching/face_inference/eye_brightening.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/image/working_rgb_kernels.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/face_inference/testing/synthetic_mesh.hpp"

namespace zv::face_inference {
namespace {

using namespace eye_segmentation;

// The seed is fixed, so two calls with the same size give the same image. With noise instead of a
// flat colour, an edit that reads or writes the wrong pixel changes the result.
WorkingRgb noisy_image(uint32_t w, uint32_t h) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(0.05f, 0.95f);
  WorkingRgb img{std::vector<float>(std::size_t(w) * h * 3), w, h};
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    const float lin[3] = {d(rng), d(rng), d(rng)};
    working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, img.data.data() + i * 3);
  }
  return img;
}

struct Scene {
  std::vector<bridge::FaceDetection> faces;
  std::vector<FaceCacheEntry> entries;
};

// Faces of side `side` centred at the given points, both eyes measured;
// `openness` per face.
Scene scene(uint32_t w, uint32_t h, const std::vector<std::pair<float, float>>& centres, float side,
            const std::vector<float>& openness) {
  Scene s;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const auto [cx, cy] = centres[i];
    bridge::FaceDetection f;
    // The box is stored from its top-left corner: centre (180, 120) with side 100 gives {130, 70,
    // 100, 100}.
    f.box = {cx - side / 2, cy - side / 2, side, side};
    s.faces.push_back(f);
    const auto points = face_inference_testing::synthetic_face_points(cx, cy, side);
    FaceCacheEntry e;
    e.mesh_points = points;
    // An openness of 0 stands for an eye marked closed, whose masks stay empty; the ratio 0.4 is
    // merely stored and does not decide this.
    const bool open = openness[i] > 0;
    e.eye_first = build_eye_masks(w, h, points, kEyeFirstContour, kEyeFirstIris, 0.4f, open, openness[i]);
    e.eye_second = build_eye_masks(w, h, points, kEyeSecondContour, kEyeSecondIris, 0.4f, open, openness[i]);
    s.entries.push_back(std::move(e));
  }
  return s;
}

// The step as written for image-size masks: each face edits a copy of the
// whole image inside its box.
WorkingRgb whole_image_reference(const Scene& s, const WorkingRgb& image, float strength) {
  // Carried from face to face, so where two squares overlap the later face starts from the earlier
  // one's result.
  WorkingRgb current = image;
  // With strength 0.8 and openness 0.5, f is 0.28 and g 0.14, so the edits below run at 0.14, 0.07
  // and 0.021.
  const float f = 0.35f * strength, g = 0.175f * strength;
  for (std::size_t i = 0; i < s.faces.size(); ++i) {
    const MaskSearchRect box = eye_face_box(s.faces[i].box, image.width, image.height);
    WorkingRgb copy = current;
    for (const auto* eye : {&s.entries[i].eye_first, &s.entries[i].eye_second}) {
      if (!(*eye)->open) continue;
      const float o = (*eye)->openness;
      const FloatMask white = (*eye)->white_mask.to_image(), iris = (*eye)->iris_mask.to_image(),
                      opening = (*eye)->opening_mask.to_image();
      // Each edit reads the result of the one before, so the order whiten, chroma, sharpen is part
      // of the expected result. Writing the last strength as 0.0525 · strength · o could round
      // differently and break the exact comparison.
      if (f * o > 0) copy = working_rgb::whiten_in_mask(copy, white, f * o, box);
      if (g * o > 0) copy = working_rgb::boost_chroma_in_mask(copy, iris, g * o, box);
      if ((f * o + g * o) * 0.1f > 0) copy = working_rgb::sharpen_in_mask(copy, opening, (f * o + g * o) * 0.1f, box);
    }
    current = std::move(copy);
  }
  return current;
}

TEST(EyeBrightening, FaceWindowsGiveTheSameImageAsWholeImageMasks) {
  // One face cut by the top-left corner, one in the middle, one half closed
  // (openness 0.5), one with its eyes marked closed.
  const uint32_t w = 560, h = 240;
  const Scene s = scene(w, h, {{30, 25}, {180, 120}, {300, 180}, {500, 170}}, 100, {1.0f, 1.0f, 0.5f, 0.0f});
  const WorkingRgb image = noisy_image(w, h);
  const WorkingRgb got = brighten_eyes(s.faces, s.entries, image, 0.8f);
  EXPECT_EQ(got.data, whole_image_reference(s, image, 0.8f).data);
  // Without this the test would also pass if neither side edited anything.
  EXPECT_NE(got.data, image.data);
  // The closed face is untouched.
  const MaskSearchRect closed = eye_face_box(s.faces[3].box, w, h);
  // The closed face's square begins at column 420 and that of face 3 ends at 380, so no
  // neighbour's edit can reach the pixels compared here.
  for (uint32_t y = closed.first_row; y <= closed.last_row; ++y)
    for (uint32_t x = closed.first_col; x <= closed.last_col; ++x)
      ASSERT_EQ(got.data[(std::size_t(y) * w + x) * 3], image.data[(std::size_t(y) * w + x) * 3]);
}

TEST(EyeBrightening, NothingToDoReturnsTheImage) {
  const uint32_t w = 200, h = 160;
  Scene s = scene(w, h, {{100, 80}}, 90, {1.0f});
  const WorkingRgb image = noisy_image(w, h);
  EXPECT_EQ(brighten_eyes(s.faces, s.entries, image, 0.0f).data, image.data);
  EXPECT_EQ(brighten_eyes({}, s.entries, image, 1.0f).data, image.data);

  log::testing::ScopedCapture capture;
  // Export records: a face whose record was never built is skipped.
  const std::vector<std::optional<FaceCacheEntry>> unbuilt(1);
  EXPECT_EQ(brighten_eyes(s.faces, unbuilt, image, 1.0f).data, image.data);
  // No eye data (FaceMesh missing or failed).
  s.entries[0].eye_first.reset();
  s.entries[0].eye_second.reset();
  // The mesh points go too, so the entry holds nothing from which eye masks could be built.
  s.entries[0].mesh_points.reset();
  EXPECT_EQ(brighten_eyes(s.faces, s.entries, image, 1.0f).data, image.data);
  // Being skipped is not a failure: neither call made since the capture began may log a warning.
  EXPECT_EQ(capture.count(log::Level::Warn, ""), 0u);
}

TEST(EyeBrightening, AFailedEditLeavesOnlyItsFaceUnchanged) {
  const uint32_t w = 420, h = 160;
  const Scene s = scene(w, h, {{70, 80}, {210, 80}, {350, 80}}, 100, {1.0f, 1.0f, 1.0f});
  const WorkingRgb image = noisy_image(w, h);
  EyeEdits edits = EyeEdits::standard();
  int sharpen_calls = 0;
  // Taken before the replacement below, which calls it; calling edits.sharpen in there would
  // recurse without end.
  const auto sharpen = edits.sharpen;
  // Sharpen calls go face 1 eye 1, face 1 eye 2, face 2 eye 1, face 2 eye 2.
  edits.sharpen = [&](const WorkingRgb& img, const FloatMaskView& m, float st,
                      const MaskSearchRect& r) -> Result<WorkingRgb> {
    // By the fourth call both eyes of face 2 are whitened and coloured and its first eye is
    // sharpened, so finished edits have to be dropped along with the failed one.
    if (++sharpen_calls == 4) return make_error("掩码尺寸不符");
    return sharpen(img, m, st, r);
  };
  log::testing::ScopedCapture capture;
  const WorkingRgb got = brighten_eyes(s.faces, s.entries, image, 1.0f, edits);
  EXPECT_EQ(capture.count(log::Level::Warn, "人脸 2 亮眼失败: 掩码尺寸不符"), 1u);

  // Faces and entries are paired by index, so face 2 leaves both lists. Equality with this
  // reference shows that face 2 kept none of its partial edits and that face 3 was still
  // brightened after the failure.
  Scene others = s;
  others.faces.erase(others.faces.begin() + 1);
  others.entries.erase(others.entries.begin() + 1);
  EXPECT_EQ(got.data, whole_image_reference(others, image, 1.0f).data);
}

TEST(EyeBrightening, EditsReadOnlyTheEyesPartOfTheFaceSquare) {
  // Faces of 200 pixels: their squares are 320 on a side, their eyes'
  // masks far smaller. The export's windows are those the edits get.
  const uint32_t w = 900, h = 400;
  // Neither square is cut at the image (columns 40 to 360 and 480 to 800), so a small window can
  // come only from the masks. The squares are also apart, so the window function can serve both
  // faces from the unedited image.
  const Scene s = scene(w, h, {{200, 200}, {640, 190}}, 200, {1.0f, 1.0f});
  const WorkingRgb image = noisy_image(w, h);
  EyeEdits edits = EyeEdits::standard();
  uint64_t largest = 0;
  const auto whiten = edits.whiten;
  edits.whiten = [&](const WorkingRgb& img, const FloatMaskView& m, float st,
                     const MaskSearchRect& r) -> Result<WorkingRgb> {
    largest = std::max<uint64_t>(largest, uint64_t(img.width) * img.height);
    return whiten(img, m, st, r);
  };
  std::vector<std::optional<FaceCacheEntry>> records(s.entries.begin(), s.entries.end());
  uint64_t read_bytes = 0;
  const auto window = [&](uint32_t top, uint32_t left, uint32_t ww, uint32_t wh) -> Result<WorkingRgb> {
    // Three floats per pixel: a window of 100 × 60 adds 72,000 bytes.
    read_bytes += uint64_t(ww) * wh * 3 * sizeof(float);
    WorkingRgb part{std::vector<float>(std::size_t(ww) * wh * 3), ww, wh};
    for (uint32_t y = 0; y < wh; ++y)
      std::copy_n(image.data.data() + (std::size_t(top + y) * w + left) * 3, std::size_t(ww) * 3,
                  part.data.data() + std::size_t(y) * ww * 3);
    return part;
  };
  const auto patches = brighten_eyes_patches(s.faces, records, w, h, 0.8f, window, edits);
  ASSERT_EQ(patches.size(), 2u);
  // Shows that the replaced whiten ran at all; with `largest` still 0 the next check would hold
  // for no reason.
  EXPECT_GT(largest, 0u);
  EXPECT_LT(largest, uint64_t(320) * 320 / 4);
  // Both sides are sums over the faces, so a window asked for twice, or larger than predicted,
  // fails here.
  EXPECT_EQ(read_bytes, eye_window_bytes(s.faces, records, w, h));
  // Pasted back, the patches give the whole image's brightening.
  WorkingRgb pasted = image;
  // `pasted` is the whole image, so the part begins at row 0 and column 0.
  for (const EyePatch& patch : patches) paste_eye_patch(pasted, 0, 0, patch);
  EXPECT_EQ(pasted.data, whole_image_reference(s, image, 0.8f).data);
}

TEST(EyeBrightening, FaceBoxIsCutAtTheImage) {
  struct Case {
    bridge::FaceBox box;
    // Given as first row, last row, first column, last column.
    MaskSearchRect want;
  };
  // Squares of 160 around (90, 80) and (300, 180), and one whose width is
  // not a number: its height gives the side, its columns collapse to 0.
  for (const Case& c : {Case{{40, 30, 100, 100}, {0, 160, 10, 170}}, Case{{250, 150, 100, 60}, {100, 199, 220, 299}},
                        Case{{std::nanf(""), 50, std::nanf(""), 40}, {38, 102, 0, 0}}}) {
    // The image is 300 wide and 200 high. In the first case the half side is 80, so rows run from
    // 80 − 80 = 0 to 160 and columns from 10 to 170; in the second the far ends 260 and 380 are
    // cut to 199 and 299.
    const MaskSearchRect r = eye_face_box(c.box, 300, 200);
    EXPECT_EQ(r.first_row, c.want.first_row) << c.box.x;
    EXPECT_EQ(r.last_row, c.want.last_row) << c.box.x;
    EXPECT_EQ(r.first_col, c.want.first_col) << c.box.x;
    EXPECT_EQ(r.last_col, c.want.last_col) << c.box.x;
  }
}

}  // namespace
}  // namespace zv::face_inference
