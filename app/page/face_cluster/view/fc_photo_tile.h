// The tiles of the project views: a photo with its face boxes, and the
// round entries of the person list (suspected, unclassified, add person).
#pragma once

#include "data/face_cluster/fc_records.h"
#include "page/face_cluster/view/fc_person_actions.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {
class AppDatabase;
class ImageWithFaceAnnotationsWidget;
}

namespace zv::fc {

// A photo of the clustered view with its face boxes, the faces of
// [highlighted] (or the unassigned ones when none) in the accent colour.
class FcFacePhotoTile : public QWidget {
  Q_OBJECT
 public:
  FcFacePhotoTile(const ImageModel& image, int edge, std::optional<qint64> highlighted, bool selected,
                  AppDatabase* database, std::function<void(Qt::KeyboardModifiers)> onClick,
                  QWidget* parent = nullptr);
  ImageWithFaceAnnotationsWidget* annotations() const { return annotations_; }
  qint64 imageId() const { return image_id_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  // A right click (keys held, pointer on screen).
  void setContextHandler(std::function<void(Qt::KeyboardModifiers, QPoint)> handler) { on_context_ = std::move(handler); }
  // Makes the tile a drag source; [startDrag] gives the ids the drag carries.
  void setDragSource(std::function<QList<qint64>()> startDrag) { start_drag_ = std::move(startDrag); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ImageWithFaceAnnotationsWidget* annotations_;
  qint64 image_id_;
  QString path_;
  QString failure_label_;
  bool selected_;
  std::function<void(Qt::KeyboardModifiers)> on_click_;
  std::function<void(Qt::KeyboardModifiers, QPoint)> on_context_;
  std::function<QList<qint64>()> start_drag_;
  std::optional<QPoint> press_at_;
};

// An entry of the person list that is no person (suspected, unclassified,
// add person): a 60 circle with a person glyph (or a plus) above a one-line
// label; [badge] shows at the circle's bottom right.
class FcRoundTile : public QWidget {
  Q_OBJECT
 public:
  FcRoundTile(QString label, QString badge, bool selected, std::function<void(Qt::KeyboardModifiers)> onClick,
              QWidget* parent = nullptr);
  QString label() const { return label_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  // Draws a plus instead of the person glyph.
  void setPlus(bool plus) { plus_ = plus; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString label_;
  QString badge_;
  bool selected_;
  bool plus_ = false;
  std::function<void(Qt::KeyboardModifiers)> on_click_;
};

}  // namespace zv::fc
