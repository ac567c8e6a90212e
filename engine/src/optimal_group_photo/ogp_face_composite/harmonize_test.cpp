#include <gtest/gtest.h>

#include <cmath>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "optimal_group_photo/ogp_face_composite/harmonize_face_colors.hpp"
#include "optimal_group_photo/ogp_face_composite/lab_harmonize.hpp"
#include "optimal_group_photo/ogp_face_composite/parsing_harmonize.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {
namespace {

using fast_fusion::kFrameSide;
using fast_fusion::kPlaneSize;

Rgb8Image face_of(std::array<uint8_t, 3> rgb) {
  Rgb8Image img{kFrameSide, kFrameSide, std::vector<uint8_t>(kPlaneSize * 3)};
  for (std::size_t i = 0; i < kPlaneSize; ++i) std::copy(rgb.begin(), rgb.end(), img.data.begin() + i * 3);
  return img;
}

// 1 inside a disc of radius 180 around the centre, 0 outside.
Plane512 disc_mask() {
  Plane512 m;
  for (uint32_t y = 0; y < kFrameSide; ++y)
    for (uint32_t x = 0; x < kFrameSide; ++x)
      m.at(x, y) = std::hypot(float(x) - 256, float(y) - 256) < 180 ? 1.0f : 0.0f;
  return m;
}

float delta_e(const uint8_t* p, const uint8_t* q) {
  const Lab a = srgb8_to_lab_d50(p), b = srgb8_to_lab_d50(q);
  return std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
}

TEST(LowFrequencyShift, ClampsAndIgnoresNegligibleShifts) {
  struct Case {
    float dl, da, db;
    bool applied;
    LabShift want;
  };
  const Case cases[] = {
      {1.0f, 0.59f, -0.59f, false, {}},
      {1.1f, 0, 0, true, {0.352f, 0, 0}},
      {0, 0.62f, 0, true, {0, 0.5084f, 0}},
      {100, 100, -100, true, {11, 20, -20}},
      {-100, -1, 0, true, {-11, -0.82f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dl << "," << c.da << "," << c.db);
    const WeightedLabMean s{50, 10, 10, 100}, r{50 + c.dl, 10 + c.da, 10 + c.db, 100};
    const auto shift = low_frequency_shift(s, r);
    ASSERT_EQ(shift.has_value(), c.applied);
    if (!shift) continue;
    EXPECT_NEAR(shift->dl, c.want.dl, 1e-4);
    EXPECT_NEAR(shift->da, c.want.da, 1e-4);
    EXPECT_NEAR(shift->db, c.want.db, 1e-4);
  }
}

TEST(HarmonizeFaceColors, LowFrequencyMovesTheFaceTowardTheReference) {
  // No face_parsing model is loaded in this program: the fallback runs.
  const Rgb8Image source = face_of({200, 150, 120}), reference = face_of({170, 120, 95});
  const Plane512 mask = disc_mask();
  auto out = harmonize_face_colors(source, reference, mask.values());
  ASSERT_TRUE(out.ok()) << out.message();
  const std::size_t centre = (256 * kFrameSide + 256) * 3, corner = 0;
  EXPECT_LT(delta_e(&out->data[centre], &reference.data[centre]),
            0.9f * delta_e(&source.data[centre], &reference.data[centre]));
  EXPECT_TRUE(std::equal(&out->data[corner], &out->data[corner] + 3, &source.data[corner]));

  // A mask under 0.08 everywhere: both weights are 0 and the source returns.
  const Plane512 faint(0.0799f);
  auto same = harmonize_face_colors(source, reference, faint.values());
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->data, source.data);
  EXPECT_FALSE(harmonize_face_colors(face_of({1, 2, 3}), Rgb8Image{}, mask.values()).ok());
  EXPECT_FALSE(harmonize_face_colors(source, reference, std::span(mask.values()).first(1000)).ok());
}

TEST(ShiftField, MaskLimitsAndLabClamps) {
  const Rgb8Image source = face_of({240, 240, 240});
  LabShiftPlanes planes;
  Plane512 mask;
  for (std::size_t i = 0; i < kPlaneSize; ++i) {
    planes.dl[i] = 50.0f;
    planes.da[i] = -300.0f;
  }
  mask[0] = 0.002f;
  mask[1] = 1.0f;
  mask[2] = 0.5f;
  const Rgb8Image out = apply_lab_shift_field(source, planes, mask);
  EXPECT_EQ(out.data[0], 240);  // mask exactly 0.002: untouched
  const Lab shifted = srgb8_to_lab_d50(&out.data[3]);
  EXPECT_LE(shifted.l, 100.5f);  // L clamps at 100, a* at −128 (then the gamut)
  EXPECT_GT(shifted.l, 80.0f);
  EXPECT_NE(out.data[6], 240);
}

// A zone map of `zone` on the first `count` pixels of row 200 (from x = 100).
void paint(ZoneMap& map, uint8_t zone, uint32_t count, uint32_t row = 200) {
  for (uint32_t i = 0; i < count; ++i) map[row * kFrameSide + 100 + i] = zone;
}

TEST(ZoneShifts, ZonesNeedTwentyEightPixelsAndFallBackForTheMouth) {
  const Rgb8Image source = face_of({180, 120, 100});
  const Plane512 mask(1.0f);
  Rgb8Image reference = face_of({150, 100, 80});
  ZoneMap src_map(kPlaneSize, 0), ref_map(kPlaneSize, 0);
  paint(src_map, 4, 27);
  paint(src_map, 5, 28, 210);
  paint(ref_map, 4, 40);
  paint(ref_map, 5, 40, 210);
  auto shifts = zone_shifts(source, reference, src_map, ref_map, mask);
  EXPECT_FALSE(shifts[3].has_value());  // zone 4: 27 source pixels
  ASSERT_TRUE(shifts[4].has_value());   // zone 5: 28
  const Lab s = srgb8_to_lab_d50(source.data.data()), r = srgb8_to_lab_d50(reference.data.data());
  EXPECT_NEAR(shifts[4]->dl, 0.16f * (r.l - s.l), 1e-3);
  EXPECT_NEAR(shifts[4]->da, 0.32f * (r.a - s.a), 1e-3);

  // Mouth: against the lips when the reference mouth is closed, else the skin.
  ZoneMap mouth_src(kPlaneSize, 0), lips_ref(kPlaneSize, 0);
  paint(mouth_src, 11, 60);
  paint(lips_ref, 12, 20, 300);
  paint(lips_ref, 13, 20, 301);
  paint(lips_ref, 1, 100, 400);
  paint(lips_ref, 11, 10, 200);
  for (uint32_t i = 0; i < 20; ++i)
    for (uint32_t row : {300u, 301u}) {
      uint8_t* p = &reference.data[(row * kFrameSide + 100 + i) * 3];
      p[0] = 120, p[1] = 40, p[2] = 60;
    }
  shifts = zone_shifts(source, reference, mouth_src, lips_ref, mask);
  ASSERT_TRUE(shifts[6].has_value());
  const Lab lips = srgb8_to_lab_d50(&reference.data[(300 * kFrameSide + 100) * 3]);
  EXPECT_NEAR(shifts[6]->da, std::clamp(0.14f * (lips.a - s.a), -22.0f, 22.0f), 1e-3);
  paint(lips_ref, 0, 20, 301);  // 20 lip pixels left: the skin serves
  shifts = zone_shifts(source, reference, mouth_src, lips_ref, mask);
  ASSERT_TRUE(shifts[6].has_value());
  EXPECT_NEAR(shifts[6]->da, 0.14f * (r.a - s.a), 1e-3);
  // Without any reference skin either, the mouth gets no shift.
  paint(lips_ref, 0, 100, 400);
  EXPECT_FALSE(zone_shifts(source, reference, mouth_src, lips_ref, mask)[6].has_value());
}

TEST(ZoneHarmonize, ShiftsTheSkinAndGivesUpWithoutZones) {
  const Rgb8Image source = face_of({200, 150, 120}), reference = face_of({170, 120, 95});
  const Plane512 mask = disc_mask();
  const ZoneMap skin(kPlaneSize, 1), empty(kPlaneSize, 0);
  auto out = harmonize_by_zones(source, reference, skin, skin, mask);
  ASSERT_TRUE(out.has_value());
  const std::size_t centre = (256 * kFrameSide + 256) * 3;
  const Lab before = srgb8_to_lab_d50(&source.data[centre]), after = srgb8_to_lab_d50(&out->data[centre]);
  const Lab want = srgb8_to_lab_d50(&reference.data[centre]);
  // A single zone's pixel receives its clamped shift divided by its gains:
  // the whole difference (within the ±12 / ±22 caps).
  EXPECT_NEAR(after.l - before.l, std::clamp(0.42f * (want.l - before.l), -12.0f, 12.0f) / 0.42f, 0.6f);
  EXPECT_NEAR(after.a - before.a, std::clamp(0.92f * (want.a - before.a), -22.0f, 22.0f) / 0.92f, 0.6f);
  EXPECT_EQ(out->data[0], source.data[0]);
  EXPECT_FALSE(harmonize_by_zones(source, reference, empty, empty, mask).has_value());
}

TEST(ZoneHarmonize, PixelsOutsideEveryZoneTakeTheSkinShiftUndivided) {
  const Rgb8Image source = face_of({200, 150, 120}), reference = face_of({170, 120, 95});
  const Plane512 mask(1.0f);
  const ZoneMap ref_map(kPlaneSize, 1);
  ZoneMap left_skin(kPlaneSize, 0), left_nose(kPlaneSize, 0);
  for (uint32_t y = 0; y < kFrameSide; ++y)
    for (uint32_t x = 0; x < 200; ++x) {
      left_skin[y * kFrameSide + x] = 1;
      left_nose[y * kFrameSide + x] = 10;
    }
  const Lab s = srgb8_to_lab_d50(source.data.data()), r = srgb8_to_lab_d50(reference.data.data());
  const float skin_dl = std::clamp(0.42f * (r.l - s.l), -12.0f, 12.0f);
  const auto l_at = [](const Rgb8Image& img, uint32_t x) {
    return srgb8_to_lab_d50(&img.data[(256 * kFrameSide + x) * 3]).l;
  };
  auto out = harmonize_by_zones(source, reference, left_skin, ref_map, mask);
  ASSERT_TRUE(out.has_value());
  EXPECT_NEAR(l_at(*out, 100) - s.l, skin_dl / 0.42f, 0.6f);  // inside the skin: the whole difference
  EXPECT_NEAR(l_at(*out, 400) - s.l, skin_dl, 0.6f);          // outside every zone: the stored shift
  // No skin zone at all: pixels outside every zone keep their colour.
  out = harmonize_by_zones(source, reference, left_nose, ref_map, mask);
  ASSERT_TRUE(out.has_value());
  EXPECT_NEAR(l_at(*out, 400), s.l, 0.3f);
  EXPECT_LT(l_at(*out, 100), s.l - 2.0f);
}

TEST(HarmonizeFaceColors, ParsedFacesAreMatchedZoneByZone) {
  // The stand-in parser calls red above mid-grey skin: both faces are skin
  // everywhere, so the driver must give the zone method's result for maps of
  // all ones.
  inference_testing::reset_registry();
  ASSERT_TRUE(api::load_model("face_parsing", inference_testing::model_path("face_parsing.onnx"), "").ok());
  const Rgb8Image source = face_of({200, 150, 120}), reference = face_of({170, 120, 95});
  const Plane512 mask = disc_mask();
  log::testing::ScopedCapture capture;
  auto out = harmonize_face_colors(source, reference, mask.values());
  inference_testing::reset_registry();
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(capture.count("[ogp] 使用 BiSeNet 分区色彩和谐"), 1u);
  EXPECT_EQ(capture.count("回退 Lab 低频对齐"), 0u);
  const ZoneMap skin(kPlaneSize, 1);
  EXPECT_EQ(out->data, harmonize_by_zones(source, reference, skin, skin, mask)->data);
}

}  // namespace
}  // namespace zv::optimal_group_photo::ogp_face_composite
