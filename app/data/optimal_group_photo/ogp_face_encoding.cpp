/*
 * Turns face detections into database values and reads landmark texts and feature blobs back.
 * Landmarks are written as compact JSON and read on two routes: a direct parser for that compact
 * form, and a general JSON reading for whatever the parser declines. The parser must decline
 * whenever its answer could differ from the general one, since its verdict is final. The face row
 * is built as a column list and a value list that match by position.
 */
#include "data/optimal_group_photo/ogp_face_encoding.h"

#include "data/face_cluster/fc_sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace zv::ogp {

namespace {

constexpr int kDensePoints = 106;

// Qt's JSON writer drops the ".0" of whole numbers, so numbers are written here.
bool appendNumber(std::string& out, double value) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) return false;
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return false;
  const std::string_view text(buffer, size_t(end - buffer));
  out.append(text);
  // 512 comes out of to_chars as "512" and is stored as "512.0"; "1e+30" already reads as a real
  // and is left alone.
  if (text.find_first_of(".eE") == std::string_view::npos) out.append(".0");
  return true;
}

template <typename Points, typename X, typename Y>
std::optional<QString> encode(const Points& points, X xOf, Y yOf) {
  // Exactly 106 points or nothing: a model with 203 points gives no text.
  if (points.size() != kDensePoints) return std::nullopt;
  std::string out;
  out.reserve(kDensePoints * 24);
  out.push_back('[');
  for (const auto& p : points) {
    if (out.size() > 1) out.push_back(',');
    out.push_back('[');
    // One coordinate that cannot be written drops the whole list, so a partial text is not
    // returned.
    if (!appendNumber(out, xOf(p))) return std::nullopt;
    out.push_back(',');
    if (!appendNumber(out, yOf(p))) return std::nullopt;
    out.push_back(']');
  }
  out.push_back(']');
  return QString::fromStdString(out);
}

// What the direct reading makes of a text: the points of a well-formed
// list of 106 pairs, or none for a well-formed list of another shape.
struct OgpDirectLandmarks {
  // None here is a final answer, "well-formed but not 106 pairs". It differs from the parser
  // returning none itself, which means "ask the general reading".
  std::optional<QList<QPointF>> points;
};

// One number as the stored text writes it. Only forms whose value the
// general JSON reading is known to give the same way are taken; anything
// else (leading zeros, negative zeros, out-of-range or subnormal values) is
// left to it.
bool ogpLandmarksDirectNumber(std::string_view& rest, double& value) {
  size_t i = 0;
  const bool negative = i < rest.size() && rest[i] == '-';
  if (negative) ++i;
  const size_t digitsStart = i;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
  const size_t intDigits = i - digitsStart;
  // JSON forbids leading zeros, so "01.5" is declined here, as is a lone "-"; "0.5" passes.
  if (intDigits == 0 || (intDigits > 1 && rest[digitsStart] == '0')) return false;
  bool integral = true;
  if (i < rest.size() && rest[i] == '.') {
    integral = false;
    const size_t fracStart = ++i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    if (i == fracStart) return false;
  }
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    integral = false;
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    if (i == expStart) return false;
  }
  const char* first = rest.data();
  const char* last = rest.data() + i;
  if (integral) {
    // Whole numbers are read as integers first by the general reading.
    if (intDigits > 15) return false;
    qint64 whole = 0;
    if (std::from_chars(first + (negative ? 1 : 0), last, whole).ec != std::errc()) return false;
    // An integer has no negative zero, so "-0" would lose its sign here without notice.
    if (negative && whole == 0) return false;
    value = double(negative ? -whole : whole);
  } else {
    // The scan above has already fixed the form. from_chars alone would also take texts such as
    // "nan" or "1.", which JSON does not allow.
    if (std::from_chars(first, last, value).ec != std::errc()) return false;
    const int kind = std::fpclassify(value);
    if (kind != FP_NORMAL && kind != FP_ZERO) return false;
    // The general reading keeps whole values as integers, which drops the
    // sign of a negative zero.
    if (kind == FP_ZERO && std::signbit(value)) return false;
    // A zero from a mantissa that is not all zeros has underflowed.
    const char* exponent = std::find_if(first, last, [](char ch) { return ch == 'e' || ch == 'E'; });
    // The search ends at the exponent, so that its digits do not count: 0e-400 has only zeros
    // before the e and is kept as a true zero.
    if (kind == FP_ZERO && std::any_of(first, exponent, [](char ch) { return ch >= '1' && ch <= '9'; })) return false;
  }
  // `rest` moves on only when the number is accepted; on each failure above it is left where it
  // was.
  rest.remove_prefix(i);
  return true;
}

// Consumes nothing on a mismatch, so the parser can also use it to test for an optional comma or
// closing bracket.
bool ogpLandmarksDirectTake(std::string_view& rest, char ch) {
  if (rest.empty() || rest.front() != ch) return false;
  rest.remove_prefix(1);
  return true;
}

// The compact form the encoder writes, read without a JSON document; none
// when the text is anything else, for the general reading to judge.
std::optional<OgpDirectLandmarks> ogpLandmarksDirectParse(std::string_view rest) {
  if (!ogpLandmarksDirectTake(rest, '[')) return std::nullopt;
  QList<QPointF> points;
  points.reserve(kDensePoints);
  // "[]" is well formed, so it skips the loop and ends as a final none for its count.
  if (!ogpLandmarksDirectTake(rest, ']')) {
    do {
      double x = 0, y = 0;
      if (!ogpLandmarksDirectTake(rest, '[') || !ogpLandmarksDirectNumber(rest, x) ||
          !ogpLandmarksDirectTake(rest, ',') || !ogpLandmarksDirectNumber(rest, y) ||
          !ogpLandmarksDirectTake(rest, ']')) {
        return std::nullopt;
      }
      // A comma after this pair demands another pair, so a trailing comma before the closing
      // bracket is declined.
      points.append(QPointF(x, y));
    } while (ogpLandmarksDirectTake(rest, ','));
    if (!ogpLandmarksDirectTake(rest, ']')) return std::nullopt;
  }
  // Anything after the list, even a space that JSON would allow, sends the text to the general
  // reading.
  if (!rest.empty()) return std::nullopt;
  OgpDirectLandmarks out;
  // The count is checked only after the whole text has proved well formed: 105 good pairs give a
  // result without points, and no second parse follows.
  if (points.size() == kDensePoints) out.points = std::move(points);
  return out;
}

}  // namespace

std::optional<QString> encodeLandmarks106(const std::vector<bridge::F32Pair>& points) {
  return encode(
      points, [](const bridge::F32Pair& p) { return double(p.first); },
      [](const bridge::F32Pair& p) { return double(p.second); });
}

std::optional<QString> encodeLandmarks106(const QList<QPointF>& points) {
  return encode(
      points, [](const QPointF& p) { return p.x(); }, [](const QPointF& p) { return p.y(); });
}

// Sets the meaning of a stored text, and the direct parser has to match it. It accepts any JSON
// layout, but the content must be 106 pairs of numbers.
std::optional<QList<QPointF>> decodeLandmarks106Generic(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  const QJsonArray list = doc.array();
  if (list.size() != kDensePoints) return std::nullopt;
  QList<QPointF> points;
  points.reserve(kDensePoints);
  for (const QJsonValue& entry : list) {
    if (!entry.isArray()) return std::nullopt;
    const QJsonArray pair = entry.toArray();
    // isDouble holds for whole numbers too, so [7,9] is accepted, while [1,"a"] and [1,null] make
    // the whole list none.
    if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble()) return std::nullopt;
    points.append(QPointF(pair[0].toDouble(), pair[1].toDouble()));
  }
  return points;
}

std::optional<QList<QPointF>> decodeLandmarks106(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  std::string ascii;
  ascii.reserve(size_t(text.size()));
  for (const QChar ch : text) {
    // Narrowing to char would drop the high byte and could turn a foreign character into a digit:
    // U+0131 would become "1".
    if (ch.unicode() >= 0x80) return decodeLandmarks106Generic(text);
    ascii.push_back(char(ch.unicode()));
  }
  // Returned even when it holds no points, because the parser has then already judged the text.
  if (std::optional<OgpDirectLandmarks> direct = ogpLandmarksDirectParse(ascii)) return std::move(direct->points);
  return decodeLandmarks106Generic(text);
}

std::optional<QList<QPointF>> decodeLandmarks106Utf8(QByteArrayView text) {
  if (text.isEmpty()) return std::nullopt;
  // No check for non-ASCII is needed here: a byte of 0x80 or more matches nothing the parser
  // accepts, so such a text falls through to the general reading.
  if (std::optional<OgpDirectLandmarks> direct = ogpLandmarksDirectParse(std::string_view(text.data(), size_t(text.size())))) {
    return std::move(direct->points);
  }
  return decodeLandmarks106Generic(QString::fromUtf8(text));
}

double faceFeatureDotProduct(const QByteArray& a, const QByteArray& b) {
  // 0 also stands for blobs that cannot be compared, so callers cannot tell that from a true
  // product of 0.
  if (a.size() != b.size() || a.size() < 4 || a.size() % 4 != 0) return 0.0;
  double sum = 0.0;
  for (qsizetype i = 0; i < a.size(); i += 4) {
    const float x = qFromLittleEndian<float>(a.constData() + i);
    const float y = qFromLittleEndian<float>(b.constData() + i);
    // Summed in double and not divided by the lengths, so the result is a cosine only for vectors
    // of unit length.
    sum += double(x) * double(y);
  }
  return sum;
}

// The order must match ogpFaceRowValues entry by entry; a column added here needs its value at the
// same place there.
const QStringList& ogpFaceRowColumns() {
  static const QStringList columns{"image_id",     "x",           "y",           "width",          "height",
                                  "confidence",   "feature",     "has_closed_eye", "left_eye_x",   "left_eye_y",
                                  "right_eye_x",  "right_eye_y", "nose_x",      "nose_y",         "left_mouth_x",
                                  "left_mouth_y", "right_mouth_x", "right_mouth_y", "landmarks_106_json",
                                  "head_pitch_deg", "head_yaw_deg", "head_roll_deg", "sharpness"};
  return columns;
}

QVariantList ogpFaceRowValues(qint64 imageId, const bridge::FaceDetection& face, const std::vector<float>& embedding,
                              bool hasClosedEye) {
  QVariantList v;
  // 8 values for the box, score, feature and eye flag, 11 for the landmarks, 3 pose angles and the
  // sharpness.
  v.reserve(23);
  v << imageId << double(face.box.x) << double(face.box.y) << double(face.box.width) << double(face.box.height)
    << double(face.score) << fc::embeddingToBlob(embedding) << (hasClosedEye ? 1 : 0);
  if (face.landmarks) {
    const bridge::FaceLandmark& l = *face.landmarks;
    for (const bridge::F32Pair& p : {l.leftEye, l.rightEye, l.nose, l.leftMouth, l.rightMouth}) {
      v << double(p.first) << double(p.second);
    }
    // Dense points that cannot be encoded leave just this column null; the five named points above
    // stay.
    const std::optional<QString> dense = l.densePoints ? encodeLandmarks106(*l.densePoints) : std::nullopt;
    v << (dense ? QVariant(*dense) : QVariant());
  } else {
    // Five points of two coordinates and the dense text make 11 nulls, which keep the pose values
    // in their columns.
    for (int i = 0; i < 11; ++i) v << QVariant();
  }
  for (const std::optional<float>& pose : {face.headPitchDeg, face.headYawDeg, face.headRollDeg}) {
    v << (pose ? QVariant(double(*pose)) : QVariant());
  }
  v << (face.sharpness ? QVariant(double(*face.sharpness)) : QVariant());
  return v;
}

QVariantMap ogpFaceRowMap(qint64 imageId, const bridge::FaceDetection& face, const std::vector<float>& embedding,
                          bool hasClosedEye) {
  const QVariantList values = ogpFaceRowValues(imageId, face, embedding, hasClosedEye);
  const QStringList& columns = ogpFaceRowColumns();
  QVariantMap row;
  // Pairs by index over the columns, so the value list must be at least as long as the column
  // list.
  for (qsizetype i = 0; i < columns.size(); ++i) row.insert(columns[i], values[i]);
  return row;
}

}  // namespace zv::ogp
