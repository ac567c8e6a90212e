// The pick grid: every photo of the list on screen as a cell with its
// watermark, marks and hover hints, drawn by one canvas in a scroll area.
// Only the cells in view ask for their pictures, decoded on workers at the
// cell's size.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

#include "controller/pick_photo/local_photo.h"
#include "page/pick_photo/grid/pick_grid_layout.h"

namespace zv {

class CachedPhotoSlot;
class PickCellHoverZoom;
class PickPhotoController;
class PpWatermarkLayer;

// What a press on a cell asks of the page.
struct PickGridActions {
  std::function<void(LocalPhotoPtr)> check;
  std::function<void(LocalPhotoPtr, int stars)> stars;
  std::function<void(LocalPhotoPtr, int flag)> flag;
  std::function<void(LocalPhotoPtr)> remark;
  std::function<void(LocalPhotoPtr, QPoint globalPos)> menu;
  // A press on the photo away from its controls.
  std::function<void(LocalPhotoPtr)> open;
};

class PickPhotoGridCanvas : public QWidget {
  Q_OBJECT
 public:
  PickPhotoGridCanvas(PickPhotoController* controller, PickGridActions actions, QWidget* parent = nullptr);

  void setPhotos(QList<LocalPhotoPtr> photos, bool dockVisible);
  const QList<LocalPhotoPtr>& photos() const { return photos_; }
  const PickGridLayout& layout() const { return layout_; }
  // Lays the cells out for [width]; gives the height the canvas takes.
  void relayout(int width);
  PpWatermarkLayer* watermark() const { return watermark_; }
  // Cells whose picture is shown in full (failed ones count), of those asked.
  int readyCells() const;
  int askedCells() const { return int(slots_.size()); }
  int brokenCells() const;
  // Why cell [index]'s picture could not be shown ("图片已损坏或格式不受支持"),
  // once known; empty for a cell that shows its photo.
  QString failureReason(int index) const;
  // Where a cell's check button or star i (1..5) is, in canvas coordinates.
  QRectF checkButtonRect(int index) const;
  QRectF starRect(int index, int star) const;
  QRectF flagRect(int index, int flag) const;
  QRectF remarkButtonRect(int index) const;
  int hoveredIndex() const { return hovered_; }
  // The cell the keys act on: the last one pressed, kept by its photo
  // while the list changes; -1 with no photos.
  int currentIndex() const { return current_; }
  PickCellHoverZoom* hoverZoom() const { return hover_zoom_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Enter opens the current photo; the arrows move the current cell.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Shown with no other widget taking keys, the grid takes them.
  void showEvent(QShowEvent* event) override;

 private:
  void setCurrent(int index);
  void paintCell(QPainter& p, int index);
  void paintOverlay(QPainter& p, int index, const QRectF& cell, bool hovered);
  void paintInfoStrip(QPainter& p, const LocalPhoto& photo, const QRectF& cell);
  int cellAt(const QPointF& pos) const;
  bool remarkOn() const;
  CachedPhotoSlot* slotFor(const LocalPhoto& photo, const QSizeF& cell);
  QString infoLine(const LocalPhoto& photo);
  // Why [file] failed, asked of a worker the first time; empty until known.
  QString failureOf(const QString& file);

  PickPhotoController* controller_;
  PickGridActions actions_;
  QList<LocalPhotoPtr> photos_;
  bool dock_visible_ = false;
  PickGridLayout layout_;
  QHash<QString, CachedPhotoSlot*> slots_;
  PpWatermarkLayer* watermark_;
  int hovered_ = -1;
  int current_ = -1;
  PickCellHoverZoom* hover_zoom_;
  QHash<QString, qint64> file_sizes_;  // -1: unreadable
  QHash<QString, qint64> shoot_times_;
  QSet<QString> asked_infos_;
  QHash<QString, QString> failures_;
  QSet<QString> asked_failures_;
};

class PickPhotoGrid : public QScrollArea {
  Q_OBJECT
 public:
  PickPhotoGrid(PickPhotoController* controller, PickGridActions actions, QWidget* parent = nullptr);
  PickPhotoGridCanvas* canvas() const { return canvas_; }
  void setPhotos(QList<LocalPhotoPtr> photos, bool dockVisible);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PickPhotoGridCanvas* canvas_;
};

}  // namespace zv
