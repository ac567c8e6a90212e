#include "data/optimal_group_photo/ogp_face_encoding.h"

#include "data/face_cluster/fc_sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>

namespace zv::ogp {

namespace {

constexpr int kDensePoints = 106;

// Qt's JSON writer drops the ".0" of whole numbers, so numbers are written here.
bool appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return false;
  const std::string_view text(buffer, size_t(end - buffer));
  out.append(text);
  if (text.find_first_of(".eE") == std::string_view::npos) out.append(".0");
  return true;
}

template <typename Points, typename X, typename Y>
std::optional<QString> encode(const Points& points, X xOf, Y yOf) {
  if (points.size() != kDensePoints) return std::nullopt;
  std::string out;
  out.reserve(kDensePoints * 24);
  out.push_back('[');
  for (const auto& p : points) {
    if (out.size() > 1) out.push_back(',');
    out.push_back('[');
    if (!appendNumber(out, xOf(p))) return std::nullopt;
    out.push_back(',');
    if (!appendNumber(out, yOf(p))) return std::nullopt;
    out.push_back(']');
  }
  out.push_back(']');
  return QString::fromStdString(out);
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

std::optional<QList<QPointF>> decodeLandmarks106(const QString& text) {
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
    if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble()) return std::nullopt;
    points.append(QPointF(pair[0].toDouble(), pair[1].toDouble()));
  }
  return points;
}

double faceFeatureDotProduct(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size() || a.size() < 4 || a.size() % 4 != 0) return 0.0;
  double sum = 0.0;
  for (qsizetype i = 0; i < a.size(); i += 4) {
    const float x = qFromLittleEndian<float>(a.constData() + i);
    const float y = qFromLittleEndian<float>(b.constData() + i);
    sum += double(x) * double(y);
  }
  return sum;
}

const QStringList& ogpFaceRowColumns() {
  static const QStringList columns{"image_id",     "x",           "y",           "width",          "height",
                                  "confidence",   "feature",     "has_closed_eye", "left_eye_x",   "left_eye_y",
                                  "right_eye_x",  "right_eye_y", "nose_x",      "nose_y",         "left_mouth_x",
                                  "left_mouth_y", "right_mouth_x", "right_mouth_y", "landmarks_106_json",
                                  "head_pitch_deg", "head_yaw_deg", "head_roll_deg"};
  return columns;
}

QVariantList ogpFaceRowValues(qint64 imageId, const bridge::FaceDetection& face, const std::vector<float>& embedding,
                              bool hasClosedEye) {
  QVariantList v;
  v.reserve(22);
  v << imageId << double(face.box.x) << double(face.box.y) << double(face.box.width) << double(face.box.height)
    << double(face.score) << fc::embeddingToBlob(embedding) << (hasClosedEye ? 1 : 0);
  if (face.landmarks) {
    const bridge::FaceLandmark& l = *face.landmarks;
    for (const bridge::F32Pair& p : {l.leftEye, l.rightEye, l.nose, l.leftMouth, l.rightMouth}) {
      v << double(p.first) << double(p.second);
    }
    const std::optional<QString> dense = l.densePoints ? encodeLandmarks106(*l.densePoints) : std::nullopt;
    v << (dense ? QVariant(*dense) : QVariant());
  } else {
    for (int i = 0; i < 11; ++i) v << QVariant();
  }
  for (const std::optional<float>& pose : {face.headPitchDeg, face.headYawDeg, face.headRollDeg}) {
    v << (pose ? QVariant(double(*pose)) : QVariant());
  }
  return v;
}

QVariantMap ogpFaceRowMap(qint64 imageId, const bridge::FaceDetection& face, const std::vector<float>& embedding,
                          bool hasClosedEye) {
  const QVariantList values = ogpFaceRowValues(imageId, face, embedding, hasClosedEye);
  const QStringList& columns = ogpFaceRowColumns();
  QVariantMap row;
  for (qsizetype i = 0; i < columns.size(); ++i) row.insert(columns[i], values[i]);
  return row;
}

}  // namespace zv::ogp
