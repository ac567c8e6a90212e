// What every section of the colour panel works on: the effective state (the
// pending drag state over the committed one), the change operations that
// turn a gesture into a preview step or one committed change, and the
// panel's long-lived view state (open sections, tabs, curve channel...).
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

#include "data/portrait_retouch/pr_adjust_state.h"
#include "data/portrait_retouch/pr_retouch_events.h"

namespace zv {

// Survives redraws, photo switches and switches to the other panels; only
// a new page starts from these values.
struct PrColorPanelViewState {
  bool hovering = false;
  int hslTab = 0;        // 0 hue, 1 saturation, 2 luminance
  int curveChannel = 0;  // 0..5
  std::optional<int> dragPointIndex;
  std::optional<int> activeZone;  // 0..3
  double curveCanvasSize = 0;
  std::optional<double> hoverX;  // 0..1
  std::optional<PrHistogramData> histogram;
  std::optional<PrHistogramData> curveHistogram;
  QMap<QString, bool> expanded;
  int cgTab = 0;  // 0..4
};

class PrColorPanelEdits {
 public:
  virtual ~PrColorPanelEdits() = default;
  // The pending state while a control is dragged, else the committed one.
  virtual const PrAdjustState& effective() const = 0;
  virtual bool disabled() const = 0;
  virtual PrColorPanelViewState& view() = 0;
  // A drag step: shown by the panel, the page hears nothing.
  virtual void previewSliderChange(const PrAdjustState& state) = 0;
  // A gesture's end: the pending state (if any) goes to the page, then the
  // page's drag-end runs in every case.
  virtual void commitPendingSliderChange() = 0;
  // A change without a drag (reset, switch, click): committed at once.
  virtual void applyImmediateChange(const PrAdjustState& state) = 0;
  // Every section shows the effective state again.
  virtual void redraw() = 0;
};

// A section body of the colour panel; refresh() is called on every redraw.
class PrColorSectionBody : public QWidget {
 public:
  PrColorSectionBody(PrColorPanelEdits& edits, QWidget* parent = nullptr) : QWidget(parent), edits_(edits) {}
  virtual void refresh() = 0;

 protected:
  PrColorPanelEdits& edits_;
};

}  // namespace zv
