// The brush options of the clone stamp, eraser and blur in the preview's
// toolbar: one button with the brush tip and its size in preview pixels
// that opens the brush picker below it.
#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "page/component/common/hover_repaint.h"
#include "page/optimal_group_photo/tools/ogp_brush_picker_flyout.h"

class QLabel;

namespace zv {
class AppFlyoutController;
}

namespace zv::ogp {

class OgpBrushTipPainter;
class OgpProjectDetailController;

class OgpCloneOptionsBar : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  explicit OgpCloneOptionsBar(OgpBrushSettings settings, QWidget* parent = nullptr);

  // New values from the controller; an open picker keeps its own copies.
  void setSettings(OgpBrushSettings settings);
  const OgpBrushSettings& settings() const { return settings_; }
  QString sizeText() const;
  // Opens the picker centred below the button.
  void openPicker();
  OgpBrushPickerFlyout* openPickerFlyout() const;
  // Its fixed size, so that the toolbar leaves room for all of it.
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OgpBrushSettings settings_;
  AppFlyoutController* flyouts_;
  OgpBrushTipPainter* tip_;
  QLabel* size_;
};

// The controller's brush values for its selected photo, with its setters as handlers.
OgpBrushSettings ogpBrushSettingsFrom(OgpProjectDetailController* controller);

// The bar over the controller's brush: it follows every controller update
// (the picker's changes, the brush-size keys) while the controller lives.
OgpCloneOptionsBar* ogpCloneOptionsBarFor(OgpProjectDetailController* controller, QWidget* parent = nullptr);

}  // namespace zv::ogp
