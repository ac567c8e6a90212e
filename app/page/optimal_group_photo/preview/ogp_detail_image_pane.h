// The preview region of the group-photo page: the image face overlay with
// keyboard focus, the input-method switch and the page's key table. One
// application-wide filter sees every key: undo and redo (Ctrl/Meta+Z,
// Ctrl+Shift+Z, Ctrl+Y) unless a text field has focus, and Space pans in
// the retouch tools; with the pane focused, "\" holds the comparison,
// Space toggles the issue highlight in the select tool, and "[" "]" (or
// "【" "】") size the brush. A focused text field gets Space and the
// brackets as typed text in every tool.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

#include "page/optimal_group_photo/preview/ogp_overlay_inputs.h"
#include "page/optimal_group_photo/preview/ogp_preview_rasters.h"

class QKeyEvent;

namespace zv::ogp {

class OgpImageFaceOverlay;

// The page's actions the pane calls; each is a plain controller call or a
// confirming version of it. Absent ones remove their controls.
struct OgpPaneActions {
  OgpFaceTap faceTap;
  std::function<void(const OgpFaceModel&)> restoreFace;
  std::function<void(const OgpFaceModel&)> deleteFace;
  std::function<void(qint64 imageId)> restoreAll;
  std::function<void(qint64 imageId)> bake;
  // The frame in pixels of the image row's stored size.
  std::function<QFuture<void>(qint64 imageId, const QRectF& region)> addFacesInRegion;
  // Answers whether the highlight ends up as asked.
  std::function<QFuture<bool>(bool on)> issueMarkToggle;
};

// What the page reads from the controller for the selected photo.
struct OgpPaneInputs {
  // Everything the overlay shows; the pane sets comparing, the compare
  // action, pan mode and the highlight toggle itself.
  OgpOverlayInputs overlay;
  bool edited = false;
  std::function<void()> brushSmaller;
  std::function<void()> brushLarger;
};

class OgpDetailImagePane : public QWidget {
  Q_OBJECT
 public:
  explicit OgpDetailImagePane(OgpPackedFileLoader loader, QWidget* parent = nullptr);
  ~OgpDetailImagePane() override;

  // The page's actions; the image id comes from the inputs.
  void setActions(OgpPaneActions actions) { actions_ = std::move(actions); }
  void setInputs(OgpPaneInputs inputs);
  const OgpPaneInputs& inputs() const { return in_; }

  // Places for the other tools' parts, handed on to the overlay.
  void setOptionsBar(QWidget* bar);
  void setAiPanel(QWidget* panel);
  void setToolLayer(QWidget* layer);
  void setStrokesLayer(QWidget* layer);

  OgpImageFaceOverlay* overlay() const { return overlay_; }
  bool comparing() const { return comparing_; }
  bool panMode() const { return pan_mode_; }
  bool toggleBusy() const { return toggle_busy_; }
  bool canCompareOriginal() const;

  // The two handlers, as the filter runs them; true when consumed.
  bool handleGlobalKey(QKeyEvent* event);
  bool handlePreviewKey(QKeyEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool editMode() const { return in_.overlay.tool != OgpRetouchTool::select; }
  bool textInputFocused() const;
  bool handleCompareKey(QKeyEvent* event);
  bool handleBrushSizeKey(QKeyEvent* event);
  void toggleIssueMarkByKeyboard();
  void setComparing(bool on);
  void setPanMode(bool on);
  void pushToOverlay();
  QFuture<bool> overlayToggle(bool on);

  OgpPaneInputs in_;
  bool has_inputs_ = false;
  OgpPaneActions actions_;
  OgpImageFaceOverlay* overlay_;
  bool comparing_ = false;
  bool toggle_busy_ = false;
  bool pan_mode_ = false;
  bool focus_asked_ = false;
};

}  // namespace zv::ogp
