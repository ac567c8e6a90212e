#include "controller/portrait_retouch/pr_crop_tool_model.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace zv {
namespace {

PrAdjustState withCrop(double l, double t, double r, double b, double angle = 0, int turns = 0, bool flipH = false) {
  return PrAdjustState().copyWith(
      PrAdjustEdit().cropLeft(l).cropTop(t).cropRight(r).cropBottom(b).cropAngle(angle).cropRotation90(turns).cropFlipH(
          flipH));
}

PrCropToolModel loaded(const PrAdjustState& state = PrAdjustState(), int w = 6000, int h = 4000) {
  PrCropToolModel m;
  m.load(state, w, h);
  return m;
}

PrCropRectEvent update(double l, double t, double r, double b, double angle, const char* source = "overlay") {
  PrCropRectEvent e;
  e.crop = {l, t, r, b, angle, false, false, 0};
  e.source = QString::fromLatin1(source);
  return e;
}

// The straightened box of a w x h photo: its own shape, centred, kept the
// sampling inset inside the turned photo. (width, height) fractions.
std::pair<double, double> straightened(double w, double h, double angle) {
  return *cropFitInsideTurned(w, h, angle, w / h, cropSamplingInset(w, h));
}

TEST(PrCropToolModel, PresetsFitTheLargestRectangleAroundTheCentre) {
  struct Case {
    CropAspectPreset preset;
    PrAdjustState start;
    int turns;  // quarter turns made before choosing
    int pixelWidth, pixelHeight;
    double left, top;
  };
  const PrAdjustState full;
  const Case cases[] = {
      {CropAspectPreset::ratio1x1, full, 0, 4000, 4000, 1.0 / 6, 0},
      {CropAspectPreset::ratio16x9, full, 0, 6000, 3375, 0, (1 - 0.84375) / 2},
      {CropAspectPreset::ratio3x4, full, 0, 3000, 4000, 0.25, 0},
      {CropAspectPreset::ratio4x5, full, 0, 3200, 4000, (1 - 3200.0 / 6000) / 2, 0},
      // Around an off-centre crop, moved back inside the photo.
      {CropAspectPreset::ratio1x1, withCrop(0.8, 0.1, 1.0, 0.5), 0, 4000, 4000, 1 - 4000.0 / 6000, 0},
      // Turned once the photo is 4000 x 6000: 16:9 keeps the width.
      {CropAspectPreset::ratio16x9, full, 1, 4000, 2250, 0, (1 - 0.375) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cropAspectPresetLabel(c.preset).toStdString() + " turns " + std::to_string(c.turns));
    PrCropToolModel m = loaded(c.start);
    for (int i = 0; i < c.turns; ++i) m.rotateRight();
    EXPECT_TRUE(m.choosePreset(c.preset));
    EXPECT_TRUE(m.ratioLocked());
    EXPECT_EQ(m.cropPixelWidth(), c.pixelWidth);
    EXPECT_EQ(m.cropPixelHeight(), c.pixelHeight);
    EXPECT_EQ(m.widthText(), QString::number(c.pixelWidth));
    EXPECT_EQ(m.heightText(), QString::number(c.pixelHeight));
    EXPECT_NEAR(m.crop().left, c.left, 1e-9);
    EXPECT_NEAR(m.crop().top, c.top, 1e-9);
  }
}

TEST(PrCropToolModel, OriginalRestoresTheFrameAndFreeOnlyUnlocks) {
  PrCropToolModel m = loaded(withCrop(0.1, 0.2, 0.6, 0.7));
  const int revision = m.textRevision();
  EXPECT_FALSE(m.choosePreset(CropAspectPreset::free));
  EXPECT_FALSE(m.ratioLocked());
  EXPECT_EQ(m.crop().right, 0.6);
  EXPECT_EQ(m.textRevision(), revision);
  EXPECT_TRUE(m.choosePreset(CropAspectPreset::original));
  EXPECT_TRUE(m.ratioLocked());
  EXPECT_FALSE(m.isCropRectModified());
  EXPECT_EQ(m.widthText(), QStringLiteral("6000"));
}

TEST(PrCropToolModel, AngleKeepsTwoDecimalsAndStraightensTheRectangle) {
  PrCropToolModel m = loaded(withCrop(0.2, 0.2, 0.4, 0.4));
  EXPECT_TRUE(m.setAngle(12.3456));
  EXPECT_EQ(m.crop().angle, 12.35);
  EXPECT_EQ(QString::number(m.crop().angle, 'f', 2), QStringLiteral("12.35"));
  const auto [sw, sh] = straightened(6000, 4000, 12.35);
  EXPECT_NEAR(m.crop().left, (1 - sw) / 2, 1e-12);
  EXPECT_NEAR(m.crop().right, (1 + sw) / 2, 1e-12);
  EXPECT_NEAR(m.crop().top, (1 - sh) / 2, 1e-12);
  EXPECT_EQ(m.cropPixelWidth(), int(std::round(sw * 6000)));
  // A few pixels inside the largest such box, never more than a few.
  const double s = *cropStraightenFraction(6000, 4000, 12.35);
  EXPECT_LT(sw, s);
  EXPECT_GT(sw * 6000, s * 6000 - 3 * cropSamplingInset(6000, 4000));
  m.setAngle(10);
  m.setAngle(0);
  EXPECT_FALSE(m.isCropRectModified());
  EXPECT_FALSE(m.isTransformModified());
}

TEST(PrCropToolModel, StraightenFraction) {
  struct Case {
    double w, h, angle;
    std::optional<double> s;
  };
  const Case cases[] = {
      {6000, 4000, 0, 1.0},
      {4000, 4000, 45, 1 / std::sqrt(2.0)},
      {4000, 4000, -45, 1 / std::sqrt(2.0)},
      {6000, 4000, 90, 4000.0 / 6000},
      {6000, 4000, 180, 1.0},
      {6000, 4000, 170, *cropStraightenFraction(6000, 4000, 10)},
      {0, 4000, 10, std::nullopt},
      {6000, -1, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const std::optional<double> s = cropStraightenFraction(c.w, c.h, c.angle);
    ASSERT_EQ(s.has_value(), c.s.has_value());
    if (s) {
      EXPECT_NEAR(*s, *c.s, 1e-12);
    }
  }
  // Unknown picture size: straightening leaves the rectangle alone.
  PrCropToolModel m = loaded(withCrop(0.1, 0.1, 0.9, 0.9), 0, 0);
  m.setAngle(10);
  EXPECT_EQ(m.crop().left, 0.1);
  EXPECT_EQ(m.widthText(), QStringLiteral("0"));
  EXPECT_FALSE(m.lockedRatio().has_value());
}

TEST(PrCropToolModel, QuarterTurnsSwapTheSizeAndRestoreTheFrame) {
  PrCropToolModel unturned = loaded(withCrop(0.1, 0.1, 0.5, 0.5));
  unturned.rotateRight();
  EXPECT_EQ(unturned.widthText(), QStringLiteral("4000"));
  EXPECT_EQ(unturned.heightText(), QStringLiteral("6000"));
  EXPECT_FALSE(unturned.isCropRectModified());
  // Straightened, the frame of the turned photo is fitted inside it.
  PrCropToolModel m = loaded(withCrop(0.1, 0.1, 0.5, 0.5, 5));
  m.rotateRight();
  EXPECT_EQ(m.crop().rotation90, 1);
  const auto [sw, sh] = straightened(4000, 6000, 5);
  EXPECT_EQ(m.widthText(), QString::number(std::lround(4000 * sw)));
  EXPECT_EQ(m.heightText(), QString::number(std::lround(6000 * sh)));
  EXPECT_EQ(m.crop().angle, 5);
  m.rotateLeft();
  m.rotateLeft();
  EXPECT_EQ(m.crop().rotation90, 3);
  m.rotateRight();
  EXPECT_EQ(m.crop().rotation90, 0);
}

// Every corner of the box, in pixels, lies inside the photo turned by the
// box's angle about its centre.
void expectInsideTurnedPhoto(const PrCropToolModel& m) {
  const double w = m.effectiveImageWidth(), h = m.effectiveImageHeight();
  const double a = m.crop().angle * M_PI / 180.0;
  for (double x : {m.crop().left, m.crop().right}) {
    for (double y : {m.crop().top, m.crop().bottom}) {
      const double px = (x - 0.5) * w, py = (y - 0.5) * h;
      const double u = px * std::cos(a) + py * std::sin(a), v = -px * std::sin(a) + py * std::cos(a);
      EXPECT_LE(std::abs(u), w / 2 + 1e-6) << x << "," << y;
      EXPECT_LE(std::abs(v), h / 2 + 1e-6) << x << "," << y;
    }
  }
}

TEST(PrCropToolModel, ARatioIsFittedInsideTheStraightenedPhotoAndStaysShown) {
  const auto ratioOf = [](const PrCropToolModel& m) { return double(m.cropPixelWidth()) / m.cropPixelHeight(); };
  // Rotated first, then 4:5; and 4:5 first, then rotated: the same box.
  PrCropToolModel first = loaded();
  first.setAngle(10);
  EXPECT_TRUE(first.choosePreset(CropAspectPreset::ratio4x5));
  PrCropToolModel second = loaded();
  second.choosePreset(CropAspectPreset::ratio4x5);
  second.setAngle(10);
  for (const PrCropToolModel* m : {&first, &second}) {
    EXPECT_EQ(m->aspectPreset(), CropAspectPreset::ratio4x5);
    EXPECT_NEAR(ratioOf(*m), 0.8, 0.001);
    expectInsideTurnedPhoto(*m);
    // The largest such box: a touch larger would stick out.
    EXPECT_NEAR(m->crop().bottom - m->crop().top,
                cropFitInsideTurned(6000, 4000, 10, 0.8, cropSamplingInset(6000, 4000))->second, 1e-12);
  }
  EXPECT_NEAR(first.crop().left, second.crop().left, 1e-12);
  // Quarter turns, the overlay's angle, back to 0 and "原始尺寸" all keep the
  // corners inside and the ratio the drop-down names.
  second.rotateRight();
  EXPECT_NEAR(ratioOf(second), 0.8, 0.001);
  expectInsideTurnedPhoto(second);
  EXPECT_FALSE(second.takeUpdate(update(0.3, 0.3, 0.6, 0.6, 10)));  // same angle: a drag
  EXPECT_EQ(second.aspectPreset(), CropAspectPreset::free) << "a drag to other proportions is no longer 4:5";
  PrCropToolModel third = loaded();
  third.choosePreset(CropAspectPreset::ratio4x5);
  EXPECT_TRUE(third.takeUpdate(update(0, 0, 1, 1, -20)));
  EXPECT_NEAR(ratioOf(third), 0.8, 0.001);
  expectInsideTurnedPhoto(third);
  third.setAngle(0);
  EXPECT_NEAR(ratioOf(third), 0.8, 0.001);
  EXPECT_EQ(third.cropPixelHeight(), 4000);
  third.setAngle(7);
  third.choosePreset(CropAspectPreset::original);
  expectInsideTurnedPhoto(third);
  EXPECT_NEAR(ratioOf(third), 1.5, 0.001);
  third.resetCropRect();
  expectInsideTurnedPhoto(third);
}

TEST(PrCropToolModel, TypedSizes) {
  struct Case {
    const char* name;
    CropAspectPreset preset;
    bool width;
    QString text;
    bool sent;
    int pixelWidth, pixelHeight;
  };
  // Starts from a 3000 x 1000 crop at (0.25, 0.25) of 6000 x 4000.
  const Case cases[] = {
      {"free width", CropAspectPreset::free, true, QStringLiteral("1200"), true, 1200, 1000},
      {"free height", CropAspectPreset::free, false, QStringLiteral("1500"), true, 3000, 1500},
      {"1:1 width", CropAspectPreset::ratio1x1, true, QStringLiteral("1000"), true, 1000, 1000},
      {"1:1 past the bottom", CropAspectPreset::ratio1x1, true, QStringLiteral("3500"), true, 3500, 3000},
      {"original keeps 3:1", CropAspectPreset::original, true, QStringLiteral("1500"), true, 1500, 500},
      {"too wide is cut", CropAspectPreset::free, true, QStringLiteral("99999999999999999999999"), true, 4500, 1000},
      {"zero", CropAspectPreset::free, true, QStringLiteral("0"), false, 3000, 1000},
      {"empty", CropAspectPreset::free, false, QString(), false, 3000, 1000},
      {"not a number", CropAspectPreset::free, true, QStringLiteral("12a"), false, 3000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrCropToolModel m = loaded(withCrop(0.25, 0.25, 0.75, 0.5));
    if (c.preset == CropAspectPreset::original) {
      // "原始尺寸" resets the frame; the lock on a 3:1 crop comes from loading.
    } else {
      m.choosePreset(c.preset);
      if (c.preset == CropAspectPreset::ratio1x1) {
        // Dragged to a 1000 x 1000 box at the same corner: still 1:1.
        m.takeUpdate(update(0.25, 0.25, 0.25 + 1000.0 / 6000, 0.5, 0));
        EXPECT_EQ(m.aspectPreset(), CropAspectPreset::ratio1x1);
      }
    }
    const int revision = m.textRevision();
    EXPECT_EQ(c.width ? m.submitWidth(c.text) : m.submitHeight(c.text), c.sent);
    EXPECT_GT(m.textRevision(), revision);  // the fields are written again either way
    EXPECT_EQ(m.cropPixelWidth(), c.pixelWidth);
    EXPECT_EQ(m.cropPixelHeight(), c.pixelHeight);
    EXPECT_EQ(m.crop().left, 0.25);
    EXPECT_EQ(m.crop().top, 0.25);
  }
  // A photo whose size is not known yet takes no typed size.
  PrCropToolModel unknown = loaded(PrAdjustState(), 0, 0);
  EXPECT_FALSE(unknown.submitWidth(QStringLiteral("100")));
  EXPECT_EQ(unknown.crop().right, 1);
}

TEST(PrCropToolModel, LockedRatio) {
  PrCropToolModel m = loaded(withCrop(0, 0, 0.5, 0.5));
  EXPECT_DOUBLE_EQ(*m.lockedRatio(), 1.5);
  m.toggleRatioLock();
  EXPECT_FALSE(m.lockedRatio().has_value());
  m.choosePreset(CropAspectPreset::ratio9x16);
  EXPECT_DOUBLE_EQ(*m.lockedRatio(), 0.5625);
}

TEST(PrCropToolModel, UpdatesFromTheOverlay) {
  PrCropToolModel m = loaded();
  // Its own "panel" updates are not taken.
  EXPECT_FALSE(m.takeUpdate(update(0.1, 0.1, 0.2, 0.2, 30, "panel")));
  EXPECT_FALSE(m.isCropRectModified());
  // A drag that keeps the angle moves the rectangle and sends nothing back.
  EXPECT_FALSE(m.takeUpdate(update(0.1, 0.2, 0.6, 0.7, 0)));
  EXPECT_EQ(m.crop().right, 0.6);
  EXPECT_EQ(m.widthText(), QStringLiteral("3000"));
  // A rotation past 45 degrees stays, unrounded, and the rectangle is refitted.
  EXPECT_TRUE(m.takeUpdate(update(0.1, 0.2, 0.6, 0.7, 60.123)));
  EXPECT_EQ(m.crop().angle, 60.123);
  EXPECT_NEAR(m.crop().left, (1 - straightened(6000, 4000, 60.123).first) / 2, 1e-12);
  // Flips and turns of an overlay update are not taken.
  m.flipHorizontal();
  PrCropRectEvent e = update(0.2, 0.2, 0.8, 0.8, 60.123);
  e.crop.flipH = false;
  e.crop.rotation90 = 2;
  m.takeUpdate(e);
  EXPECT_TRUE(m.crop().flipH);
  EXPECT_EQ(m.crop().rotation90, 0);
}

TEST(PrCropToolModel, ResetsAndModifiedFlags) {
  PrCropToolModel m = loaded(withCrop(0.1, 0.1, 0.9, 0.9));
  EXPECT_TRUE(m.isCropRectModified());
  EXPECT_FALSE(m.isTransformModified());
  m.flipVertical();
  EXPECT_TRUE(m.isTransformModified());
  EXPECT_TRUE(m.resetTransform());
  EXPECT_FALSE(m.isTransformModified());
  EXPECT_EQ(m.crop().left, 0.1);  // the rectangle stays
  m.choosePreset(CropAspectPreset::ratio4x3);
  EXPECT_TRUE(m.resetCropRect());
  EXPECT_FALSE(m.isCropRectModified());
  EXPECT_EQ(m.aspectPreset(), CropAspectPreset::original);
  // Straightened, the reset frame is the photo's own shape inside the turned
  // photo: the full frame would show its corners.
  m.choosePreset(CropAspectPreset::ratio4x3);
  m.setAngle(3);
  EXPECT_TRUE(m.resetCropRect());
  EXPECT_EQ(m.aspectPreset(), CropAspectPreset::original);
  EXPECT_EQ(m.crop().angle, 3);  // the angle stays
  EXPECT_NEAR(m.crop().left, (1 - straightened(6000, 4000, 3).first) / 2, 1e-12);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PrCropToolModel odd = loaded(withCrop(nan, 0, 1, 1, nan));
  EXPECT_TRUE(odd.isCropRectModified());
  EXPECT_TRUE(odd.isTransformModified());
  // Confirmation hands over the eight values as they are.
  const CropConfirmResult result = m.confirmResult();
  EXPECT_EQ(result, m.crop());
}

TEST(PrCropToolModel, LabelsAndRatiosInTheirOrder) {
  const QStringList labels{QStringLiteral("原始尺寸"), QStringLiteral("自由"), QStringLiteral("1:1"),
                           QStringLiteral("4:3"),     QStringLiteral("3:4"),  QStringLiteral("2:3"),
                           QStringLiteral("3:2"),     QStringLiteral("16:9"), QStringLiteral("9:16"),
                           QStringLiteral("5:4"),     QStringLiteral("4:5")};
  const double ratios[] = {0, 0, 1, 4.0 / 3, 0.75, 2.0 / 3, 1.5, 16.0 / 9, 0.5625, 1.25, 0.8};
  for (int i = 0; i < kCropAspectPresetCount; ++i) {
    EXPECT_EQ(cropAspectPresetLabel(CropAspectPreset(i)), labels[i]);
    EXPECT_EQ(cropAspectPresetRatio(CropAspectPreset(i)).value_or(0), ratios[i]);
  }
}

}  // namespace
}  // namespace zv
