// A face shown as a square avatar cut from its photo in the framing of an ID
// photo. The cut runs on a worker into the shared decoded-photo cache; a faint
// square shows until it arrives and fades in.
#pragma once

#include "data/face_cluster/fc_records.h"
#include "page/component/face_cluster/face_avatar_geometry.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

class CachedPhotoSlot;

// Reads a photo's pixel size (the engine's image-dimensions operation by
// default); a failure or a non-positive size is ignored.
using PhotoSizeResolver = std::function<QFuture<QSize>(const QString& path)>;
PhotoSizeResolver enginePhotoSizeResolver();

AvatarFace avatarFaceOf(const fc::FaceModel& face);

class FaceBoxAvatarWidget : public QWidget {
  Q_OBJECT
 public:
  // [radius] none makes the avatar circular.
  FaceBoxAvatarWidget(fc::FaceModel face, double size, int minDecodeWidth, std::optional<double> radius = std::nullopt,
                      PhotoSizeResolver resolver = enginePhotoSizeResolver(), QWidget* parent = nullptr);

  // New inputs; another face id or photo path drops the resolved size.
  void setFace(const fc::FaceModel& face);

  // The photo size used: the record's, else the resolved one.
  std::optional<QSize> photoSize() const;
  // The decode the avatar asks for; none while it shows the placeholder.
  std::optional<AvatarDecodePlan> decodePlan() const;
  bool showsPlaceholder() const { return !decodePlan().has_value(); }
  bool decodeFailed() const;
  // The cut avatar has arrived (or failed).
  bool pictureReady() const;
  int sizeQueries() const { return size_queries_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void resolveDimsIfNeeded();
  void requestPicture();

  fc::FaceModel face_;
  double size_;
  int min_decode_width_;
  std::optional<double> radius_;
  PhotoSizeResolver resolver_;
  std::optional<QSize> resolved_;
  // Answers for an earlier face are dropped.
  quint64 generation_ = 0;
  CachedPhotoSlot* picture_;
  int size_queries_ = 0;
};

}  // namespace zv
