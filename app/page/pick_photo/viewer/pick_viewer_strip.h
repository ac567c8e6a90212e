// The thumbnail strip of a pick viewer: 80 px thumbnails 5 px apart in a
// horizontal list, decoded on workers only as they come into view, with the
// current photo's border, the picked dot and the compare boxes.
#pragma once

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QVariantAnimation>

#include <functional>

#include "controller/pick_photo/local_photo.h"

namespace zv {

class CachedPhotoSlot;

struct PickStripState {
  QList<LocalPhotoPtr> photos;
  int current = 0;
  bool compareMode = false;
  QList<LocalPhotoPtr> compareSet;
};

class PickViewerStripCanvas : public QWidget {
  Q_OBJECT
 public:
  PickViewerStripCanvas(int decodeWidth, std::function<void(int index)> onThumb,
                        std::function<void(int index)> onCompareBox, QWidget* parent = nullptr);
  void setState(PickStripState state);
  const PickStripState& state() const { return state_; }
  QRectF thumbRect(int index) const;
  QRectF compareBoxRect(int index) const;
  bool compareBoxShown(int index) const;
  int hovered() const { return hovered_; }
  // Thumbnails asked for so far (only those that came into view).
  int askedThumbs() const { return int(slots_.size()); }
  // Thumbnails decoded and faded in whole.
  int readyThumbs() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int thumbAt(const QPointF& pos) const;
  int decode_width_;
  std::function<void(int)> on_thumb_;
  std::function<void(int)> on_compare_box_;
  PickStripState state_;
  QHash<QString, CachedPhotoSlot*> slots_;
  int hovered_ = -1;
};

class PickViewerStrip : public QScrollArea {
  Q_OBJECT
 public:
  PickViewerStrip(int decodeWidth, std::function<void(int)> onThumb, std::function<void(int)> onCompareBox,
                  QWidget* parent = nullptr);
  PickViewerStripCanvas* canvas() const { return canvas_; }
  void setState(PickStripState state);
  // Brings thumbnail i to about the middle of a window `windowWidth` wide.
  void scrollToIndex(int index, double windowWidth, bool animate);
  bool scrolling() const { return scroll_.state() == QAbstractAnimation::Running; }

 private:
  PickViewerStripCanvas* canvas_;
  QVariantAnimation scroll_;
};

}  // namespace zv
