// The preset column at the right edge of the preview: the heading "我的预设",
// a divider and one row per preset (or "暂无预设"). A row is marked while
// its preset is the applied one and the shown parameters still equal it. A
// click applies the row's preset; a right click asks for its menu.
#pragma once

#include <QList>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

#include "data/portrait_retouch/pr_preset.h"
#include "data/portrait_retouch/pr_retouch_params.h"
#include "page/component/common/hover_repaint.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zv {

class PrPresetRow : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  PrPresetRow(const PrPreset& preset, QWidget* parent = nullptr);
  const PrPreset& preset() const { return preset_; }
  bool isActive() const { return active_; }
  void setActive(bool active);
  // The name as drawn: one line, cut with an ellipsis.
  QString shownName() const;
  QColor nameColor() const;
  QColor backgroundColor() const;

  std::function<void(const PrPreset&)> onApply;
  std::function<void(const QPoint& globalPos, const PrPreset&)> onContextMenu;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PrPreset preset_;
  bool active_ = false;
};

class PrPreviewPresetPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 200;

  struct Inputs {
    QList<PrPreset> presets;
    std::optional<qint64> appliedPresetId;
    std::optional<RetouchParams> lastParams;
    std::function<void(const PrPreset&)> onApply;
    std::function<void(const QPoint& globalPos, const PrPreset&)> onContextMenu;
  };

  explicit PrPreviewPresetPanel(QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  // The applied preset, with the shown parameters still its own.
  static bool isActive(const PrPreset& preset, std::optional<qint64> appliedPresetId,
                       const std::optional<RetouchParams>& lastParams);

  QLabel* heading() const { return heading_; }
  QLabel* emptyNote() const { return empty_; }
  const QList<PrPresetRow*>& rows() const { return rows_; }

 private:
  QLabel* heading_;
  QLabel* empty_;
  QScrollArea* scroll_;
  QVBoxLayout* list_;
  QList<PrPresetRow*> rows_;
};

}  // namespace zv
