// The roster's group photo, zoomable: the photo decoded on a worker, the
// row lines fading in with a dark veil, the seat and name labels and face
// outlines, the hovered face highlighted; a click on a face asks to name
// it. The toolbar above (gpr_preview_toolbar.h) shows the zoom with a fit
// button, the counts, the row-lines switch, the removed faces' flyout and
// the row count; a hint under the photo says how to end the row lines.
#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"
#include "page/component/group_photo_roster/gpr_overlay_layer.h"

class QLabel;

namespace zv {

class AppFlyoutController;
class GprPreviewToolbar;
class GprProjectDetailController;
class GprRecycleFlyout;
class ZoomableViewport;

// The decode size of a group photo of [photo] pixels: half the long side
// from 6000 pixels on, else 3000, given for the long side (the other 0).
QSize gprPreviewDecodeSize(QSize photo);

// The face whose square (side max(w, h) + 30 round the box centre) holds
// [point] in photo pixels; the last one listed wins, as it is drawn on top.
std::optional<qint64> gprFaceAt(const QList<GprGroupFace>& faces, QPointF point);

// One frame of the preview's content in photo pixels: the photo stretched
// to its full size, the veil and row lines while they show, the labels
// and outlines. [scale] is the zoom.
struct GprPreviewFrame {
  const QImage* image = nullptr;
  QSizeF photoSize;
  QList<GprGroupFace> faces;
  bool matchColouring = false;
  std::optional<qint64> hoveredFaceId;
  bool linesOn = false;
  double linesProgress = 0;
  // The part of the photo on screen; labels and outlines outside it are
  // left out (the row lines still run through every face).
  std::optional<QRectF> exposed;
  // Keeps the labels between frames; none: drawn every frame.
  GprOverlayLayer* overlayLayer = nullptr;
};
void paintGprPreviewFrame(QPainter& painter, const GprPreviewFrame& frame, double scale);

class GprGroupPhotoPreview : public QWidget {
  Q_OBJECT
 public:
  explicit GprGroupPhotoPreview(GprProjectDetailController* controller, QWidget* parent = nullptr);

  ZoomableViewport* viewport() const { return viewport_; }
  const QImage& decoded() const { return image_; }
  std::optional<qint64> hoveredFaceId() const { return hovered_; }
  double rowLinesProgress() const { return row_progress_; }
  QString countText() const;
  // Framing missed faces: the toggle in the toolbar and Alt-drag over the
  // photo; [onRegion] gets the framed rectangle in photo pixels.
  void setOnAddFaces(std::function<void(const QRectF&)> onRegion);
  bool addFaceMode() const { return add_face_mode_; }
  void setAddFaceMode(bool on);
  class AddFaceModeToggleButton* addFaceButton() const { return add_face_button_; }
  GprPreviewToolbar* toolbar() const { return toolbar_; }
  QLabel* spaceHint() const { return space_hint_; }
  // "修正" beside the row count runs [onRemedy]; none hides it.
  void setOnRemedyRows(std::function<void()> onRemedy);
  // "还原" in the removed faces' flyout runs [onRestore] with the recycled
  // face's id, once the flyout closed.
  void setOnRestoreRecycled(std::function<void(qint64)> onRestore);
  // The flyout below the toolbar's link; none while nothing is removed, no
  // restore is wired or the roster is busy.
  GprRecycleFlyout* openRecycleFlyout();
  // Called with a face that is clicked while the roster is idle.
  void setOnNameFace(std::function<void(const GprGroupFace&)> onName) { on_name_ = std::move(onName); }
  void setOnDeleteFace(std::function<void(const GprGroupFace&)> onDelete) { on_delete_ = std::move(onDelete); }
  // The menu of the face at [photoPoint] ("编辑", "删除"), opened at
  // [globalPos]; none while the roster is busy or off a face.
  class QMenu* openFaceMenu(QPointF photoPoint, QPoint globalPos);

 signals:
  void decodedChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void paintContent(QPainter& painter, const QRectF& exposed, double scale) const;
  QSizeF photoSize() const;

  QPointer<GprProjectDetailController> controller_;
  void placeSpaceHint();

  GprPreviewToolbar* toolbar_;
  QLabel* space_hint_;
  AppFlyoutController* recycle_flyout_;
  std::function<void()> on_remedy_;
  std::function<void(qint64)> on_restore_;
  ZoomableViewport* viewport_;
  QString decoded_path_;
  QImage image_;
  std::optional<qint64> hovered_;
  QVariantAnimation row_anim_;
  double row_progress_ = 0;
  bool lines_on_ = false;
  void rebuildAddFaceLayers();

  QPointF press_at_;
  std::function<void(const QRectF&)> on_add_faces_;
  bool add_face_mode_ = false;
  class AddFaceModeToggleButton* add_face_button_ = nullptr;
  QPointer<class AddFaceRegionOverlay> region_overlay_;
  QPointer<class AddFaceModifierDragLayer> alt_layer_;
  QSize layers_for_;
  std::optional<GprGroupFace> faceAt(QPointF photoPoint) const;

  std::function<void(const GprGroupFace&)> on_name_;
  std::function<void(const GprGroupFace&)> on_delete_;
  mutable GprOverlayLayer overlay_layer_;
};

}  // namespace zv
