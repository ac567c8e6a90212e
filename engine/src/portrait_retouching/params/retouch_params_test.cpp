// The retouch record's clamp, the analyses it asks for, and its colour view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "common/inference/model_registry.hpp"

#include "portrait_retouching/params/color_params_from_retouch.hpp"
#include "portrait_retouching/params/inference_needs.hpp"
#include "portrait_retouching/params/portrait_models.hpp"
#include "portrait_retouching/params/retouch_params_sanitize.hpp"

namespace zv::params {
namespace {

using bridge::PortraitRetouchParams;

// Calls fn on the record's float fields and drops other types at compile time, so the curve lists
// are not visited. Because it walks the wire listing, a float added there is covered without
// touching the tests.
template <typename Fn>
void for_each_float(PortraitRetouchParams& p, Fn fn) {
  wire::for_each_wire_field(p, [&](std::size_t, auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, float>) fn(field);
  });
}

// 360 is the widest limit a sanitized float can have, so a field that no range covers keeps its
// 1e9 and fails. The check finds forgotten fields; it does not prove that a field has the right
// range.
TEST(SanitizeRetouchParams, EveryFloatFieldHasAFiniteRange) {
  for (float extreme : {1e9f, -1e9f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(extreme);
    PortraitRetouchParams p;
    for_each_float(p, [&](float& v) { v = extreme; });
    sanitize_retouch_params(p);
    int index = 0;
    for_each_float(p, [&](float& v) {
      // The index is the field's position among the floats in wire order, which is how a failure
      // is traced back to a member.
      SCOPED_TRACE(index++);
      if (std::isinf(extreme)) {
        // fmod(inf) is NaN: an infinite hue is the one value left unset.
        EXPECT_TRUE(std::isnan(v) || std::fabs(v) <= 360.0f);
      } else {
        EXPECT_LE(std::fabs(v), 360.0f);
      }
    });
    EXPECT_LE(p.exposure, 5.0f);
    EXPECT_GE(p.exposure, -5.0f);
  }
}

TEST(SanitizeRetouchParams, SplitsStayOrderedAndHuesWrap) {
  // In the first row the shadow split 0.4 is legal, so the midtone rises from 0.2 to 0.4 + 0.05
  // and the highlight from 0.3 to 0.45 + 0.05. The second row runs into the three upper bounds,
  // and the third spreads equal inputs apart.
  struct Splits {
    float in[3], out[3];
  } splits[] = {{{0.4f, 0.2f, 0.3f}, {0.4f, 0.45f, 0.5f}},
                {{0.5f, 0.72f, 0.96f}, {0.45f, 0.7f, 0.95f}},
                {{0.3f, 0.3f, 0.3f}, {0.3f, 0.35f, 0.4f}}};
  for (const Splits& s : splits) {
    PortraitRetouchParams p;
    p.curveShadowSplit = s.in[0], p.curveMidtoneSplit = s.in[1], p.curveHighlightSplit = s.in[2];
    sanitize_retouch_params(p);
    EXPECT_FLOAT_EQ(p.curveShadowSplit, s.out[0]);
    EXPECT_FLOAT_EQ(p.curveMidtoneSplit, s.out[1]);
    EXPECT_FLOAT_EQ(p.curveHighlightSplit, s.out[2]);
  }
  // Covers a negative angle, more than one full turn, and 360 itself, which must become 0 because
  // the range is half open.
  struct Hue {
    float in, out;
  } hues[] = {{-30, 330}, {400, 40}, {720.5f, 0.5f}, {360, 0}, {359.5f, 359.5f}};
  for (const Hue& h : hues) {
    SCOPED_TRACE(h.in);
    PortraitRetouchParams p;
    p.cgShadowHue = h.in, p.ceHueCenter = h.in;
    sanitize_retouch_params(p);
    EXPECT_FLOAT_EQ(p.cgShadowHue, h.out);
    EXPECT_FLOAT_EQ(p.ceHueCenter, h.out);
  }
  PortraitRetouchParams p;
  p.skinPresetIndex = 9;
  p.curveRgbPoints = {-0.5f, 0.2f, 1.5f, 0.9f};
  sanitize_retouch_params(p);
  EXPECT_EQ(p.skinPresetIndex, 8);
  // Exact comparison works because clamping returns a value already in range unchanged; only -0.5
  // and 1.5 move.
  EXPECT_EQ(p.curveRgbPoints, (std::vector<float>{0, 0.2f, 1, 0.9f}));
  p.skinPresetIndex = -1;  // 4294967295 on the wire
  sanitize_retouch_params(p);
  EXPECT_EQ(p.skinPresetIndex, 0);
}

TEST(SanitizeRetouchParams, SingleRangesClampToTheirBounds) {
  PortraitRetouchParams p;
  // These fields have ranges other than -1..1, and each value lies outside its own range on one
  // side. A field listed in the wrong group would stop at a different bound.
  p.sharpenRadius = 0.3f, p.ceHueRange = 200, p.lensVignetteMidpoint = 0, p.exposure = -7, p.faceSlimmingDegree = -0.5f;
  p.curveLumaPoints = {-0.5f, 2, 0.5f, 0.5f, 1, 1};
  sanitize_retouch_params(p);
  EXPECT_FLOAT_EQ(p.sharpenRadius, 0.5f);
  EXPECT_FLOAT_EQ(p.ceHueRange, 180);
  EXPECT_FLOAT_EQ(p.lensVignetteMidpoint, 0.01f);
  EXPECT_FLOAT_EQ(p.exposure, -5);
  EXPECT_FLOAT_EQ(p.faceSlimmingDegree, 0);
  EXPECT_EQ(p.curveLumaPoints, (std::vector<float>{0, 1, 0.5f, 0.5f, 1, 1}));
}

// The list {0, 0, 0.5, 0.5, 1, 1} draws a straight diagonal yet must count as not neutral, so
// extra points matter even when they bend nothing. The two small amounts put the tolerance between
// 0.000005 and 0.00002.
TEST(CurvesAreNeutral, IdentityListsAndZeroAmountsOnly) {
  struct Case {
    const char* name;
    void (*set)(PortraitRetouchParams&);
    bool neutral;
  } cases[] = {
      {"defaults", [](PortraitRetouchParams&) {}, true},
      {"splits are not looked at", [](PortraitRetouchParams& p) { p.curveShadowSplit = 0.1f; }, true},
      {"three points on the diagonal", [](PortraitRetouchParams& p) { p.curveBluePoints = {0, 0, 0.5f, 0.5f, 1, 1}; },
       false},
      {"amount 0.00002", [](PortraitRetouchParams& p) { p.curveDarks = 0.00002f; }, false},
      {"amount below the tolerance", [](PortraitRetouchParams& p) { p.curveLights = 0.000005f; }, true},
      {"NaN amount", [](PortraitRetouchParams& p) { p.curveShadows = std::nanf(""); }, false},
      {"moved end point", [](PortraitRetouchParams& p) { p.curveRgbPoints = {0, 0, 1, 0.9f}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortraitRetouchParams p;
    c.set(p);
    EXPECT_EQ(curves_are_neutral(p), c.neutral);
  }
}

TEST(CheckPortraitModels, GeneratorRequiredOthersOptionalAndOfTheirKind) {
  const char* ids[] = {"portrait_generator", "skin_seg", "face_parsing", "face_mesh", "rtmpose", "fbbr"};
  // check_portrait_models tests the slot pointer and not what the slot holds, so a slot built from
  // nullptr stands for a loaded model.
  auto plain = [] { return slot_handle(ModelKind::PlainSession, std::make_shared<SessionSlot>(nullptr)); };
  model_registry::register_model_handle("portrait_generator", plain());
  // Expects the registry to hold none of the five optional models at this point.
  auto only_generator = check_portrait_models();
  ASSERT_TRUE(only_generator.ok());
  EXPECT_NE(only_generator->portrait_generator, nullptr);
  EXPECT_EQ(only_generator->size, 512u);
  EXPECT_FALSE(only_generator->skin_seg || only_generator->face_parsing || only_generator->face_mesh ||
               only_generator->rtmpose || only_generator->fbbr);

  // Every other model loaded, `rtmpose` under the wrong kind.
  for (const char* id : {"skin_seg", "face_parsing", "fbbr", "rtmpose"}) model_registry::register_model_handle(id, plain());
  // A null slot is enough for face_mesh, because handle_of_kind compares the kind only; the slot
  // test applies to the generator alone.
  model_registry::register_model_handle("face_mesh", slot_handle(ModelKind::FaceMesh, nullptr));
  auto all = check_portrait_models();
  ASSERT_TRUE(all.ok());
  EXPECT_TRUE(all->skin_seg && all->face_parsing && all->fbbr && all->face_mesh);
  EXPECT_FALSE(all->rtmpose);

  // The other models stay registered, so the error can come only from the missing generator.
  model_registry::remove_model_handle("portrait_generator");
  auto missing = check_portrait_models();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "portrait_generator 未加载");
  // The registry outlives this test, and handles left in it would be seen by later tests in the
  // same process.
  for (const char* id : ids) model_registry::remove_model_handle(id);
}

// The expected text names the analyses that are skipped, so an entry absent from it is one that
// runs. The whitening row differs from the defaults row only by lacking 皮肤分割: a degree of 0.3 asks
// for skin segmentation and adds nothing else.
TEST(InferenceNeeds, EachParameterSetAsksOnlyForItsAnalyses) {
  struct Case {
    const char* name;
    void (*set)(PortraitRetouchParams&);
    const char* skipped;
  } cases[] = {
      {"defaults", [](PortraitRetouchParams&) {},
       "跳过 人脸检测、106关键点、人脸解析、头发解析、皮肤分割、RTMPose、全身祛瑕疵预计算"},
      {"whitening", [](PortraitRetouchParams& p) { p.skinWhiteningDegree = 0.3f; },
       "跳过 人脸检测、106关键点、人脸解析、头发解析、RTMPose、全身祛瑕疵预计算"},
      {"eyes", [](PortraitRetouchParams& p) { p.eyeBrighteningDegree = 0.5f; },
       "跳过 人脸预处理、皮肤分割、RTMPose、全身祛瑕疵预计算"},
      {"waist band", [](PortraitRetouchParams& p) { p.waistLengthAdjust = -0.2f; },
       "跳过 人脸预处理、皮肤分割、FBBR预计算、全身祛瑕疵预计算"},
      {"NaN shape counts as set", [](PortraitRetouchParams& p) { p.noseTipAdjust = std::nanf(""); },
       "跳过 头发解析、皮肤分割、RTMPose、全身祛瑕疵预计算"},
      {"everything",
       [](PortraitRetouchParams& p) {
         // One value each for the face, the hairline, the body and body flaw removal; together
         // they leave nothing to skip.
         p.faceSlimmingDegree = p.hairlineAdjust = p.aiBodyReshaping = p.flawRemovalBodyDegree = 0.5f;
       },
       "全开"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record per row keeps one row's setter from affecting the next.
    PortraitRetouchParams p;
    c.set(p);
    EXPECT_EQ(skipped_needs_text(inference_needs(p)), c.skipped);
  }
}

TEST(ColorParamsFromRetouch, DefaultsAreTheNeutralPanelAndZonesKeepTheirOrder) {
  PortraitRetouchParams p;
  const color_grading::ColorGradeParams neutral = color_params_from_retouch(p);
  EXPECT_TRUE(color_grading::curves_are_neutral(neutral.curves));
  EXPECT_EQ(neutral.lens_constrain_crop, 1);
  EXPECT_FLOAT_EQ(neutral.ce_hue_range, 30.0f);

  p.hslAquaSat = 0.25f;
  p.calibGreenSat = -0.5f;
  // Seven values make three points and a leftover. The record is not sanitized here, so dropping
  // the leftover is the conversion's own work.
  p.curveLumaPoints = {0, 0, 0.5f, 0.7f, 1, 1, 0.3f};
  p.lensConstrainCrop = false;
  const color_grading::ColorGradeParams c = color_params_from_retouch(p);
  // hsl is flat with three values per colour, and saturation sits at offset 1.
  EXPECT_FLOAT_EQ(c.hsl[color_grading::kAqua * 3 + 1], 0.25f);
  EXPECT_FLOAT_EQ(c.calibration[4], -0.5f);  // shadow tint, red hue, red sat, green hue, green sat, ...
  ASSERT_EQ(c.curves.curve_luma_points.size(), 3u);  // the odd trailing value dropped
  EXPECT_FLOAT_EQ(c.curves.curve_luma_points[1].y, 0.7f);
  EXPECT_EQ(c.lens_constrain_crop, 0);
}

}  // namespace
}  // namespace zv::params
