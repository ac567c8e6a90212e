// The retouch preview in the centre of the retouch project page: a toolbar
// (scale menu, fit, reset all effects, presets), a black line and the black
// stage that shows the retouched photo, or the original while none exists
// or while compare is held, zoomed and panned on the shared viewport.
// Everything it shows reaches it through the retouch events.
#pragma once

#include <QWidget>

#include "page/portrait_retouch/view/preview/pr_original_image.h"
#include "service/portrait_retouch/pr_preview_protocol.h"

class QLabel;
class QToolButton;

namespace zv {

class AppDatabase;
class PrCropOverlay;
class PrPreviewPresetPanel;
class PrPreviewPresets;
class PrStageStatus;
class ZoomableViewport;

class PrPreviewWidget : public QWidget {
  Q_OBJECT
 public:
  // `engine` must outlive the widget; the presets are read from
  // `presetDatabase` (none: the process-wide one).
  explicit PrPreviewWidget(RetouchPreviewEngine& engine, QWidget* parent = nullptr,
                           AppDatabase* presetDatabase = nullptr);

  PrPreviewProtocol& protocol() { return *protocol_; }
  ZoomableViewport& stage() { return *stage_; }
  // The crop overlay over the stage while crop mode is on, else null.
  PrCropOverlay* cropOverlay() const { return cropOverlay_; }
  bool presetPanelVisible() const { return presetPanelVisible_; }
  QToolButton* presetButton() const { return presetButton_; }
  PrPreviewPresets& presets() { return *presets_; }
  PrPreviewPresetPanel* presetPanel() const { return presetPanel_; }
  // The original photo under the retouched one.
  PrOriginalImage& original() { return *original_; }
  PrStageStatus* stageStatus() const { return stageStatus_; }
  // Chooses an entry of the scale menu: 0 fits, v shows the photo at v
  // percent (100: one photo pixel on one screen pixel).
  void selectScale(int percent);
  // The photo at [path] in its own pixels (a RAW's developed whole, while
  // its stage is framed by a preview-sized development), for the zoom
  // label and menu; without it they count the stage's frame.
  void setPhotoOwnSize(const QString& path, QSize size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildToolbar();
  void refresh();
  void updateScaleLabel(double scale);
  void refreshPresetPanel();
  void syncCropOverlay(bool shown);

  PrPreviewProtocol* protocol_ = nullptr;
  PrOriginalImage* original_ = nullptr;
  ZoomableViewport* stage_ = nullptr;
  PrCropOverlay* cropOverlay_ = nullptr;
  QToolButton* scaleButton_ = nullptr;
  QToolButton* presetButton_ = nullptr;
  QWidget* loadingNote_ = nullptr;
  PrStageStatus* stageStatus_ = nullptr;
  PrPreviewPresets* presets_ = nullptr;
  PrPreviewPresetPanel* presetPanel_ = nullptr;
  bool presetPanelVisible_ = false;
  bool presetsRequested_ = false;
  bool pendingFit_ = false;
  // The shown zoom is a fit (as every new photo starts): a new stage size
  // fits again; a chosen scale or a wheel zoom ends it.
  bool fitted_ = true;
  QVariant contentKey_;
  // Screen pixels one photo pixel covers at the stage's scale 1: the stage
  // draws a preview of the photo's size at most, so its scale is not the
  // photo's. The label and the menu speak of the photo's own scale.
  double photoPixelsPerStage_ = 1.0;
  QString ownSizePath_;
  QSize ownSize_;
};

}  // namespace zv
