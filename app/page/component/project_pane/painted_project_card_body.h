// The body of a project card painted whole: the cover over the project's
// name, photo and person counts and age (project_card_info_paint.h).
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace zv {

// What the info under the cover tells of the project.
struct ProjectCardFacts {
  QString name;
  qint64 photos = 0;
  qint64 persons = 0;
  qint64 createdAtMs = 0;
};

// Fixed at [size]; every inner size scales with the width over the card's
// nominal 200 (scale()). Each tool paints only its cover.
class PaintedProjectCardBody : public QWidget {
 protected:
  PaintedProjectCardBody(QSize size, ProjectCardFacts facts);

  double scale() const { return k_; }
  // The cover's height from the top; the info takes the rest.
  virtual double coverHeight() const = 0;
  // Paints [area], the top of the body, clipped to the cover's shape.
  virtual void paintCover(QPainter& p, const QRectF& area) = 0;

  void paintEvent(QPaintEvent* event) final;

 private:
  ProjectCardFacts facts_;
  double k_;
};

}  // namespace zv
