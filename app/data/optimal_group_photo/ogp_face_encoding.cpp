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

QVariantMap ogpFaceRowMap(qint64 imageId, const bridge::FaceDetection& face, const std::vector<float>& embedding,
                          bool hasClosedEye) {
  QVariantMap row{{"image_id", imageId},
                  {"x", double(face.box.x)},
                  {"y", double(face.box.y)},
                  {"width", double(face.box.width)},
                  {"height", double(face.box.height)},
                  {"confidence", double(face.score)},
                  {"feature", fc::embeddingToBlob(embedding)},
                  {"has_closed_eye", hasClosedEye ? 1 : 0}};
  if (face.landmarks) {
    const bridge::FaceLandmark& l = *face.landmarks;
    row.insert({{"left_eye_x", double(l.leftEye.first)},     {"left_eye_y", double(l.leftEye.second)},
                {"right_eye_x", double(l.rightEye.first)},   {"right_eye_y", double(l.rightEye.second)},
                {"nose_x", double(l.nose.first)},            {"nose_y", double(l.nose.second)},
                {"left_mouth_x", double(l.leftMouth.first)}, {"left_mouth_y", double(l.leftMouth.second)},
                {"right_mouth_x", double(l.rightMouth.first)}, {"right_mouth_y", double(l.rightMouth.second)}});
    const std::optional<QString> dense = l.densePoints ? encodeLandmarks106(*l.densePoints) : std::nullopt;
    row.insert(QStringLiteral("landmarks_106_json"), dense ? QVariant(*dense) : QVariant());
  }
  if (face.headPitchDeg) row.insert(QStringLiteral("head_pitch_deg"), double(*face.headPitchDeg));
  if (face.headYawDeg) row.insert(QStringLiteral("head_yaw_deg"), double(*face.headYawDeg));
  if (face.headRollDeg) row.insert(QStringLiteral("head_roll_deg"), double(*face.headRollDeg));
  return row;
}

}  // namespace zv::ogp
