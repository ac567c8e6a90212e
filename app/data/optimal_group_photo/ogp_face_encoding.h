#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// The stored 106-point text: compact [[x,y],...] of exactly 106 pairs, each
// number in its shortest round-trip form with ".0" on whole values. None for
// any other count or a non-finite coordinate.
std::optional<QString> encodeLandmarks106(const std::vector<bridge::F32Pair>& points);
std::optional<QString> encodeLandmarks106(const QList<QPointF>& points);
// None for empty or malformed text; never a partial list. The stored compact
// form is read directly; any other text goes through the general JSON
// reading, so both give the same result for every text.
std::optional<QList<QPointF>> decodeLandmarks106(const QString& text);
// The same from the text's UTF-8 bytes, as the database hands them over.
std::optional<QList<QPointF>> decodeLandmarks106Utf8(QByteArrayView text);
// The general JSON reading alone.
std::optional<QList<QPointF>> decodeLandmarks106Generic(const QString& text);

// Sum of products of two little-endian f32 blobs, in double, without
// normalising; 0 when the lengths differ or are not whole floats.
double faceFeatureDotProduct(const QByteArray& a, const QByteArray& b);

// The ogp_faces columns one detection fills, in the order of ogpFaceRowValues.
const QStringList& ogpFaceRowColumns();
// Box, score, feature blob, has_closed_eye; the five points and 106-point
// text when the detection has landmarks, head pose when given, NULL
// otherwise. No cluster and no eye probability.
QVariantList ogpFaceRowValues(qint64 imageId, const bridge::FaceDetection& face, const std::vector<float>& embedding,
                              bool hasClosedEye);
// The same as a column map.
QVariantMap ogpFaceRowMap(qint64 imageId, const bridge::FaceDetection& face, const std::vector<float>& embedding,
                          bool hasClosedEye);

}  // namespace zv::ogp
