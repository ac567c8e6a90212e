/*
 * Checks the background presets and the placing of the cut-out subject with values worked out by
 * hand. The preset tests follow an index to the engine's options; the layout tests cover
 * rectangles, export scaling, limits, and hit tests on a tiny matte.
 */
#include "service/portrait_matting/pm_background_presets.h"
#include "service/portrait_matting/pm_subject_layout.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PmBackgroundPresets, IndicesClampAndPresetsMapToEngineOptions) {
  ASSERT_EQ(portraitMattingBackgroundPresets().size(), kPortraitMattingPresetCount);
  EXPECT_EQ(portraitMattingPresetAt(40).label, QStringLiteral("紫罗兰"));
  EXPECT_TRUE(portraitMattingPresetAt(-3).isTransparent);

  using O = std::optional<double>;
  // Empty braces mean the option must be absent, not zero. The channels are the preset's hex bytes
  // in decimal, such as 0x009BCC as 0, 155, 204, and the radial centres are converted ones: 0.66
  // on screen becomes 1.66 / 2 = 0.83.
  const struct {
    int index;
    const char* label;
    std::optional<int> r, g, b, r2, g2, b2;
    O angle, cx, cy, radius;
  } cases[] = {
      {0, "透明", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
      {3, "白色", 255, 255, 255, {}, {}, {}, {}, {}, {}, {}},
      {13, "蓝白渐变", 0, 155, 204, 198, 229, 242, 180.0, {}, {}, {}},
      {29, "午夜黑", 45, 45, 47, 0, 0, 0, {}, 0.5, 0.83, 1.0},
      {1, "登记红", 126, 0, 0, 136, 0, 0, 90.0, {}, {}, {}},
      {7, "渐变蓝", 108, 179, 219, 0, 105, 176, {}, 0.5, 0.57, 0.77},
      {30, "香槟色", 178, 154, 145, 159, 129, 117, {}, 0.5, 0.21, 0.99},
  };
  for (const auto& c : cases) {
    const PortraitMattingBackgroundPreset& p = portraitMattingPresetAt(c.index);
    EXPECT_EQ(p.label, QString::fromUtf8(c.label)) << c.index;
    const MattingBackgroundArgs a = portraitMattingBackgroundArgs(p);
    // Widens the channel to int, so that it compares with the table and a failure prints a number,
    // not a character.
    const auto num = [](std::optional<quint8> v) { return v ? std::optional<int>(*v) : std::nullopt; };
    EXPECT_EQ(num(a.r), c.r) << c.label;
    EXPECT_EQ(num(a.g), c.g) << c.label;
    EXPECT_EQ(num(a.b), c.b) << c.label;
    EXPECT_EQ(num(a.r2), c.r2) << c.label;
    EXPECT_EQ(num(a.g2), c.g2) << c.label;
    EXPECT_EQ(num(a.b2), c.b2) << c.label;
    EXPECT_EQ(a.linearAngle, c.angle) << c.label;
    EXPECT_EQ(a.centerX, c.cx) << c.label;
    EXPECT_EQ(a.centerY, c.cy) << c.label;
    EXPECT_EQ(a.radius, c.radius) << c.label;
  }
  // The four kinds add up to 1 + 14 + 11 + 6 = 32, the whole list.
  int transparent = 0, solid = 0, linear = 0, radial = 0;
  for (const auto& p : portraitMattingBackgroundPresets()) {
    if (p.isTransparent) ++transparent;
    else if (!p.gradient) ++solid;
    else if (p.gradientLinearAngle) ++linear;
    else ++radial;
  }
  EXPECT_EQ(transparent, 1);
  EXPECT_EQ(solid, 14);
  EXPECT_EQ(linear, 11);
  EXPECT_EQ(radial, 6);
}

TEST(PmSubjectLayout, RectanglesClampsAndDefaults) {
  const PortraitMattingSubjectLayout unit;
  EXPECT_EQ(unit.subjectRectInContent(400, 600), QRectF(0, 0, 400, 600));
  // Scaling is about the content's centre and the offset moves that centre: (200, 300) becomes
  // (250, 280), and half of 400 x 600 around it starts at (150, 130).
  const PortraitMattingSubjectLayout moved{{50, -20}, 0.5};
  EXPECT_EQ(moved.subjectRectInContent(400, 600), QRectF(150, 130, 200, 300));
  EXPECT_EQ(moved.subjectRectInContent(400, 600).center(), QPointF(250, 280));
  // The fractions apply to the moved subject, not to the content: 150 + 0.25 * 200 = 200 and 130 +
  // 0.5 * 300 = 280.
  EXPECT_EQ(moved.opaqueBoundsInContent(QRectF(0.25, 0.5, 0.5, 0.5), 400, 600), QRectF(200, 280, 100, 150));

  // Differences below 0.0001 count as no edit, and then no scale is sent; 0.0001 itself is an
  // edit.
  EXPECT_TRUE((PortraitMattingSubjectLayout{{0.00005, 0}, 1.00009}).isDefault());
  EXPECT_FALSE((PortraitMattingSubjectLayout{{0.0001, 0}, 1}).isDefault());
  EXPECT_FALSE(portraitMattingSubjectArgs({{0.00005, 0}, 1.00009}, {800, 1200}, {400, 600}).scale.has_value());
  // Offsets grow with the photo, here by 800 / 400 = 2, while the scale is a ratio and stays 0.5.
  const MattingSubjectArgs sent = portraitMattingSubjectArgs(moved, {800, 1200}, {400, 600});
  EXPECT_EQ(sent.offsetX, 100.0);
  EXPECT_EQ(sent.offsetY, -40.0);
  EXPECT_EQ(sent.scale, 0.5);
  // An export of a 1000 x 1500 preview edit into a 4000 x 6000 photo.
  const MattingSubjectArgs exported = portraitMattingSubjectArgs({{10, -5}, 1.2}, {4000, 6000}, {1000, 1500});
  EXPECT_EQ(exported.offsetX, 40.0);
  EXPECT_EQ(exported.offsetY, -20.0);
  EXPECT_EQ(exported.scale, 1.2);
  // With a preview width of 0 there is no ratio to apply, and the offset comes back unchanged.
  EXPECT_EQ(exportOffsetFromPreview({10, -5}, 4000, 0), QPointF(10, -5));

  EXPECT_EQ((PortraitMattingSubjectLayout{{}, 6}).clamped().scale, 4.0);
  const QPointF anchor(100, 100);
  // The new scale is the start scale times the pointer's distance from the anchor over its
  // starting distance, 50 / 10 = 5 here, held within 0.05 to 4.
  EXPECT_EQ(scaleFromCornerDrag(anchor, {150, 100}, {110, 100}, 1), 4.0);  // would be 5
  EXPECT_EQ(scaleFromCornerDrag(anchor, {100.1, 100}, {110, 100}, 1), 0.05);  // would be 0.01
  // The drag starts 0.0005 from the anchor, too close to divide by, so the start scale is kept.
  EXPECT_EQ(scaleFromCornerDrag(anchor, {150, 100}, {100.0005, 100}, 1.5), 1.5);
  EXPECT_EQ(layoutAfterScale(moved, 9).scale, 4.0);
  EXPECT_EQ(layoutAfterScale(moved, 9).offset, moved.offset);
}

TEST(PmSubjectLayout, OpaqueBoundsAndHitTestsReadTheMatte) {
  // 4 x 2, alpha 20 only at (1, 0) and (2, 1); 19 elsewhere counts as clear.
  QByteArray px(4 * 2 * 4, char(19));
  // Four bytes a pixel with alpha last: pixel (1, 0) has its alpha at byte 7 and pixel (2, 1) at
  // byte 27.
  px[(0 * 4 + 1) * 4 + 3] = char(20);
  px[(1 * 4 + 2) * 4 + 3] = char(255);
  // Columns 1 and 2 of 4 span 0.25 to 0.75, since the far edge lies past the last opaque pixel;
  // both rows are touched.
  EXPECT_EQ(computeOpaqueBoundsNorm(px, 4, 2), QRectF(QPointF(0.25, 0), QPointF(0.75, 1)));
  // A fully clear matte, like the next one that is a byte short of 32, gives the whole unit
  // square.
  EXPECT_EQ(computeOpaqueBoundsNorm(QByteArray(32, char(0)), 4, 2), QRectF(0, 0, 1, 1));
  EXPECT_EQ(computeOpaqueBoundsNorm(px.left(31), 4, 2), QRectF(0, 0, 1, 1));

  const PortraitMattingSubjectLayout unit;
  // Content 40 x 20: each cut-out pixel is 10 x 10.
  EXPECT_TRUE(hitTestForegroundAtContent({15, 5}, unit, px, 4, 2, 40, 20));   // alpha 20
  EXPECT_FALSE(hitTestForegroundAtContent({5, 5}, unit, px, 4, 2, 40, 20));   // alpha 19
  EXPECT_FALSE(hitTestForegroundAtContent({45, 5}, unit, px, 4, 2, 40, 20));  // outside
  EXPECT_TRUE(hitTestForegroundAtContent({25, 15}, unit, px, 4, 2, 40, 20));

  const QRectF box(100, 100, 200, 300);
  EXPECT_EQ(hitTestCornerHandle({107, 107}, box), 0);  // 9.9 pixels from the corner
  EXPECT_EQ(hitTestCornerHandle({107.1, 107.1}, box), std::nullopt);  // 10.04
  // Five pixels above the bottom right corner (300, 400), which has index 2; index 0 is the top
  // left.
  EXPECT_EQ(hitTestCornerHandle({300, 395}, box), 2);
  // Zoom comes before the shift: 100 * 2 + 10 = 210 and 100 * 2 - 10 = 190.
  EXPECT_EQ(contentRectToViewport(box, {2, {10, -10}}), QRectF(210, 190, 400, 600));
}

}  // namespace
}  // namespace zv
