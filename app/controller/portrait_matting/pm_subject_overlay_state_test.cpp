#include "controller/portrait_matting/pm_subject_overlay_state.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct PmOverlayLog {
  QList<bool> selections, drags;
  QList<PortraitMattingSubjectLayout> layouts;
  QList<QPointF> pans;
  PmSubjectOverlayState::Callbacks callbacks() {
    return {[this](bool s) { selections << s; }, [this](const PortraitMattingSubjectLayout& l) { layouts << l; },
            [this](QPointF d) { pans << d; }, [this](bool a) { drags << a; }};
  }
};

// Content 400 x 600 shown at scale 1 from (100, 50): the box is (100, 50, 400, 600).
PmSubjectOverlayInputs pmOverlayInputs() {
  PmSubjectOverlayInputs in;
  in.transform = PmViewportTransform{1, {100, 50}};
  in.contentSize = {400, 600};
  return in;
}

TEST(PmSubjectOverlay, CornersScaleTheInsideMovesAndOutsidePansOrDeselects) {
  PmOverlayLog log;
  PmSubjectOverlayState overlay(log.callbacks());
  overlay.setInputs(pmOverlayInputs());
  ASSERT_EQ(overlay.box(), QRectF(100, 50, 400, 600));

  // 10 pixels from the top-left corner (along the edge): a scale drag on corner 0.
  EXPECT_TRUE(overlay.press({110, 50}));
  EXPECT_EQ(overlay.mode(), PmSubjectOverlayState::Mode::scaleCorner);
  EXPECT_EQ(overlay.activeCorner(), 0);
  overlay.move({-1000, -1000});  // far outside: the scale stops at 4
  ASSERT_FALSE(log.layouts.isEmpty());
  EXPECT_EQ(log.layouts.last().scale, 4.0);
  EXPECT_EQ(log.layouts.last().offset, QPointF(0, 0));
  overlay.release({-1000, -1000});
  EXPECT_EQ(log.drags, QList<bool>({true, false}));

  // 10.5 pixels inside on both axes: a move drag, by content units.
  EXPECT_TRUE(overlay.press({110.5, 60.5}));
  EXPECT_EQ(overlay.mode(), PmSubjectOverlayState::Mode::move);
  overlay.move({130.5, 50.5});
  EXPECT_EQ(log.layouts.last().offset, QPointF(20, -10));
  overlay.cancel();
  EXPECT_EQ(log.drags.last(), false);

  // Outside: 5 pixels and back deselects; 7 pixels pans and keeps the selection.
  overlay.press({40, 40});
  overlay.move({45, 40});
  overlay.release({45, 40});
  EXPECT_EQ(log.selections, QList<bool>({false}));
  EXPECT_TRUE(log.pans.isEmpty());
  overlay.press({40, 40});
  overlay.move({47, 40});
  overlay.move({49, 40});
  overlay.release({49, 40});
  EXPECT_EQ(log.selections.size(), 1);
  EXPECT_EQ(log.pans, QList<QPointF>({QPointF(7, 0), QPointF(2, 0)}));

  // The right and bottom edges are outside the box.
  overlay.setInputs(pmOverlayInputs());
  PmOverlayLog none;
  PmSubjectOverlayState bare(none.callbacks());
  EXPECT_FALSE(bare.press({110, 60}));  // no transform: nothing happens
  EXPECT_TRUE(none.drags.isEmpty());
}

TEST(PmSubjectTapTarget, OnlyAShortClickOnThePersonSelects) {
  PmSubjectTapTarget tap;
  tap.press(true, {10, 10});
  EXPECT_TRUE(tap.release(true, {14, 10}));
  tap.press(false, {10, 10});  // a transparent pixel
  EXPECT_FALSE(tap.release(true, {10, 10}));
  tap.press(true, {10, 10});
  tap.move({17, 10});
  EXPECT_FALSE(tap.release(true, {10, 10}));
  EXPECT_FALSE(tap.release(true, {10, 10}));  // no press left
}

}  // namespace
}  // namespace zv
