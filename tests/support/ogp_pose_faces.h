// Group-photo faces with a chosen pose, for the landmark, mark and
// best-group rules: the five stored points place the nose at `t` along the
// eye line and at `tp` between the eye and mouth midpoints, eyes 64 px apart,
// the whole face turned by `rollDeg` around the first eye. Powers of two keep
// t and tp exact at roll 0.
#pragma once

#include <QList>
#include <QPointF>

#include <cmath>
#include <numbers>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv::testing_support {

struct OgpPoseFaceSpec {
  double t = 0.5;
  double tp = 0.5;
  double rollDeg = 0;
  double originX = 0, originY = 0;
};

inline QPointF ogpPoseFacePoint(const OgpPoseFaceSpec& s, double x, double y) {
  const double a = s.rollDeg * (std::numbers::pi / 180.0);
  const double c = s.rollDeg == 0 ? 1.0 : std::cos(a);
  const double sn = s.rollDeg == 0 ? 0.0 : std::sin(a);
  return {s.originX + x * c - y * sn, s.originY + x * sn + y * c};
}

inline ogp::OgpFaceModel ogpPoseFace(qint64 id, const OgpPoseFaceSpec& s = {}) {
  ogp::OgpFaceModel f;
  f.id = id;
  f.x = s.originX - 16;
  f.y = s.originY - 24;
  f.width = 96;
  f.height = 104;
  const QPointF le = ogpPoseFacePoint(s, 0, 0), re = ogpPoseFacePoint(s, 64, 0);
  const QPointF nose = ogpPoseFacePoint(s, 64 * s.t, 64 * s.tp);
  const QPointF lm = ogpPoseFacePoint(s, 16, 64), rm = ogpPoseFacePoint(s, 48, 64);
  f.leftEyeX = le.x();
  f.leftEyeY = le.y();
  f.rightEyeX = re.x();
  f.rightEyeY = re.y();
  f.noseX = nose.x();
  f.noseY = nose.y();
  f.leftMouthX = lm.x();
  f.leftMouthY = lm.y();
  f.rightMouthX = rm.x();
  f.rightMouthY = rm.y();
  f.confidence = 0.9;
  return f;
}

// The stored five points copied into a 106-landmark list where the eye,
// nose and mouth-corner indices read them back.
inline ogp::OgpFaceModel ogpWithLandmarks106(ogp::OgpFaceModel f) {
  QList<QPointF> points(106, QPointF(*f.noseX, *f.noseY));
  for (int i = 33; i <= 42; ++i) points[i] = QPointF(*f.leftEyeX, *f.leftEyeY);
  for (int i = 87; i <= 96; ++i) points[i] = QPointF(*f.rightEyeX, *f.rightEyeY);
  points[52] = QPointF(*f.leftMouthX, *f.leftMouthY);
  points[61] = QPointF(*f.rightMouthX, *f.rightMouthY);
  f.landmarks106 = points;
  return f;
}

}  // namespace zv::testing_support
