/*
 * Drives run_stage_a over small hand-built states whose expected pixels follow from flat colours.
 * The helpers build a photo with one face crop, a uniform skin map and blemish pixels; each test
 * then sets degrees, runs the stage and reads single pixels back. Captured log messages show which
 * steps ran, and the state is inspected afterwards for kept or dropped layers and, in export mode,
 * for the records and released images.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv::pipeline {
namespace {

using bridge::PortraitRetouchParams;
using retouch_preview::FaceCacheEntry;
using retouch_preview::RetouchState;

// Pixels are interleaved, three bytes each, so a 40 × 30 photo holds 3600 bytes.
Rgb8Image flat8(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (std::size_t i = 0; i < img.data.size(); i += 3) img.data[i] = r, img.data[i + 1] = g, img.data[i + 2] = b;
  return img;
}

// Every pixel of a w × h photo changed to one colour.
flaw_removal::FlawPixels every_pixel(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  flaw_removal::FlawPixels out(w, h);
  // One row of pixels serves all runs, as the colour is the same everywhere. add_run is given the
  // row, the first column, the pixels and their count.
  const Rgb8Image row = flat8(w, 1, r, g, b);
  for (uint32_t y = 0; y < h; ++y) out.add_run(y, 0, row.data.data(), w);
  return out;
}

// Takes the column first, then the row, and returns a copy of the three channels.
std::vector<float> rgb_at(const WorkingRgb& img, std::size_t x, std::size_t y) {
  const float* p = &img.data[(y * img.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// A tolerance of 0 asks for exact equality. The size check ends only this helper on failure, which
// keeps the loop from reading past the shorter vector.
void expect_near(const std::vector<float>& a, const std::vector<float>& b, float tol) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

// A 40 × 30 grey photo with one face whose 20 × 20 crop starts at column
// `left`, row 5, and is skin coloured with a darker spot in its middle.
RetouchState one_face_state(uint32_t left = 10) {
  RetouchState s;
  s.base = working_rgb::from_srgb8(flat8(40, 30, 100, 100, 100));
  FaceCacheEntry e;
  e.crop = flat8(20, 20, 200, 150, 120);
  // The spot covers crop columns and rows 8 … 12 and turns 200, 150, 120 into 160, 110, 80. With
  // the default left = 10 its middle, crop pixel (10, 10), lies at photo pixel (20, 15), which
  // many tests read.
  for (int y = 8; y < 13; ++y)
    for (int x = 8; x < 13; ++x)
      for (int c = 0; c < 3; ++c) e.crop.data[(y * 20 + x) * 3 + c] -= 40;
  e.crop_left = left;
  e.crop_top = 5;
  e.crop_width = e.crop_height = 20;
  bridge::FaceDetection face;
  // The box's centre is left + 10 across and 15 down, the middle of the crop.
  face.box = {float(left) + 4, 9, 12, 12};
  s.inference.faces = {face};
  s.inference.face_entries = {e};
  // An empty slot for the face's smoothing layer; tests that need one fill it themselves.
  s.face_smoothing_outputs.resize(1);
  return s;
}

// The shape puts height before width, the reverse of the argument order.
FloatTensor skin_everywhere(int64_t w, int64_t h, float v) {
  return FloatTensor{{1, h, w}, std::vector<float>(std::size_t(w * h), v)};
}

TEST(StageA, NothingAskedReturnsTheBaseWithoutAMessage) {
  RetouchState s = one_face_state();
  log::testing::ScopedCapture logs;
  auto out = run_stage_a(s, {});
  ASSERT_TRUE(out.ok()) << out.message();
  // The crop's colours differ from the grey base, so a pasted crop would break this equality.
  // s.base can still be compared because a preview copies it.
  EXPECT_EQ(out->data, s.base.data);
  EXPECT_FALSE(logs.contains("[A]"));
}

// No face degree is set, yet the crop must appear under the body blend: at (20, 15) the 0.5 mix is
// with the crop's spot, not with the grey base.
TEST(StageA, BodyBlemishAloneStillPastesEveryFaceCropAsDecoded) {
  RetouchState s = one_face_state();
  s.inference.precompute.skin_seg = skin_everywhere(40, 30, 1.0f);
  s.inference.precompute.body_flaws = every_pixel(40, 30, 50, 60, 70);
  PortraitRetouchParams p;
  p.flawRemovalBodyDegree = 0.5f;
  log::testing::ScopedCapture logs;
  auto out = run_stage_a(s, p);
  ASSERT_TRUE(out.ok()) << out.message();
  const WorkingRgb clean = working_rgb::from_srgb8(flat8(40, 30, 50, 60, 70));
  const WorkingRgb crop = working_rgb::from_srgb8(s.inference.face_entries[0].crop);
  auto half = [](const std::vector<float>& a, const std::vector<float>& b) {
    return std::vector<float>{0.5f * a[0] + 0.5f * b[0], 0.5f * a[1] + 0.5f * b[1], 0.5f * a[2] + 0.5f * b[2]};
  };
  // (2, 2) lies outside the crop, which covers columns 10 … 29 and rows 5 … 24, so the base is the
  // other half of the mix here.
  expect_near(rgb_at(*out, 2, 2), half(rgb_at(clean, 2, 2), rgb_at(s.base, 2, 2)), 1e-5f);
  expect_near(rgb_at(*out, 20, 15), half(rgb_at(clean, 20, 15), rgb_at(crop, 10, 10)), 1e-5f);
  EXPECT_TRUE(logs.contains("[A] 身体祛瑕疵完成"));
  EXPECT_TRUE(logs.contains("[A] 完成: "));
  // Pasting a crop as decoded logs nothing; only a face step that ran would write this prefix.
  EXPECT_FALSE(logs.contains("[A] 人脸"));
}

TEST(StageA, BodyBlemishMovesOnlyThePixelsItsRemovalChanged) {
  RetouchState s = one_face_state();
  s.inference.precompute.skin_seg = skin_everywhere(40, 30, 1.0f);
  flaw_removal::FlawPixels spot(40, 30);
  const Rgb8Image run = flat8(3, 1, 50, 60, 70);
  spot.add_run(2, 1, run.data.data(), 3);  // row 2, columns 1 … 3
  s.inference.precompute.body_flaws = std::move(spot);
  PortraitRetouchParams p;
  p.flawRemovalBodyDegree = 1.0f;
  auto out = run_stage_a(s, p);
  ASSERT_TRUE(out.ok()) << out.message();
  expect_near(rgb_at(*out, 2, 2), rgb_at(working_rgb::from_srgb8(run), 0, 0), 1e-6f);
  // The first four points touch the run on its left, right, upper and lower side, and (30, 20)
  // lies just right of the face crop. All must equal the base exactly, although the skin map is 1
  // everywhere.
  for (auto [x, y] : {std::pair{0, 2}, {4, 2}, {2, 1}, {2, 3}, {30, 20}})
    expect_near(rgb_at(*out, x, y), rgb_at(s.base, x, y), 0);
}

TEST(StageA, ACropPastTheRightBorderIsPastedOnlyInside) {
  RetouchState s = one_face_state(30);  // columns 30..49 of a 40-wide photo
  s.inference.face_entries[0].flaw_free_crop = flat8(20, 20, 10, 10, 10);
  PortraitRetouchParams p;
  p.flawRemovalDegree = 2.0f;  // weight min(1, degree): the blemish-free crop wholly
  log::testing::ScopedCapture logs;
  auto out = run_stage_a(s, p);
  ASSERT_TRUE(out.ok()) << out.message();
  const std::vector<float> dark = rgb_at(working_rgb::from_srgb8(flat8(1, 1, 10, 10, 10)), 0, 0);
  // Column 39 is the photo's last and row 24 the crop's last (5 + 19), so the paste reaches both
  // limits. Column 29, checked next, is the one just left of the crop.
  expect_near(rgb_at(*out, 39, 24), dark, 1e-6f);
  expect_near(rgb_at(*out, 29, 24), rgb_at(s.base, 29, 24), 0);
  expect_near(rgb_at(*out, 35, 25), rgb_at(s.base, 35, 25), 0);  // below the crop
  EXPECT_TRUE(logs.contains("[A] 人脸 1 祛瑕疵完成"));
}

TEST(StageA, SmoothingLayersServeStrengthChangesUntilTheBlemishDegreeChanges) {
  RetouchState s = one_face_state();
  // A stored layer (no generator is loaded, so only a stored one can act).
  s.face_smoothing_outputs[0] = FloatTensor{{1, 1, 20, 20}, std::vector<float>(400, 0.8f)};
  // Matches the blemish degree of the first two runs; otherwise the stored layer would be dropped
  // before it could act.
  s.cached_face_flaw_degree = 0.0f;
  PortraitRetouchParams p;
  p.retouchDegree = 1.0f;
  auto strong = run_stage_a(s, p);
  p.retouchDegree = 0.3f;
  auto weak = run_stage_a(s, p);
  ASSERT_TRUE(strong.ok() && weak.ok());
  const float decoded = rgb_at(working_rgb::from_srgb8(s.inference.face_entries[0].crop), 10, 10)[1];
  // The 0.8 layer lightens the spot, more so at strength 1 than at 0.3. Both results come from the
  // same stored layer, which must still be there after the second run.
  EXPECT_GT(rgb_at(*strong, 20, 15)[1], rgb_at(*weak, 20, 15)[1]);
  EXPECT_GT(rgb_at(*weak, 20, 15)[1], decoded);
  EXPECT_TRUE(s.face_smoothing_outputs[0].has_value());

  p.flawRemovalDegree = 0.4f;  // the layers were made from another blemish blend
  auto fresh = run_stage_a(s, p);
  ASSERT_TRUE(fresh.ok());
  // Going from 0 to 0.4 drops the layer and no model is there to make another, so the slot stays
  // empty. The entry has no blemish-free crop either, which leaves the pixel as decoded.
  EXPECT_FALSE(s.face_smoothing_outputs[0].has_value());
  EXPECT_EQ(s.cached_face_flaw_degree, 0.4f);
  EXPECT_FLOAT_EQ(rgb_at(*fresh, 20, 15)[1], decoded);
}

TEST(StageA, APreviewsFacesFinishedSideBySideArePastedInFaceOrder) {
  // Three faces whose crops overlap, each smoothed by its own stored layer
  // and blended with its own blemish-free colour: where crops overlap the
  // later face's pixels are the image's, as one face after another pasted.
  RetouchState s = one_face_state(0);
  const uint8_t fills[] = {10, 90, 170};
  s.inference.faces.resize(3, s.inference.faces[0]);
  s.inference.face_entries.resize(3, s.inference.face_entries[0]);
  s.face_smoothing_outputs.resize(3);
  // The crops start at columns 0, 6 and 12 and are 20 wide, so they cover 0 … 19, 6 … 25 and 12 …
  // 31. The layers differ too, at 0.5, 0.6 and 0.7, so a mixed-up index would show in the pixels.
  for (std::size_t i = 0; i < 3; ++i) {
    s.inference.face_entries[i].crop_left = uint32_t(6 * i);
    s.inference.face_entries[i].flaw_free_crop = flat8(20, 20, fills[i], fills[i], fills[i]);
    s.face_smoothing_outputs[i] = FloatTensor{{1, 1, 20, 20}, std::vector<float>(400, 0.5f + 0.1f * float(i))};
  }
  // Equal to the degree asked below, so the three stored layers survive the run and can be copied
  // for the single-face runs.
  s.cached_face_flaw_degree = 1.0f;
  PortraitRetouchParams p;
  p.flawRemovalDegree = 1.0f;
  p.retouchDegree = 1.0f;
  log::testing::ScopedCapture logs;
  auto out = run_stage_a(s, p);
  ASSERT_TRUE(out.ok()) << out.message();
  // Each face alone, through the same steps one at a time.
  for (std::size_t i = 0; i < 3; ++i) {
    RetouchState alone = one_face_state(uint32_t(6 * i));
    alone.inference.face_entries[0].flaw_free_crop = s.inference.face_entries[i].flaw_free_crop;
    alone.face_smoothing_outputs[0] = s.face_smoothing_outputs[i];
    alone.cached_face_flaw_degree = 1.0f;
    auto one = run_stage_a(alone, p);
    ASSERT_TRUE(one.ok()) << one.message();
    // Columns only this face or a later one's crop reaches: the last face
    // over a column is the one whose pixels show there.
    const std::size_t last_col = i == 2 ? 31 : 6 * (i + 1) - 1;
    // Face 0 shows in columns 0 … 5, face 1 in 6 … 11 and face 2 in 12 … 31. The comparison is
    // exact, since both runs take the same arithmetic steps on the same input.
    for (std::size_t x = 6 * i; x <= last_col; ++x) {
      EXPECT_EQ(rgb_at(*out, x, 10), rgb_at(*one, x, 10)) << "face " << i << " column " << x;
    }
  }
  EXPECT_EQ(logs.count(log::Level::Info, "[A] 人脸 3 祛瑕疵完成"), 1u);
}

// Runs the same request with and without parsing. The parsed rectangle from (10, 5) to (29, 24)
// matches the crop's columns and rows, so the spot lies well inside the skin mask.
TEST(StageA, NeutralGreyNeedsTheFaceParsing) {
  PortraitRetouchParams p;
  p.neutralGraySkinDegree = 1.0f;
  for (bool parsed : {true, false}) {
    SCOPED_TRACE(parsed);
    RetouchState s = one_face_state();
    // Skin over the whole crop, in photo pixels.
    if (parsed) s.inference.faces[0] = zv::testing::face_with_classes({{1, 10, 5, 29, 24}});
    log::testing::ScopedCapture logs;
    auto out = run_stage_a(s, p);
    ASSERT_TRUE(out.ok()) << out.message();
    const float decoded = rgb_at(working_rgb::from_srgb8(s.inference.face_entries[0].crop), 10, 10)[1];
    EXPECT_EQ(logs.contains("[A] 人脸 1 中性灰磨皮完成"), parsed);
    if (parsed) {
      EXPECT_GT(rgb_at(*out, 20, 15)[1], decoded + 1e-3f);  // the dark spot is lifted
    } else {
      // Missing parsing is no error: the run succeeds and the crop is pasted as decoded.
      EXPECT_FLOAT_EQ(rgb_at(*out, 20, 15)[1], decoded);
    }
  }
}

// The skin map is 0 everywhere, so the mask has no value above the threshold and body_steps
// returns success before either step. The blemish pixels cover the whole photo, so a blend that
// did run would change (2, 2).
TEST(StageA, BodySkinFullyProtectedSkipsTheBodyButFinishes) {
  RetouchState s = one_face_state();
  s.inference.precompute.skin_seg = skin_everywhere(40, 30, 0.0f);
  s.inference.precompute.body_flaws = every_pixel(40, 30, 50, 60, 70);
  PortraitRetouchParams p;
  p.flawRemovalBodyDegree = 1.0f;
  p.retouchBodyDegree = 1.0f;
  log::testing::ScopedCapture logs;
  auto out = run_stage_a(s, p);
  ASSERT_TRUE(out.ok()) << out.message();
  expect_near(rgb_at(*out, 2, 2), rgb_at(s.base, 2, 2), 0);
  EXPECT_FALSE(logs.contains("[A] 身体"));
  EXPECT_TRUE(logs.contains("[A] 完成: "));
}

// Without work the stage leaves through its early return, with work through its normal end. Both
// ways must build the record, release the source and leave the placeholder base.
TEST(StageA, ExportModeMovesTheBaseAndBuildsEveryFaceRecord) {
  for (bool work : {false, true}) {
    SCOPED_TRACE(work);
    RetouchState s = one_face_state();
    s.export_mode = true;
    // An export works from detections and its own records, so the preview entries are not needed.
    s.inference.face_entries.clear();
    // The same grey as the base, so a crop cut from this photo and pasted back changes no pixel.
    const Rgb8Image photo = flat8(40, 30, 100, 100, 100);
    s.export_source_rgb = photo;
    // Copied beforehand, because the run moves s.base away.
    const WorkingRgb base = s.base;
    PortraitRetouchParams p;
    p.flawRemovalDegree = work ? 0.5f : 0.0f;
    log::testing::ScopedCapture logs;
    auto out = run_stage_a(s, p);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(out->data, base.data);  // nothing blemish-free to blend in
    EXPECT_EQ(s.base.width, 1u);
    EXPECT_EQ(s.base.data, std::vector<float>(3, 0.0f));
    ASSERT_EQ(s.export_face_records.size(), 1u);
    ASSERT_TRUE(s.export_face_records[0].has_value());
    EXPECT_EQ(s.export_face_records[0]->crop_left, 10u);  // box centre 20, side ⌊1.6 × 12⌋ = 19
    EXPECT_FALSE(s.export_source_rgb.has_value());
    EXPECT_TRUE(logs.contains("[export] 人脸缓存预建完成: 1 张，已释放原图 RGB"));
    // The early return writes no completion message, so this tells the two paths apart.
    EXPECT_EQ(logs.contains("[A] 完成: "), work);
  }
}

}  // namespace
}  // namespace zv::pipeline
