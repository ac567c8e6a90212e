// A synthetic face with 106 landmark points and a photo that shows it, for
// tests and benchmarks of the group-photo fusion against the real engine
// with the generated stand-in models.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "zorvik/bridge/records.hpp"
#include "stand_in_model_files.h"

namespace zv::testing_support {

inline QString fusionModelsDir() {
  static const QString dir = writeStandInModels(QStringLiteral(ZV_TEST_TMP_DIR "/ogp_fusion_models"));
  return dir;
}

// A face with its 106 points around (cx, cy), `scale` times a 300-pixel
// face: contour, brows, eyes, nose and mouth in the landmark model's order.
inline bridge::FaceDetection fusionFace(float cx, float cy, float scale) {
  static const int contour[33] = {1,  9,  10, 11, 12, 13, 14, 15, 16, 2,  3,  4,  5,  6,  7,  8, 0,
                                  24, 23, 22, 21, 20, 19, 18, 32, 31, 30, 29, 28, 27, 26, 25, 17};
  const float pi = 3.14159265f;
  std::vector<bridge::F32Pair> p(106);
  for (int k = 0; k < 33; ++k) {
    const float phi = pi - float(k) * pi / 32.0f;
    p[size_t(contour[k])] = {150 * std::cos(phi), -26 + 170 * std::sin(phi)};
  }
  const auto ring = [&](int first, int count, float x, float y, float rx, float ry) {
    for (int i = 0; i < count; ++i) {
      const float t = float(i) / float(count) * 2 * pi;
      p[size_t(first + i)] = {x + rx * std::cos(t), y + ry * std::sin(t)};
    }
  };
  ring(33, 10, -60, -36, 26, 10);
  ring(87, 10, 60, -36, 26, 10);
  ring(52, 20, 0, 89, 45, 15);
  for (int i = 0; i < 9; ++i) {
    p[size_t(43 + i)] = {-96 + 9 * float(i), -66 - 8 * std::sin(float(i) / 8 * pi)};
    p[size_t(97 + i)] = {24 + 9 * float(i), -66 - 8 * std::sin(float(i) / 8 * pi)};
  }
  for (int i = 0; i < 15; ++i) p[size_t(72 + i)] = {-10 + 10 * float(i % 3), -26 + 6 * float(i)};
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (auto& q : p) {
    q = {cx + q.first * scale, cy + q.second * scale};
    x0 = std::min(x0, q.first), y0 = std::min(y0, q.second), x1 = std::max(x1, q.first), y1 = std::max(y1, q.second);
  }
  bridge::FaceDetection f;
  f.box = {x0, y0, x1 - x0, y1 - y0};
  f.score = 0.95f;
  f.landmarks = bridge::FaceLandmark{{p[35].first, p[35].second}, {p[89].first, p[89].second},
                                     {p[80].first, p[80].second}, {p[52].first, p[52].second},
                                     {p[61].first, p[61].second}, p};
  return f;
}

// The face of fusionFace(centre, scale): a skin-coloured disc with two dark
// eyes. A face with closed eyes is a blue disc: the stand-in eye classifier
// reads a crop's mean blue over its mean red as closed, and the crops the
// eye check cuts from a face box reach from the eyes down past the nose.
inline void paintFusionFace(QPainter& p, QPointF centre, float scale, bool eyesClosed = false) {
  p.setPen(Qt::NoPen);
  p.setBrush(eyesClosed ? QColor(20, 40, 230) : QColor(225, 185, 155));
  p.drawEllipse(centre, 150 * scale, 190 * scale);
  if (eyesClosed) return;
  p.setBrush(QColor(40, 30, 30));
  p.drawEllipse(QPointF(centre.x() - 60 * scale, centre.y() - 36 * scale), 20 * scale, 9 * scale);
  p.drawEllipse(QPointF(centre.x() + 60 * scale, centre.y() - 36 * scale), 20 * scale, 9 * scale);
}

// A photo of faces of fusionFace's shape at `scale`, each (centre, eyes
// closed), on a plain gradient.
inline QString writeFusionGroupPhoto(const QString& path, int w, int h, float scale,
                                     const QList<QPair<QPointF, bool>>& faces) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(90, 120, 100));
  g.setColorAt(1, QColor(50, 70, 60));
  p.fillRect(img.rect(), g);
  for (const auto& [centre, closed] : faces) paintFusionFace(p, centre, scale, closed);
  p.end();
  if (!img.save(path, "JPEG", 92)) std::abort();
  return path;
}

// Skin-coloured disc with two dark eyes on a gradient; a striped face has
// dark bands across its cheeks, which a replacement carries over.
inline QString writeFusionPhoto(const QString& path, int w, int h, QColor tint, float faceScale, bool striped = false) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, tint);
  g.setColorAt(1, tint.darker(170));
  p.fillRect(img.rect(), g);
  paintFusionFace(p, QPointF(w / 2.0, h / 2.0), faceScale);
  if (striped) {
    for (int k = 0; k < 6; ++k)
      p.fillRect(QRectF(w / 2.0 - 100 * faceScale, h / 2.0 + (k * 20 - 10) * faceScale, 200 * faceScale,
                        8 * faceScale),
                 QColor(60, 40, 40));
  }
  p.end();
  if (!img.save(path, "JPEG", 92)) std::abort();
  return path;
}

// Mean absolute channel difference of two equally sized pictures inside
// `area`, on every second pixel of every second row.
inline double ogpMeanDifference(const QImage& a, const QImage& b, const QRect& area) {
  double sum = 0;
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      ++n;
    }
  }
  return n ? sum / (3.0 * n) : 0;
}

}  // namespace zv::testing_support
