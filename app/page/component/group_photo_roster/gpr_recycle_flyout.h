// The flyout of the faces removed from the group photo ("以下人脸已从合影中
// 移除，可随时还原"): a grid of three columns, each cell the removed face's
// head cut from the photo above a "还原" button.
#pragma once

#include <QFrame>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>

#include "data/group_photo_roster/gpr_models.h"

class QPushButton;

namespace zv {

// The head around a face box (x, y, w, h, photo pixels) on a photo of
// [photo] pixels: the face square (ogpCalculateFaceRectFromBox at the
// photo's own size) grown by 0.42 of its side left and right and 0.35 up
// and down, clamped into the photo and kept at least 8 pixels each way.
QRectF gprExpandFaceRectToHead(double x, double y, double w, double h, QSizeF photo);

// One head: [photo] (possibly a smaller decode of the whole photo, or none)
// scaled to cover a square of the cell's smaller side, its crop aligned a
// little above centre; a grey square when the photo did not decode.
class GprRecycleFaceThumb : public QWidget {
 public:
  GprRecycleFaceThumb(const QImage* photo, QSizeF photoSize, const GprRecycledGroupFace& face, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage* photo_;
  QSizeF photo_size_;
  QRectF head_;
};

class GprRecycleFlyout : public QFrame {
  Q_OBJECT
 public:
  // [photo] must outlive the flyout (the preview's decode). [onRestore] gets
  // the recycled face's id after the flyout closed.
  GprRecycleFlyout(const QImage* photo, QSizeF photoSize, const QList<GprRecycledGroupFace>& faces, bool busy,
                   std::function<void(qint64)> onRestore, QWidget* parent = nullptr);

  QList<QPushButton*> restoreButtons() const { return restore_; }
  void setBusy(bool busy);

 private:
  QList<QPushButton*> restore_;
};

}  // namespace zv
