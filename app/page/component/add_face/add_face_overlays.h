// Framing a face the detector missed: the framing-mode overlay, the Alt
// shortcut layer and the toggle button. The overlays lie exactly over a
// ZoomableViewport, so their coordinates are viewport coordinates.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "page/component/viewport/zoomable_viewport_transform.h"

class QLabel;

namespace zv {

using AddFaceConfirm = std::function<void(const QRectF& imageRect)>;

// True while the keyboard reports an Alt key down.
bool addFacePrimaryModifierHeld();

// Converts a finished drag with the effective transform; a rectangle below
// 48 image pixels shows the warning "框选区域过小，请拖大后再试".
void confirmAddFaceViewportDrag(QWidget* overlay, const std::optional<QPointF>& end,
                                const std::optional<QPointF>& start, int imageWidth, int imageHeight,
                                const AddFaceConfirm& onConfirm,
                                const std::optional<ZoomableViewportTransform>& transform);

class AddFaceRegionOverlay : public QWidget {
  Q_OBJECT
 public:
  AddFaceRegionOverlay(int imageWidth, int imageHeight, std::optional<ZoomableViewportTransform> transform,
                       AddFaceConfirm onConfirm, std::function<void()> onCancel, QWidget* parent = nullptr);
  void setTransform(std::optional<ZoomableViewportTransform> transform) { transform_ = std::move(transform); }
  std::optional<QRectF> selection() const;
  QLabel* hint() const { return hint_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int imageWidth_, imageHeight_;
  std::optional<ZoomableViewportTransform> transform_;
  AddFaceConfirm onConfirm_;
  std::optional<QPointF> pressAt_, dragStart_, dragCurrent_;
  QLabel* hint_;
  QPushButton* cancel_;
};

class AddFaceModifierDragLayer : public QWidget {
  Q_OBJECT
 public:
  AddFaceModifierDragLayer(bool enabled, int imageWidth, int imageHeight,
                           std::optional<ZoomableViewportTransform> transform, AddFaceConfirm onConfirm,
                           QWidget* parent = nullptr);
  ~AddFaceModifierDragLayer() override;
  void setTransform(std::optional<ZoomableViewportTransform> transform) { transform_ = std::move(transform); }
  bool modifierHeld() const { return modifierHeld_; }
  bool isActive() const { return modifierHeld_ || dragStart_.has_value(); }
  std::optional<QRectF> selection() const;
  QLabel* hint() const { return hint_; }

  // Keyboard and application-state feeds (also used by tests).
  void onKeyEvent(QKeyEvent* event);
  void onApplicationStateChanged(Qt::ApplicationState state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setModifierHeld(bool held);
  void syncActive();
  bool enabled_;
  int imageWidth_, imageHeight_;
  std::optional<ZoomableViewportTransform> transform_;
  AddFaceConfirm onConfirm_;
  bool modifierHeld_ = false;
  std::optional<QPointF> dragStart_, dragCurrent_;
  QLabel* hint_;
};

class AddFaceModeToggleButton : public QPushButton {
  Q_OBJECT
 public:
  AddFaceModeToggleButton(bool active, bool busy, std::function<void()> onPressed, QWidget* parent = nullptr);
  void setState(bool active, bool busy);

 private:
  bool active_ = false;
};

}  // namespace zv
