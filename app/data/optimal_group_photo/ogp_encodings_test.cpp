/*
 * Checks how face data is stored and read back: crop scales, expression controls as JSON, 106
 * landmark points as text, feature blobs and the face row. The largest part concerns the landmark
 * text, which has a direct reader and a general JSON reader; both must give the same result over
 * odd layouts, odd numbers and random faces. The helpers build valid input, which a case then
 * alters in one place. Expected texts are spelled out, so a change in number formatting shows up
 * here.
 */
#include <gtest/gtest.h>

#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_defaults.h"
#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "utils/data_errors.h"

#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <optional>

namespace zv::ogp {
namespace {

// Values up to 10 are expected back as scales held between 1.5 and 2.8, larger ones as percentages
// of that span: 40 gives 1.5 + 0.40 * 1.3 = 2.02. The neighbours 10 and 10.5 pin the switch,
// giving 2.8 and 1.6365. With nothing stored the result is 2.3.
TEST(OgpCropScale, NormalisesNoneLegacyPercentagesAndClamps) {
  const struct {
    std::optional<double> stored;
    double expected;
  } cases[] = {{std::nullopt, 2.3}, {1, 1.5}, {2, 2.0}, {3, 2.8},   {10, 2.8},
               {10.5, 1.6365},      {50, 2.15}, {150, 2.8}, {40, 2.02}, {0, 1.5}};
  for (const auto& c : cases) {
    EXPECT_NEAR(ogpNormalizeCropScale(c.stored), c.expected, 1e-9) << (c.stored ? *c.stored : -1);
  }
}

// Text that does not parse gives an empty object, which reads as the defaults, so a typo in a
// test's JSON shows up as default values and not as a parse error.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(OgpExpressionControls, ReadsDefaultsLegacyWinkAndCropFactor) {
  const OgpExpressionControls empty = ogpExpressionControlsFromJson({});
  EXPECT_EQ(empty, defaultOgpExpressionControls());
  EXPECT_FLOAT_EQ(empty.cropFactor, 2.3f);

  // The older `wink` key fills winkRight and leaves winkLeft at 0. When both keys are present
  // wink_right wins, hence 2 and not 5 below.
  const OgpExpressionControls wink = ogpExpressionControlsFromJson(object(R"({"wink":5})"));
  EXPECT_FLOAT_EQ(wink.winkRight, 5);
  EXPECT_FLOAT_EQ(wink.winkLeft, 0);
  EXPECT_FLOAT_EQ(wink.cropFactor, 2.3f);
  EXPECT_FLOAT_EQ(ogpExpressionControlsFromJson(object(R"({"wink":5,"wink_right":2})")).winkRight, 2);
  EXPECT_NEAR(ogpExpressionControlsFromJson(object(R"({"crop_factor":40})")).cropFactor, 2.02, 1e-6);
  EXPECT_FLOAT_EQ(ogpExpressionControlsFromJson(object(R"({"smile":1})")).smile, 1);
  EXPECT_THROW(ogpExpressionControlsFromJson(object(R"({"smile":"big"})")), StateError);
}

TEST(OgpExpressionControls, WritesFourteenKeysInOrderAndRoundTrips) {
  // 5 is above the range and is held to 2.8 on writing, so the round trip below starts from a
  // value that normalising leaves as it is.
  OgpExpressionControls c = writeExpressionControlValue(defaultOgpExpressionControls(), "crop_factor", 5);
  EXPECT_FLOAT_EQ(c.cropFactor, 2.8f);
  EXPECT_EQ(writeExpressionControlValue(c, "no_such_control", 1), c);
  c = writeExpressionControlValue(c, "pupil_y", -0.5);
  EXPECT_FLOAT_EQ(c.pupilY, -0.5f);

  const QJsonObject json = ogpExpressionControlsToJson(c);
  EXPECT_EQ(json.size(), 14);
  EXPECT_EQ(ogpExpressionControlsFromJson(json), c);
}

// `count` must be at least 1, because the first point is overwritten. Point i is (i + 0.5, 100),
// so the last of 106 is (105.5, 100); the first has a whole x and a fractional y.
std::vector<bridge::F32Pair> densePoints(size_t count) {
  std::vector<bridge::F32Pair> points;
  for (size_t i = 0; i < count; ++i) points.emplace_back(float(i) + 0.5f, 100.0f);
  points[0] = {512.0f, 3.25f};
  return points;
}

TEST(OgpLandmarks106, WritesCompactShortestNumbersWithWholeValuesMarked) {
  const std::optional<QString> text = encodeLandmarks106(densePoints(106));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->startsWith("[[512.0,3.25],[1.5,100.0],[2.5,100.0],"));
  EXPECT_TRUE(text->endsWith(",[105.5,100.0]]"));
  EXPECT_FALSE(text->contains(' '));
  // float 0.1 keeps its exact double value in the text.
  std::vector<bridge::F32Pair> tenth = densePoints(106);
  // The float nearest 0.1 is widened to double before it is written, so its text has 17
  // significant digits and not "0.1".
  tenth[1] = {0.1f, -7.0f};
  EXPECT_TRUE(encodeLandmarks106(tenth)->contains("[0.10000000149011612,-7.0]"));

  const std::optional<QList<QPointF>> read = decodeLandmarks106(*text);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 106);
  EXPECT_EQ(read->at(0), QPointF(512.0, 3.25));

  // Another count is refused, not cut or padded, and a single infinite coordinate spoils the whole
  // list.
  EXPECT_FALSE(encodeLandmarks106(densePoints(105)));
  EXPECT_FALSE(encodeLandmarks106(densePoints(203)));
  std::vector<bridge::F32Pair> infinite = densePoints(106);
  infinite[3].first = INFINITY;
  EXPECT_FALSE(encodeLandmarks106(infinite));
}

// Gives count - 1 plain pairs and then `last`. With a count of 106 the entry under test follows
// 105 good pairs, so a reader must get through the whole list to judge it.
QString pairs(int count, const QString& last = QStringLiteral("[1,2]")) {
  QStringList items;
  for (int i = 0; i + 1 < count; ++i) items << QStringLiteral("[1.5,2]");
  items << last;
  return "[" + items.join(',') + "]";
}

TEST(OgpLandmarks106, MalformedTextReadsAsNone) {
  const QString bad[] = {QString(), QStringLiteral(""), pairs(105), pairs(107), pairs(106, "[1,2,3]"),
                         pairs(106, "[1,\"a\"]"), pairs(106, "[1,null]"), pairs(106, "5"), QStringLiteral("not json"),
                         QStringLiteral("{\"a\":1}")};
  for (const QString& text : bad) EXPECT_FALSE(decodeLandmarks106(text)) << text.left(40).toStdString();
  // Whole numbers without ".0" are not what the encoder writes, yet they are valid and must be
  // read.
  const std::optional<QList<QPointF>> ints = decodeLandmarks106(pairs(106, "[7,9]"));
  ASSERT_TRUE(ints);
  EXPECT_EQ(ints->last(), QPointF(7, 9));
}

// Bit-for-bit: the sign of a zero counts.
bool ogpSameLandmarks(const std::optional<QList<QPointF>>& a, const std::optional<QList<QPointF>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (qsizetype i = 0; i < a->size(); ++i) {
    // QPointF's own == allows a small tolerance and takes -0.0 as equal to 0.0, so the bytes are
    // compared instead.
    if (std::memcmp(&(*a)[i], &(*b)[i], sizeof(QPointF)) != 0) return false;
  }
  return true;
}

TEST(OgpLandmarks106, DirectReadingGivesWhatTheGeneralReadingGives) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-9000.0f, 9000.0f);
  std::vector<bridge::F32Pair> stored(106);
  for (auto& p : stored) p = {coordinate(random), coordinate(random)};
  // The -0.0 makes the direct reader give up on the whole of `written`, so texts built from it are
  // answered by the general reading. The withLast cases have only plain numbers before their last
  // pair, so there the direct reader gets as far as the entry under test.
  stored[1] = {0.1f, -0.0f};
  stored[2] = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
  stored[3] = {1e-7f, -123456.0f};
  const QString written = *encodeLandmarks106(stored);
  ASSERT_TRUE(written.contains("-0.0]"));

  // Each case puts one number or one piece of layout into an otherwise
  // stored text, on the last pair.
  const auto withLast = [&](const QString& pair) { return pairs(106).chopped(6) + pair + "]"; };
  // The list mixes texts that decode with texts that do not, since the two readings must agree on
  // both. Numbers sit on either side of the direct reader's limits: 15 digits against 17, 0e-400
  // against 1e-400, -0 against 0.
  const QString texts[] = {
      written,
      written + " ",
      " " + written,
      written.chopped(1) + "]",
      written + ",",
      QString(written).replace(",[", ", ["),
      QString(written).replace("],[", "]\n,["),
      withLast("[7,9]"),
      withLast("[-0,1.0]"),
      withLast("[-0.0,0.0]"),
      withLast("[0,-0e0]"),
      withLast("[123456789012345,1.0]"),
      withLast("[12345678901234567,1.0]"),
      withLast("[123456789012345678901234567890,1.0]"),
      withLast("[1e5,1E+5]"),
      withLast("[2.5e-3,-7E-1]"),
      withLast("[1e-320,1.0]"),
      withLast("[1e-400,1.0]"),
      withLast("[0e-400,1.0]"),
      withLast("[1e400,1.0]"),
      withLast("[-1e400,1.0]"),
      withLast("[01.5,1.0]"),
      withLast("[00,1.0]"),
      withLast("[+1.5,1.0]"),
      withLast("[.5,1.0]"),
      withLast("[1.,1.0]"),
      withLast("[1e,1.0]"),
      withLast("[1.5e+,1.0]"),
      withLast("[--1,1.0]"),
      withLast("[-,1.0]"),
      withLast("[NaN,1.0]"),
      withLast("[Infinity,1.0]"),
      withLast("[0x10,1.0]"),
      withLast("[1.5,true]"),
      withLast("[1.5,null]"),
      withLast("[\"1.5\",2.0]"),
      withLast("[[1.5],2.0]"),
      withLast("[1.5]"),
      withLast("[]"),
      withLast("[1.5,2.0,3.0]"),
      withLast("[1.5 ,2.0]"),
      withLast("[1.5,2.0\u00a0]"),
      withLast("[1.5,2\u0661]"),
      withLast("[1.5,2.0],"),
      withLast("{\"x\":1}"),
      pairs(105),
      pairs(107),
      pairs(1),
      QStringLiteral("[]"),
      QStringLiteral("[ ]"),
      QStringLiteral("["),
      QStringLiteral("]"),
      QStringLiteral("[[]]"),
      QStringLiteral("null"),
      QStringLiteral("5"),
      QStringLiteral(" "),
      QStringLiteral(""),
      QString(),
      written.left(written.size() / 2),
      written.chopped(1),
      written + QChar(0),
      QString(written).insert(1, QChar(0)),
  };
  // withLast cuts the six characters "[1,2]]" and keeps the comma before them. This check fails
  // first if the default of `pairs` changes length, as the cases would then be malformed for the
  // wrong reason.
  ASSERT_TRUE(withLast("[7,9]").endsWith(",[1.5,2],[7,9]]"));
  for (const QString& text : texts) {
    // The general reading is the yardstick for both entry points. They differ in route: the
    // QString one hands non-ASCII text straight to it, while the UTF-8 one offers the bytes to the
    // direct reader first.
    const std::optional<QList<QPointF>> general = decodeLandmarks106Generic(text);
    EXPECT_TRUE(ogpSameLandmarks(decodeLandmarks106(text), general)) << text.right(40).toStdString();
    EXPECT_TRUE(ogpSameLandmarks(decodeLandmarks106Utf8(text.toUtf8()), general)) << text.right(40).toStdString();
  }
  // The stored text and the whole-number pairs are read, not refused.
  ASSERT_TRUE(decodeLandmarks106(written));
  EXPECT_EQ(decodeLandmarks106(written)->at(1), QPointF(double(0.1f), 0.0));
  // As the general reading has always given it: a stored -0.0 is 0.
  EXPECT_FALSE(std::signbit(decodeLandmarks106(written)->at(1).y()));
  EXPECT_EQ(decodeLandmarks106(withLast("[7,9]"))->last(), QPointF(7, 9));

  // Bytes that are not UTF-8 read as the text the database would hand over.
  QByteArray broken = written.toUtf8();
  // The byte 0xff cannot occur in UTF-8, and QString::fromUtf8 turns it into a replacement
  // character. The byte reader has to judge the text as if that conversion had come first.
  broken.insert(1, "\xff");
  EXPECT_TRUE(ogpSameLandmarks(decodeLandmarks106Utf8(broken), decodeLandmarks106Generic(QString::fromUtf8(broken))));
}

TEST(OgpLandmarks106, StoredFloatsReadBackExactlyOverManyFaces) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(0.0f, 8000.0f);
  std::uniform_int_distribution<int> whole(0, 8000);
  for (int face = 0; face < 200; ++face) {
    std::vector<bridge::F32Pair> stored(106);
    // Odd faces get whole y values, written like "4210.0", and even ones fractional values. None
    // is negative, so no -0.0 sends a face to the general reading. The fixed seed repeats the same
    // faces on each run.
    for (auto& p : stored) p = {coordinate(random), face % 2 ? float(whole(random)) : coordinate(random)};
    const QString text = *encodeLandmarks106(stored);
    const std::optional<QList<QPointF>> read = decodeLandmarks106Utf8(text.toUtf8());
    ASSERT_TRUE(ogpSameLandmarks(read, decodeLandmarks106Generic(text))) << text.left(60).toStdString();
    for (size_t i = 0; i < stored.size(); ++i) {
      ASSERT_EQ(read->at(qsizetype(i)), QPointF(stored[i].first, stored[i].second)) << face << " " << i;
    }
  }
}

TEST(OgpFaceFeature, DotProductOfLittleEndianFloatsWithoutNormalising) {
  std::vector<float> a(512, 0.0f);
  // Two entries, one at each end, show that the sum runs over the full vector: 2 * 2 + 0.5 * 0.5 =
  // 4.25. A normalised product of a vector with itself would be 1.
  a[0] = 2.0f;
  a[511] = 0.5f;
  const QByteArray blob = fc::embeddingToBlob(a);
  ASSERT_EQ(blob.size(), 2048);
  // 2.0f is 0x40000000, so in little-endian order the 0x40 byte comes last.
  EXPECT_EQ(blob.left(4), QByteArray::fromHex("00000040"));
  EXPECT_DOUBLE_EQ(faceFeatureDotProduct(blob, blob), 4.25);
  // Blobs that cannot be compared give 0 and no error: unequal lengths, fewer than 4 bytes, a
  // length that is no multiple of 4, and empty ones.
  EXPECT_EQ(faceFeatureDotProduct(blob, blob.left(2044)), 0.0);
  EXPECT_EQ(faceFeatureDotProduct(blob.left(3), blob.left(3)), 0.0);
  EXPECT_EQ(faceFeatureDotProduct(blob.left(6), blob.left(6)), 0.0);
  EXPECT_EQ(faceFeatureDotProduct({}, {}), 0.0);
}

TEST(OgpFaceRow, CarriesLandmarksOnlyWhenPresentAndPoseOnlyWhenMeasured) {
  bridge::FaceDetection face;
  face.box = {10, 20, 30, 40};
  face.score = 0.75f;
  face.headYawDeg = 1.0f;
  // Without landmarks their columns are still in the row but null. Each pose angle stands for
  // itself: yaw is set while pitch stays null.
  const QVariantMap bare = ogpFaceRowMap(7, face, {1.0f}, true);
  EXPECT_EQ(bare.value("has_closed_eye").toInt(), 1);
  EXPECT_TRUE(bare.value("left_eye_x").isNull());
  EXPECT_TRUE(bare.value("landmarks_106_json").isNull());
  EXPECT_TRUE(bare.value("head_pitch_deg").isNull());
  EXPECT_EQ(bare.value("head_yaw_deg").toDouble(), 1.0);

  // 203 dense points do not fit the 106-point column, so that column is null while the five named
  // points are kept.
  face.landmarks = bridge::FaceLandmark{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, densePoints(203)};
  const QVariantMap many = ogpFaceRowMap(7, face, {1.0f}, false);
  EXPECT_EQ(many.value("right_mouth_y").toDouble(), 10.0);
  EXPECT_TRUE(many.contains("landmarks_106_json"));
  EXPECT_TRUE(many.value("landmarks_106_json").isNull());
}

}  // namespace
}  // namespace zv::ogp
