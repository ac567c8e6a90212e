/*
 * Tests the history's cursor and redo stack, the order in which stored edits become operations,
 * and two helpers of the applicator. The history tests use stroke operations whose commitSeq
 * serves as a label, so that expected states read as plain lists of numbers.
 */
#include <gtest/gtest.h>

#include "service/optimal_group_photo/ogp_image_edit_applicator.h"
#include "service/optimal_group_photo/ogp_image_edit_history.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

OgpEditOp strokeOp(int seq) {
  OgpCloneStampStroke s;
  s.points = {1, 2};
  s.commitSeq = seq;
  return OgpStrokeEditOp{s};
}

// For stroke operations only; std::get throws on another kind.
int seqOf(const OgpEditOp& op) { return std::get<OgpStrokeEditOp>(op).stroke.commitSeq; }

QList<int> seqsOf(const QList<OgpEditOp>& ops) {
  QList<int> out;
  for (const OgpEditOp& op : ops) out << seqOf(op);
  return out;
}

TEST(OgpImageEditHistory, APushAfterUndosDropsTheUndoneOperations) {
  OgpImageEditHistory h;
  EXPECT_FALSE(h.undo());
  EXPECT_FALSE(h.redo());
  for (int i = 1; i <= 3; ++i) h.push(strokeOp(i));
  // Looking does not move.
  EXPECT_EQ(seqOf(*h.nextUndo()), 3);
  EXPECT_EQ(h.cursor(), 2);
  EXPECT_EQ(seqOf(*h.undo()), 3);
  EXPECT_EQ(seqOf(*h.undo()), 2);
  // The stack grows at its end: 3 was undone first, so 2 lies last and is the next to redo.
  EXPECT_EQ(seqsOf(h.redoStack()), (QList<int>{3, 2}));
  EXPECT_EQ(seqOf(*h.nextRedo()), 2);
  EXPECT_EQ(seqOf(*h.redo()), 2);
  EXPECT_EQ(h.cursor(), 1);
  // Moves the cursor from 1 to 0, so the push keeps operation 1 and drops 2 and 3.
  h.undo();
  h.push(strokeOp(4));
  EXPECT_EQ(seqsOf(h.ops()), (QList<int>{1, 4}));
  EXPECT_EQ(h.cursor(), 1);
  EXPECT_FALSE(h.canRedo());
}

TEST(OgpImageEditHistory, PushesKeepFiftyWhileABootstrapKeepsEverythingUntilTheNextPush) {
  OgpImageEditHistory h;
  // The 51st push drops operation 1, leaving 2 to 51.
  for (int i = 1; i <= 51; ++i) h.push(strokeOp(i));
  EXPECT_EQ(h.ops().size(), 50);
  EXPECT_EQ(seqOf(h.ops().first()), 2);
  int undos = 0;
  while (h.undo()) ++undos;
  EXPECT_EQ(undos, 50);

  QList<OgpEditOp> stored;
  for (int i = 1; i <= 60; ++i) stored << strokeOp(i);
  OgpImageEditHistory boot;
  // Leaves 99 on the redo stack, so that the canRedo check below shows the bootstrap clearing it.
  boot.push(strokeOp(99));
  boot.undo();
  boot.loadBootstrap(stored);
  EXPECT_TRUE(boot.bootstrapped());
  EXPECT_EQ(boot.ops().size(), 60);
  EXPECT_EQ(boot.cursor(), 59);
  EXPECT_FALSE(boot.canRedo());
  // Makes 61 operations, which the push trims to the newest 50, 12 to 61.
  boot.push(strokeOp(61));
  EXPECT_EQ(boot.ops().size(), 50);
  EXPECT_EQ(seqOf(boot.ops().last()), 61);
}

TEST(OgpImageEditHistory, BootstrapOrdersBySequenceThenFaceAiStroke) {
  OgpReplacementPair baked;
  baked.targetFaceId = 5;
  baked.targetBakedFaceId = 50;
  baked.blendSeq = 2;
  OgpReplacementPair plain;
  plain.targetFaceId = 6;
  plain.blendSeq = 4;
  OgpAiInpaintEdit ai;
  ai.id = 9;
  ai.blendSeq = 2;
  OgpCloneStampStroke early, tie;
  early.commitSeq = 1;
  tie.commitSeq = 2;
  // The inputs are given out of order, and three of them share sequence 2. Expected are stroke 1,
  // then at 2 the face, the AI edit and the stroke, then the plain face at 4.
  const QList<OgpEditOp> ops = ogpBootstrapEditOpsFromPersisted({ai}, {plain, baked}, {tie, early});
  ASSERT_EQ(ops.size(), 5);
  EXPECT_EQ(std::get<OgpStrokeEditOp>(ops[0]).stroke.commitSeq, 1);
  const auto& face = std::get<OgpFaceFusionEditOp>(ops[1]);
  // The key is the baked face's id where there is one, not targetFaceId 5; the plain pair below
  // uses its targetFaceId 6.
  EXPECT_EQ(face.targetFaceKey, 50);
  // With no earlier pair, undoing this operation removes the replacement.
  EXPECT_FALSE(face.pairBefore);
  EXPECT_EQ(face.pairAfter, baked);
  EXPECT_EQ(std::get<OgpAiInpaintEditOp>(ops[2]).edit.id, 9);
  EXPECT_EQ(std::get<OgpStrokeEditOp>(ops[3]).stroke.commitSeq, 2);
  EXPECT_EQ(std::get<OgpFaceFusionEditOp>(ops[4]).targetFaceKey, 6);
}

TEST(OgpImageEditHistory, PrunedStrokesAndTheReplacementAnchor) {
  OgpCloneStampStroke a, b, c;
  a.commitSeq = 1;
  b.commitSeq = 2;
  c.commitSeq = 3;
  // The result keeps the order of the first list, 3 before 1, and is not sorted.
  const QList<OgpCloneStampStroke> pruned = ogpDiffPrunedStrokes({c, a, b}, {b});
  ASSERT_EQ(pruned.size(), 2);
  EXPECT_EQ(pruned[0].commitSeq, 3);
  EXPECT_EQ(pruned[1].commitSeq, 1);

  OgpFaceModel face;
  face.id = 7;
  EXPECT_EQ(ogpReplacementAnchorFaceId(face), 7);
  face.isBakedFace = true;
  face.originalFaceId = 3;
  EXPECT_EQ(ogpReplacementAnchorFaceId(face), 3);
  // A baked face without an origin must throw; returning its own id 7 would reach ADD_FAILURE.
  face.originalFaceId.reset();
  try {
    ogpReplacementAnchorFaceId(face);
    ADD_FAILURE() << "a baked face without anchor was accepted";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("烘焙脸缺少身份锚点"));
  }
}

}  // namespace
}  // namespace zv::ogp
