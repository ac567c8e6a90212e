// The large preview of the group-photo page: the selected photo with its
// edits in a zoomable viewport, the face squares and issue marks, the
// dimming of the issue highlight, hover, click (the face tap), the face
// menu ("还原", "删除"), add-face framing and hold-to-compare, under the
// 46-pixel toolbar. It keeps view state only; every change goes back
// through the actions it was handed. Tool layers of the retouch tools are
// laid over the viewport through setToolLayer; with one present the face
// targets are off.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "page/component/add_face/add_face_overlays.h"
#include "page/component/viewport/zoomable_viewport_transform.h"
#include "page/optimal_group_photo/preview/ogp_closed_eye_dim_painter.h"
#include "page/optimal_group_photo/preview/ogp_dim_veil_cache.h"
#include "page/optimal_group_photo/preview/ogp_dimmed_photo.h"
#include "page/optimal_group_photo/preview/ogp_face_box_painter.h"
#include "page/optimal_group_photo/preview/ogp_overlay_inputs.h"
#include "page/optimal_group_photo/preview/ogp_preview_rasters.h"

class QLabel;

namespace zv {
class CachedPhotoSlot;
class ZoomableViewport;
}  // namespace zv

namespace zv::ogp {

class OgpHighlightAnimation;
class OgpOverlayToolbar;

// (left, top, right, bottom) × (stored size / preview size); unchanged when
// the preview size is not positive. Absent stored sides count as 1.
QRectF ogpContentRectToImagePixels(const QRectF& content, QSizeF previewSize, std::optional<qint64> width,
                                   std::optional<qint64> height);

class OgpImageFaceOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit OgpImageFaceOverlay(OgpPackedFileLoader loader, QWidget* parent = nullptr);
  ~OgpImageFaceOverlay() override;

  void setInputs(OgpOverlayInputs inputs);
  const OgpOverlayInputs& inputs() const { return in_; }

  // A retouch tool's layer over the viewport (null removes it). It is kept at
  // the viewport's geometry; when it implements OgpViewportToolLayer it gets
  // every transform change.
  void setToolLayer(QWidget* layer);
  QWidget* toolLayer() const { return tool_layer_; }
  // A layer that only shows, drawn inside the photo beneath another tool's
  // layer (the committed strokes under the AI tool's framing); null removes it.
  void setStrokesLayer(QWidget* layer);
  QWidget* strokesLayer() const { return strokes_layer_; }
  // The brush options, shown in the toolbar in the edit tools.
  void setOptionsBar(QWidget* bar);
  // The AI-edit panel, pinned to the right of the photo in the AI tool.
  void setAiPanel(QWidget* panel);

  // View state, also read by tests.
  ZoomableViewport* viewport() const { return viewport_; }
  OgpOverlayToolbar* toolbar() const { return toolbar_; }
  OgpPreviewRasters* rasters() const { return rasters_; }
  OgpHighlightAnimation* highlight() const { return highlight_; }
  QSizeF previewContentSize() const { return rasters_->previewContentSize(); }
  double viewportScale() const { return scale_; }
  const std::optional<ZoomableViewportTransform>& viewportTransform() const { return transform_; }
  std::optional<qint64> hoveredFaceId() const { return hovered_; }
  bool faceBoxesShown() const { return boxes_shown_; }
  bool addFaceMode() const { return add_face_mode_; }
  bool compareHeld() const { return compare_held_; }
  bool faceTargetsActive() const;
  // A tool layer is present and takes the pointer (not one that only shows strokes).
  bool toolLayerTakesPointer() const;
  void syncToolLayerShown();
  // The unedited photo's layer has been decoded and is drawn in full: its
  // fade-in has ended, so what lies beside the strokes shows as it is.
  bool photoLayerReady() const;
  // The face under a viewport point, when face targets are active.
  std::optional<OgpFaceModel> faceAt(QPointF viewportPoint) const;
  // The square of a face in viewport coordinates (none before the first layout).
  std::optional<QRectF> faceSquareInViewport(const OgpFaceModel& face) const;
  // The painters as the next frame draws them.
  OgpFaceBoxPainter boxPainter() const;
  OgpClosedEyeDimOverlayPainter dimPainter() const;
  int issueHighlightFaceCount() const;
  QLabel* noIssueHint() const { return no_issue_hint_; }
  QLabel* highlightHint() const { return highlight_hint_; }
  QLabel* spacePanHint() const { return space_pan_hint_; }
  AddFaceRegionOverlay* addFaceOverlay() const { return add_face_overlay_; }
  QMenu* openFaceMenu() const { return face_menu_; }

  void enterAddFaceMode();
  void exitAddFaceMode();
  void setCompareHold(bool held);
  void fitToViewport();
  // The menu of a face at a global position; nothing when it has no entry.
  void openFaceMenuFor(const OgpFaceModel& face, QPoint globalPos);
  void tapFace(const OgpFaceModel& face);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintContent(QPainter& painter, const QRectF& exposed, double scale);
  // Whether this frame shows what the previous one showed but for where
  // the photo sits; remembers this frame for the next one.
  bool frameUnchangedSinceLast();
  void watchShownContent(QWidget* layer, bool watch);
  void onAddFaceConfirmed(const QRectF& contentRect);
  void onHighlightSwitched(bool on);
  void refreshToolbar();
  void refreshOverlays();
  void layoutPhotoArea();
  bool spacePanKeyHeld() const;
  bool editMode() const { return in_.tool != OgpRetouchTool::select; }
  void updateViewportMode();
  QPointF photoCenterInViewport() const;
  bool markIssueSetChanged(const QList<OgpFaceModel>& before) const;

  OgpOverlayInputs in_;
  bool has_inputs_ = false;
  OgpOverlayToolbar* toolbar_;
  QWidget* photo_area_;
  ZoomableViewport* viewport_;
  OgpPreviewRasters* rasters_;
  OgpHighlightAnimation* highlight_;
  CachedPhotoSlot* photo_layer_;
  CachedPhotoSlot* preview_layer_;
  QPointer<QWidget> tool_layer_;
  QPointer<QWidget> strokes_layer_;
  QPointer<QWidget> ai_panel_;
  QPointer<AddFaceRegionOverlay> add_face_overlay_;
  QPointer<QMenu> face_menu_;
  QLabel* space_pan_hint_;
  QLabel* no_issue_hint_;
  QLabel* highlight_hint_;
  double scale_ = 1.0;
  std::optional<ZoomableViewportTransform> transform_;
  OgpDimVeilCache dim_veil_;
  OgpDimmedPhoto dimmed_photo_;
  std::optional<qint64> hovered_;
  bool boxes_shown_ = true;
  bool add_face_mode_ = false;
  bool compare_held_ = false;
  std::optional<QPointF> press_at_;
  // What a frame of the content shows, but for where it sits.
  struct FrameKey {
    OgpFaceBoxPainter boxes;
    OgpClosedEyeDimOverlayPainter dim;
    qint64 photo = 0, preview = 0, memory = 0;
    double photoOpacity = 0, previewOpacity = 0;
    int stars = 0;
    bool comparing = false;
    bool sameAs(const FrameKey& o) const;
  };
  std::optional<FrameKey> last_frame_;
};

}  // namespace zv::ogp
