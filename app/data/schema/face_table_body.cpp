/*
 * Joins the SQL column text shared by the face tables with a caller's own head and tail, placing
 * the feature column on one side of the box or the other.
 */
#include "data/schema/face_table_body.h"

namespace zv {

namespace {

constexpr char kFaceBox[] = R"(  x REAL NOT NULL,
  y REAL NOT NULL,
  width REAL NOT NULL,
  height REAL NOT NULL,
  confidence REAL,
)";

constexpr char kFaceFeature[] = "  feature BLOB NOT NULL,\n";

// Has no trailing comma, so the list can end here or go on with a tail that brings its own.
constexpr char kFaceLandmarks[] = R"(  left_eye_x REAL,
  left_eye_y REAL,
  right_eye_x REAL,
  right_eye_y REAL,
  nose_x REAL,
  nose_y REAL,
  left_mouth_x REAL,
  left_mouth_y REAL,
  right_mouth_x REAL,
  right_mouth_y REAL)";

}  // namespace

QString faceTableBody(const QString& head, FaceFeatureAt feature, const QString& tail) {
  QString body = head;
  if (feature == FaceFeatureAt::beforeBox) body += QLatin1String(kFaceFeature);
  body += QLatin1String(kFaceBox);
  if (feature == FaceFeatureAt::afterBox) body += QLatin1String(kFaceFeature);
  return body + QLatin1String(kFaceLandmarks) + tail;
}

}  // namespace zv
