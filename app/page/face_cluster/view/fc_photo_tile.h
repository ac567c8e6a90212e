// The tiles of the project views: a plain photo thumbnail, a photo with its
// face boxes, a person with a round face avatar, and the round entries of
// the person list (suspected, unclassified, add person).
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {
class AppDatabase;
class ImageWithFaceAnnotationsWidget;
}

namespace zv::fc {

// A square photo, cover-fitted.
class FcPhotoThumbnail : public QWidget {
  Q_OBJECT
 public:
  FcPhotoThumbnail(const QString& path, int edge, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ImageWithFaceAnnotationsWidget* annotations_;
  qint64 image_id_;
  bool selected_;
  std::function<void(Qt::KeyboardModifiers)> on_click_;
};

// A tile of the person list: a 60 circle above a one-line label. The circle
// holds the face cut from its photo, else a person glyph; [badge] shows at
// its bottom right.
class FcRoundTile : public QWidget {
  Q_OBJECT
 public:
  FcRoundTile(QString label, std::optional<FaceModel> face, QString badge, bool selected,
              std::function<void(Qt::KeyboardModifiers)> onClick, QWidget* parent = nullptr);
  QString label() const { return label_; }
  // Draws a plus instead of the person glyph.
  void setPlus(bool plus) { plus_ = plus; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString label_;
  QImage avatar_;
  QString badge_;
  bool selected_;
  bool plus_ = false;
  std::function<void(Qt::KeyboardModifiers)> on_click_;
};

}  // namespace zv::fc
