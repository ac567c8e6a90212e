// The grid of project cards: the column count follows the width (minimum card
// width 200, spacing 20, margins 20/0/20/20) and cards are built only when
// they come near the visible area.
#pragma once

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

namespace zv {

struct GridLayoutSpec {
  int columns = 1;
  double cellWidth = 0;
  double cellHeight = 0;
  double estimatedItemHeight = 0;
  double aspect = 1;  // cell width to cell height
};

// For an offered width: inner W = max(0, width - 40), columns =
// max(1, floor((W + 20) / 220)), cell width = (W - (columns - 1) x 20) / columns.
GridLayoutSpec computeGridLayout(double offeredWidth, double itemHeight);

class LazyProjectListGrid : public QScrollArea {
  Q_OBJECT
 public:
  // Builds the card at [index] for the cell's size.
  using ItemBuilder = std::function<QWidget*(int index, double cellWidth, double cellHeight)>;

  LazyProjectListGrid(int itemCount, ItemBuilder itemBuilder, double itemHeight, QWidget* parent = nullptr);

  void setItemCount(int count);
  int columns() const { return layout_.columns; }
  double estimatedItemHeight() const { return estimatedItemHeight_; }
  // The key that names the current grid ("lazy_grid_3_12").
  QString gridKey() const;
  // Indices whose cards exist now.
  QList<int> builtIndices() const;
  QWidget* builtItem(int index) const { return items_.value(index); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void computeAndSchedule();
  void applyLayout(const GridLayoutSpec& spec);
  void relayoutItems();
  void buildVisible();

  int itemCount_;
  ItemBuilder builder_;
  double itemHeight_;
  GridLayoutSpec layout_;
  bool hasLayout_ = false;
  std::optional<GridLayoutSpec> pending_;
  double estimatedItemHeight_ = 200;
  QWidget* canvas_;
  QHash<int, QPointer<QWidget>> items_;
};

}  // namespace zv
