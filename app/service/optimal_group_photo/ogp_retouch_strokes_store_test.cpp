/*
 * Checks the strokes file format, the handling of faulty input, the brush arithmetic and the
 * highest commit number. File tests work in temporary folders and wait on each future before they
 * look at the disk or start the next step, because loads and saves run on other threads. Decoder
 * tests are tables of JSON texts whose expected outcome is a value or a refusal.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <limits>

#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/optimal_group_photo/ogp_retouch_stroke_semantics.h"
#include "service/optimal_group_photo/ogp_retouch_strokes_store.h"

namespace zv::ogp {
namespace {

QByteArray readStrokesFixture(const QString& path) {
  QFile f(path);
  // The placeholder makes a missing file differ from an empty one in a failed comparison.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeStrokesFixture(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A failure here returns from the helper alone; the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Fields not set here keep the record's defaults, which the expected text below shows as radius
// 16, source 0, opacity 1 and hardness 0.5.
OgpCloneStampStroke strokeOf(QList<float> points, int kind, int seq) {
  OgpCloneStampStroke s;
  s.points = std::move(points);
  s.kind = kind;
  s.commitSeq = seq;
  return s;
}

TEST(OgpRetouchStrokesStore, WritesTheFileByteForByteAndReadsItBack) {
  // 0.1f and 12.3f have no exact binary form, so the file shows their widened digits, while 40 and
  // 50 show the added .0.
  OgpCloneStampStroke clone = strokeOf({0.1f, 12.3f, 40, 50}, 0, 1);
  clone.brushRadius = 20;
  clone.sourceX = 5.5;
  clone.sourceY = -3;
  clone.opacity = 0.8;
  clone.hardness = 1;
  OgpCloneStampStroke eraser = strokeOf({1, 2}, 1, 2);
  OgpCloneStampStroke blur = strokeOf({3, 4, 5}, 2, 3);
  blur.opacity = 0.25;
  // The gap from 3 to 7 shows that commit numbers are kept and not renumbered.
  OgpCloneStampStroke restore = strokeOf({7, 8}, 4, 7);
  const QList<OgpCloneStampStroke> strokes{clone, eraser, blur, restore};
  // Compared as bytes, so key order, spacing and number format are all fixed by this text; a
  // change to any of them in the encoder has to be made here too.
  const QByteArray expected =
      "{\"strokes\":["
      "{\"points\":[0.10000000149011612,12.300000190734863,40.0,50.0],\"brush_radius\":20.0,\"source_x\":5.5,"
      "\"source_y\":-3.0,\"opacity\":0.8,\"hardness\":1.0,\"kind\":0,\"commit_seq\":1},"
      "{\"points\":[1.0,2.0],\"brush_radius\":16.0,\"source_x\":0.0,\"source_y\":0.0,\"opacity\":1.0,"
      "\"hardness\":0.5,\"kind\":1,\"commit_seq\":2},"
      "{\"points\":[3.0,4.0,5.0],\"brush_radius\":16.0,\"source_x\":0.0,\"source_y\":0.0,\"opacity\":0.25,"
      "\"hardness\":0.5,\"kind\":2,\"commit_seq\":3},"
      "{\"points\":[7.0,8.0],\"brush_radius\":16.0,\"source_x\":0.0,\"source_y\":0.0,\"opacity\":1.0,"
      "\"hardness\":0.5,\"kind\":4,\"commit_seq\":7}]}";
  EXPECT_EQ(ogpEncodeCloneStampStrokes(strokes), expected);

  QTemporaryDir dir;
  // The project has no .ogp_preview folder yet: the save makes it.
  const QString path = ogpRetouchStrokesPath(dir.path(), 9);
  EXPECT_TRUE(path.endsWith(QStringLiteral("/.ogp_preview/retouch_strokes_9.json")));
  ogpSaveCloneStampStrokes(path, strokes).waitForFinished();
  EXPECT_EQ(readStrokesFixture(path), expected);
  // Whole records compare equal because the shortest digits read back to the same doubles and the
  // widened points narrow to the same floats.
  EXPECT_EQ(ogpLoadCloneStampStrokes(path).result(), strokes);

  QProcess jq;
  // A second JSON reader checks the syntax independently of Qt. The jq program has to be on the
  // search path; if it cannot start, waitForFinished returns false and the test stops here.
  jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("[.strokes[] | [.kind, .commit_seq]]"), path});
  ASSERT_TRUE(jq.waitForFinished());
  EXPECT_EQ(jq.exitCode(), 0);
  EXPECT_EQ(jq.readAllStandardOutput().trimmed(), QByteArray("[[0,1],[1,2],[2,3],[4,7]]"));

  // An empty list removes the file, and saving it again is harmless.
  ogpSaveCloneStampStrokes(path, {}).waitForFinished();
  EXPECT_FALSE(QFile::exists(path));
  ogpSaveCloneStampStrokes(path, {}).waitForFinished();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(ogpLoadCloneStampStrokes(path).result().isEmpty());
}

TEST(OgpRetouchStrokesStore, ReaderTakesDefaultsSkipsIncompleteStrokesAndRefusesWrongTypes) {
  struct Case {
    const char* name;
    QByteArray text;
    std::optional<QList<std::pair<int, QList<float>>>> seqAndPoints;  // nullopt: not understood
  };
  using P = QList<std::pair<int, QList<float>>>;
  // Strokes without commit_seq are numbered as they are accepted: in the second case the middle
  // stroke gets 1, and in the fourth the skipped [10] leaves number 1 to [10,20].
  const Case cases[] = {
      {"all without seq", R"({"strokes":[{"points":[1,2]},{"points":[3,4]},{"points":[5,6]}]})",
       P{{1, {1, 2}}, {2, {3, 4}}, {3, {5, 6}}}},
      {"5, none, 9", R"({"strokes":[{"points":[1,2],"commit_seq":5},{"points":[3,4]},{"points":[5,6],"commit_seq":9}]})",
       P{{5, {1, 2}}, {1, {3, 4}}, {9, {5, 6}}}},
      {"fraction truncated", R"({"strokes":[{"points":[1,2],"commit_seq":3.7}]})", P{{3, {1, 2}}}},
      {"single number skipped", R"({"strokes":[{"points":[10]},{"points":[10,20]}]})", P{{1, {10, 20}}}},
      {"non-objects and missing points skipped", R"({"strokes":[1,"x",{"kind":1},{"points":{}},{"points":[1,2,3]}]})",
       P{{1, {1, 2, 3}}}},
      {"string point", R"({"strokes":[{"points":[1,2]},{"points":["10",20]}]})", std::nullopt},
      {"string field", R"({"strokes":[{"points":[1,2],"opacity":"1"}]})", std::nullopt},
      {"string seq", R"({"strokes":[{"points":[1,2],"commit_seq":"2"}]})", std::nullopt},
      {"strokes is an object", R"({"strokes":{}})", std::nullopt},
      {"top-level array", R"([{"points":[1,2]}])", std::nullopt},
      {"not JSON", "{\"strokes\":[", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ogpDecodeCloneStampStrokes(c.text);
    // Compares acceptance before content; a mismatch ends the whole test, so later rows do not
    // run.
    ASSERT_EQ(read.has_value(), c.seqAndPoints.has_value());
    if (!read) continue;
    P got;
    for (const OgpCloneStampStroke& s : *read) got.append({s.commitSeq, s.points});
    EXPECT_EQ(got, *c.seqAndPoints);
  }

  // null must act like an absent key, and 2.9 must be cut to kind 2.
  const auto defaults = ogpDecodeCloneStampStrokes(
      R"({"strokes":[{"points":[1,2],"brush_radius":null,"kind":2.9},{"points":[1,2],"brush_radius":20,"opacity":-4}]})");
  ASSERT_TRUE(defaults && defaults->size() == 2);
  const OgpCloneStampStroke& d = (*defaults)[0];
  EXPECT_EQ(d.brushRadius, 16);
  EXPECT_EQ(d.sourceX, 0);
  EXPECT_EQ(d.sourceY, 0);
  EXPECT_EQ(d.opacity, 1);
  EXPECT_EQ(d.hardness, 0.5);
  EXPECT_EQ(d.kind, 2);
  // Values are taken as they stand, and a whole real is written back whole.
  EXPECT_EQ((*defaults)[1].opacity, -4);
  EXPECT_TRUE(ogpEncodeCloneStampStrokes({(*defaults)[1]}).contains("\"brush_radius\":20.0,"));
}

TEST(OgpRetouchStrokesStore, EraserProtectionRegionsTravelInTheFileAndToTheEngine) {
  OgpCloneStampStroke eraser = strokeOf({1, 2, 30, 2}, 1, 4);
  // Ids 7 and 9 are not in the file and come back as 1 and 2, so shapes and rectangles are
  // compared one by one instead of whole strokes.
  eraser.protectionRegions = {{7, OgpEraserProtectionShape::ellipse, QRectF(5, 5, 50, 25)},
                              {9, OgpEraserProtectionShape::rect, QRectF(0, 0, 12.5, 12)}};
  const QByteArray text = ogpEncodeCloneStampStrokes({eraser});
  // Matching the end also pins protection_regions as the last key of the stroke.
  EXPECT_TRUE(text.endsWith(
      R"("commit_seq":4,"protection_regions":[{"shape":"ellipse","x":5.0,"y":5.0,"width":50.0,"height":25.0},)"
      R"({"shape":"rect","x":0.0,"y":0.0,"width":12.5,"height":12.0}]}]})"))
      << text.toStdString();
  const auto back = ogpDecodeCloneStampStrokes(text);
  ASSERT_TRUE(back && back->size() == 1);
  const QList<OgpEraserProtectionRegion>& read = back->first().protectionRegions;
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].shape, OgpEraserProtectionShape::ellipse);
  EXPECT_EQ(read[0].rect, QRectF(5, 5, 50, 25));
  EXPECT_EQ(read[1].shape, OgpEraserProtectionShape::rect);
  EXPECT_EQ(read[1].rect, QRectF(0, 0, 12.5, 12));

  // The engine form codes the shape as a number, 1 for an ellipse and 0 for a rectangle, and holds
  // no list at all when a stroke has no regions.
  const bridge::OgpCloneStampStroke wire = eraser.toBridge();
  ASSERT_TRUE(wire.protectionRegions);
  ASSERT_EQ(wire.protectionRegions->size(), 2u);
  EXPECT_EQ(wire.protectionRegions->at(0).shape, 1);
  EXPECT_EQ(wire.protectionRegions->at(1).shape, 0);
  EXPECT_FLOAT_EQ(wire.protectionRegions->at(0).width, 50);
  EXPECT_FALSE(strokeOf({1, 2}, 1, 1).toBridge().protectionRegions);

  struct Case {
    const char* name;
    QByteArray text;
    int regions;  // -1: not understood
  };
  // Missing, null and area-free entries leave the stroke readable; a wrong type in the regions
  // refuses the whole text.
  const Case cases[] = {
      {"no key", R"({"strokes":[{"points":[1,2],"kind":1}]})", 0},
      {"null", R"({"strokes":[{"points":[1,2],"protection_regions":null}]})", 0},
      {"no area dropped", R"({"strokes":[{"points":[1,2],"protection_regions":[{"shape":"rect","x":1,"y":1,"width":0,"height":4}]}]})", 0},
      {"unknown shape is an ellipse", R"({"strokes":[{"points":[1,2],"protection_regions":[{"shape":"oval","x":1,"y":1,"width":4,"height":4}]}]})", 1},
      {"not an array", R"({"strokes":[{"points":[1,2],"protection_regions":{}}]})", -1},
      {"string coordinate", R"({"strokes":[{"points":[1,2],"protection_regions":[{"shape":"rect","x":"1","y":1,"width":4,"height":4}]}]})", -1},
      {"shape not a text", R"({"strokes":[{"points":[1,2],"protection_regions":[{"shape":0,"x":1,"y":1,"width":4,"height":4}]}]})", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ogpDecodeCloneStampStrokes(c.text);
    ASSERT_EQ(got.has_value(), c.regions >= 0);
    if (got) {
      EXPECT_EQ(got->first().protectionRegions.size(), c.regions);
    }
  }
}

TEST(OgpRetouchStrokesStore, AFileThatCannotBeUnderstoodIsKeptAsABadCopyBeforeTheNextSave) {
  QTemporaryDir dir;
  const QString path = ogpRetouchStrokesPath(dir.path(), 3);
  // Well-formed JSON with a text where a number belongs, so the refusal comes from the type check
  // and not from the parser.
  const QByteArray broken = R"({"strokes":[{"points":["10",20]}]})";
  writeStrokesFixture(path, broken);
  // This load makes the copy; result() waits for it, so the save cannot replace the file first.
  EXPECT_TRUE(ogpLoadCloneStampStrokes(path).result().isEmpty());
  ogpSaveCloneStampStrokes(path, {strokeOf({1, 2}, 0, 1)}).waitForFinished();
  EXPECT_EQ(readStrokesFixture(path + QStringLiteral(".bad")), broken);
  EXPECT_EQ(ogpLoadCloneStampStrokes(path).result().size(), 1);
}

TEST(OgpRetouchStrokesStore, AStrokeThatIsNotFiniteIsLeftOutAndTheOthersAreSaved) {
  QTemporaryDir dir;
  const QString path = ogpRetouchStrokesPath(dir.path(), 4);
  // One non-finite value sits in the points and the other in a plain field, which are separate
  // checks in strokeIsFinite.
  OgpCloneStampStroke nanPoint = strokeOf({std::numeric_limits<float>::quiet_NaN(), 2}, 0, 1);
  OgpCloneStampStroke infRadius = strokeOf({1, 2}, 0, 2);
  infRadius.brushRadius = std::numeric_limits<double>::infinity();
  const OgpCloneStampStroke good = strokeOf({5, 6}, 1, 3);
  ogpSaveCloneStampStrokes(path, {nanPoint, good, infRadius}).waitForFinished();
  EXPECT_EQ(ogpLoadCloneStampStrokes(path).result(), QList<OgpCloneStampStroke>{good});
  // Nothing finite left: the file goes, as for an empty list.
  ogpSaveCloneStampStrokes(path, {nanPoint}).waitForFinished();
  EXPECT_FALSE(QFile::exists(path));
}

TEST(OgpRetouchStrokesStore, CoverageAndBlurSigmaFollowTheBrushProfile) {
  struct Case {
    double distance, radius, hardness, coverage;
  };
  // At radius 10 and hardness 0 the ramp spans the full radius: (10 - 5) / 10 = 0.5. At hardness 1
  // the disc is full at 9.99 and gone at 10, as the rim test comes first; hardness 2 is clamped to
  // 1.
  for (const Case& c : {Case{5, 10, 0.5, 1}, Case{7.5, 10, 0.5, 0.5}, Case{10, 10, 0.5, 0}, Case{5, 10, 0, 0.5},
                        Case{9.99, 10, 1, 1}, Case{10, 10, 1, 0}, Case{0, 0, 0.5, 0}, Case{1, 10, 2, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.distance << " " << c.radius << " " << c.hardness);
    EXPECT_DOUBLE_EQ(ogpPsBrushCoverage(c.distance, c.radius, c.hardness), c.coverage);
  }
  // Strength is clamped first: -1 counts as 0 and 2 as 1, while 0.5 gives 0.55 + 0.65 = 1.2.
  EXPECT_DOUBLE_EQ(ogpBlurSigmaForStrength(-1), 0.65);
  EXPECT_DOUBLE_EQ(ogpBlurSigmaForStrength(0.5), 1.2);
  EXPECT_DOUBLE_EQ(ogpBlurSigmaForStrength(2), 1.75);
  EXPECT_EQ(ogpMaxStrokeCommitSeq({}), 0);
  // The highest number comes first here, so taking the last stroke's would fail.
  EXPECT_EQ(ogpMaxStrokeCommitSeq({strokeOf({1, 2}, 0, 4), strokeOf({1, 2}, 0, 2)}), 4);
}

}  // namespace
}  // namespace zv::ogp
