// The middle of the matting page: the zoomable preview of the current
// photo (its cut-out on the chosen background, the engine's composite when
// there is one, the source photo before a cut-out exists or while compare
// is held), the toolbar with zoom, fit and compare, and the subject's click
// target and frame, which move and scale the person.
#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

#include "controller/portrait_matting/pm_subject_overlay_state.h"
#include "page/component/viewport/zoomable_viewport_transform.h"

class QLabel;
class QToolButton;

namespace zv {

class PmProjectDetailController;
class ZoomableViewport;

class PmPreviewPanel : public QWidget {
  Q_OBJECT
 public:
  PmPreviewPanel(PmProjectDetailController* controller, QWidget* parent = nullptr);

  // Follows the controller's state; called on each of its changes.
  void sync();
  ZoomableViewport* viewport() const { return viewport_; }
  bool showsOriginal() const { return show_original_; }
  // The subject box in viewport pixels while the frame shows.
  std::optional<QRectF> subjectBox() const;
  QSizeF contentSize() const;
  // The ID-photo crop of the current photo in content space, while on.
  std::optional<QRectF> cropRect() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The photo's own pixels on screen: the viewport scales the cut-out
  // preview, which is smaller than the photo.
  void showZoom();
  void paintContent(QPainter& p, double scale);
  void requestSource(qint64 id, const QString& path);
  // The frame's inputs from the current photo and the view.
  void refreshOverlay();
  bool overlayActive() const;
  bool onPerson(QPointF viewportPoint) const;

  PmProjectDetailController* controller_;
  ZoomableViewport* viewport_;
  QLabel* zoom_label_;
  double viewport_scale_ = 1;
  QToolButton* compare_;
  QWidget* badge_;
  QWidget* size_ring_;  // while the current photo's size is being read
  QLabel* message_;
  bool show_original_ = false;
  std::optional<ZoomableViewportTransform> transform_;
  PmSubjectOverlayState overlay_;
  PmSubjectTapTarget tap_;
  // Logical sizes of the photos read so far, and the ones that failed.
  QHash<qint64, QSizeF> image_sizes_;
  QSet<qint64> size_failed_;
  QSet<qint64> size_pending_;
  qint64 source_id_ = -1;
  QImage source_;
};

}  // namespace zv
