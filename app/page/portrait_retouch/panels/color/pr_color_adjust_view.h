// The colour panel of the retouch page: the histogram strip over ten
// collapsible sections in one scroll view. It shows the pending state of a
// drag over the committed one and hands the page one change per gesture.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"
#include "utils/event_bus.h"

namespace zv {

class PrHoverScrollArea;
class PrSectionBody;
class PrSectionHeader;

// Same values in every field (a NaN matches a NaN), so the page redrawing
// the same state keeps a drag alive.
bool prSameAdjustValues(const PrAdjustState& a, const PrAdjustState& b);

class PrColorAdjustView : public QWidget, public PrColorPanelEdits {
  Q_OBJECT
 public:
  using OnChange = std::function<void(const PrAdjustState&)>;
  PrColorAdjustView(const PrAdjustState& state, OnChange onChange, std::function<void()> onDragEnd, bool disabled,
                    QWidget* parent = nullptr);
  ~PrColorAdjustView() override;

  // The page's redraw. `replaced`: the page shows another state than before
  // (another photo, an undo, a preset); a pending drag is then dropped
  // without being committed.
  void setView(const PrAdjustState& state, bool disabled, bool replaced);

  const PrAdjustState& effective() const override { return pending_ ? *pending_ : state_; }
  bool disabled() const override { return disabled_; }
  PrColorPanelViewState& view() override { return view_; }
  void previewSliderChange(const PrAdjustState& state) override;
  void commitPendingSliderChange() override;
  void applyImmediateChange(const PrAdjustState& state) override;
  void redraw() override;

  bool hasPendingState() const { return pending_.has_value(); }
  // The page's state as last given, without the pending one.
  const PrAdjustState& committedState() const { return state_; }
  // Rows of a section by key; the body is null until the section was first
  // opened, and stays null for a part that is not available.
  PrSectionHeader* header(const QString& key) const;
  PrColorSectionBody* body(const QString& key) const;
  // The divider after the section, or null (the last section has none).
  QWidget* dividerAfter(const QString& key) const;
  QWidget* histogramStrip() const { return strip_; }
  PrHoverScrollArea* scrollArea() const { return scroll_; }

 private:
  struct Section {
    QWidget* box = nullptr;  // header and body
    PrSectionHeader* header = nullptr;
    bool headerReset = false;
    bool headerDisabled = false;
    PrSectionBody* bodyBox = nullptr;
    PrColorSectionBody* body = nullptr;
    bool bodyTried = false;
    QWidget* divider = nullptr;
  };
  int indexOf(const QString& key) const;
  void syncHeader(int i);
  void syncBody(int i);
  PrColorSectionBody* buildBody(int i);

  PrAdjustState state_;
  OnChange on_change_;
  std::function<void()> on_drag_end_;
  bool disabled_ = false;
  std::optional<PrAdjustState> pending_;
  PrColorPanelViewState view_;
  PrHoverScrollArea* scroll_ = nullptr;
  QWidget* strip_box_ = nullptr;
  QWidget* strip_ = nullptr;
  std::vector<Section> sections_;
  EventBus::Handle histogram_listener_ = 0;
  EventBus::Handle original_histogram_listener_ = 0;
};

}  // namespace zv
